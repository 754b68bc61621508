#pragma once

// The examples of README.md as a user would type them: every command line of its fenced
// blocks that runs kelvo or kelvo-sim, and every TOML block, each with the line it is on.

#include <cctype>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::testing::readme {

struct Example {
  int line = 0;          // 1-based line of README.md
  int block = 0;         // which fenced block; lines of one block run in order
  std::string command;   // the shell line, without the "$ " prompt
  std::string text;      // the command without its trailing comment, blanks trimmed
  std::string name;      // the test's name: line number and a slug of the words
  bool simulator = false;  // a kelvo-sim line, not a kelvo one
  bool session = false;    // shown with a "$ " prompt and what it prints
};

// How a failing case names its example.
inline void PrintTo(const Example& example, std::ostream* os) {
  *os << "README.md:" << example.line << ": " << example.command;
}

struct TomlBlock {
  int line = 0;  // the line of its opening fence
  std::string text;
};

inline void PrintTo(const TomlBlock& block, std::ostream* os) {
  *os << "README.md:" << block.line << ": a TOML block";
}

struct Readme {
  std::string error;  // why the file could not be read; empty when it was
  std::vector<Example> examples;
  std::vector<TomlBlock> toml;
};

inline std::string Trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  const auto end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

// The line up to a '#' that begins a shell word outside quotes, as the shell reads it.
inline std::string StripComment(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
      else if (c == '\\' && quote == '"') ++i;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      ++i;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return Trim(line.substr(0, i));
    }
  }
  return Trim(line);
}

// The shell's words of a line without comment: blanks split, quotes group and go.
inline std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      if (c == '\\' && i + 1 < line.size()) ++i;
      word += line[i];
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Whether a line runs kelvo or kelvo-sim: it starts with one, or pipes into kelvo. A
// synopsis ("kelvo [<group>] <command>") is no example.
inline bool RunsKelvo(const std::string& text) {
  const std::vector<std::string> words = Words(text);
  if (words.empty()) return false;
  if (words[0] == "kelvo" || words[0] == "kelvo-sim") {
    return words.size() < 2 || (words[1][0] != '[' && words[1][0] != '<');
  }
  return text.find("| kelvo ") != std::string::npos;
}

inline std::string NameOf(int line, const std::string& text) {
  std::string slug;
  bool gap = false;
  for (const std::string& word : Words(text)) {
    if (word == "kelvo") continue;
    for (const char c : word) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        if (gap && !slug.empty()) slug += '_';
        slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        gap = false;
      } else {
        gap = true;
      }
    }
    gap = true;
  }
  if (slug.size() > 48) slug.resize(48);
  while (!slug.empty() && slug.back() == '_') slug.pop_back();
  std::string number = std::to_string(line);
  number.insert(0, 4 - std::min<std::size_t>(4, number.size()), '0');
  return "Line" + number + (slug.empty() ? "" : "_" + slug);
}

// The command lines of one fenced block. Where some lines carry a "$ " prompt, the block
// shows a session and only those lines are commands; the rest is what they print.
inline void AddBlock(const std::vector<std::pair<int, std::string>>& lines, int block,
                     std::vector<Example>& examples) {
  bool session = false;
  for (const auto& [number, line] : lines) session = session || line.rfind("$ ", 0) == 0;
  for (const auto& [number, line] : lines) {
    std::string command = line;
    if (session) {
      if (command.rfind("$ ", 0) != 0) continue;
      command.erase(0, 2);
    }
    command = Trim(command);
    const std::string text = StripComment(command);
    if (!RunsKelvo(text)) continue;
    examples.push_back({number, block, command, text, NameOf(number, text),
                        text.rfind("kelvo-sim", 0) == 0, session});
  }
}

inline Readme Parse(std::istream& in) {
  Readme readme;
  std::string line;
  int number = 0, block = 0, fence_line = 0;
  bool inside = false;
  std::string language;
  std::vector<std::pair<int, std::string>> lines;
  while (std::getline(in, line)) {
    ++number;
    const std::string trimmed = Trim(line);
    if (trimmed.rfind("```", 0) == 0) {
      if (!inside) {
        inside = true;
        fence_line = number;
        language = Trim(std::string_view(trimmed).substr(3));
        lines.clear();
        continue;
      }
      inside = false;
      ++block;
      if (language == "toml") {
        std::string text;
        for (const auto& entry : lines) text += entry.second + "\n";
        readme.toml.push_back({fence_line, text});
      } else {
        AddBlock(lines, block, readme.examples);
      }
      continue;
    }
    if (inside) lines.emplace_back(number, line);
  }
  if (inside) readme.error = "a fenced block opened on line " + std::to_string(fence_line) +
                             " is never closed";
  return readme;
}

inline const Readme& Load() {
  static const Readme readme = [] {
    const std::string path = std::string(KELVO_SOURCE_DIR) + "/README.md";
    std::ifstream in(path);
    if (!in) return Readme{"cannot read " + path, {}, {}};
    return Parse(in);
  }();
  return readme;
}

}  // namespace kelvo::testing::readme
