#include "internal/config/device_edit.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "internal/config/config.h"
#include "internal/config/search.h"
#include "internal/config/toml_guard.h"
#include "internal/platform/atomic_file.h"
#include "internal/platform/env.h"
#include "internal/platform/file_io.h"
#include "internal/platform/home.h"

namespace kelvo::config {
namespace {

// The refusal for a file whose device kelvo cannot edit without touching other lines.
tl::unexpected<std::string> EditByHand(std::string_view name, std::string_view why) {
  return Fail(
      fmt::format("cannot update device \"{}\" in place: {}; edit its [devices.{}] table "
                  "by hand",
                  name, why, name));
}

std::string QuotedTOML(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      quoted += fmt::format("\\u{:04X}", byte);
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Where each line starts, by line number from 1.
std::vector<std::size_t> LineStarts(std::string_view text) {
  std::vector<std::size_t> starts = {0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// The byte offset of a toml++ position, whose columns count characters from 1.
std::optional<std::size_t> OffsetOf(std::string_view text, const std::vector<std::size_t>& starts,
                                    toml::source_position position) {
  if (position.line == 0 || position.line >= starts.size() || position.column == 0) {
    return std::nullopt;
  }
  std::size_t offset = starts[position.line];
  for (toml::source_index column = 1; offset < text.size();) {
    if (column == position.column) return offset;
    ++offset;
    // Continuation bytes belong to the character before them.
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
      ++offset;
    }
    ++column;
  }
  return std::nullopt;
}

// The end of the TOML string that starts at `begin`, just past its closing quote.
std::optional<std::size_t> StringEnd(std::string_view text, std::size_t begin) {
  if (begin >= text.size() || (text[begin] != '"' && text[begin] != '\'')) return std::nullopt;
  const char quote = text[begin];
  const bool escapes = quote == '"';
  const bool multi_line = text.substr(begin, 3) == std::string(3, quote);
  for (std::size_t i = begin + (multi_line ? 3 : 1); i < text.size(); ++i) {
    if (escapes && text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] != quote) continue;
    if (!multi_line) return i + 1;
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == quote) ++run;
    // A multi-line string may end in one or two quotes of its own before the closing three.
    if (run >= 3) return i + std::min<std::size_t>(run, 5);
    i += run - 1;
  }
  return std::nullopt;
}

std::string LowerKey(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The key the loader reads the host from: of the keys spelled host in any case, the last
// written.
std::optional<std::string> HostKey(const toml::table& table) {
  std::optional<std::string> found;
  std::tuple<toml::source_index, toml::source_index> latest{0, 0};
  for (const auto& [key, node] : table) {
    if (LowerKey(key.str()) != "host") continue;
    const std::tuple<toml::source_index, toml::source_index> position{key.source().begin.line,
                                                                      key.source().begin.column};
    if (!found || position > latest) {
      found = std::string(key.str());
      latest = position;
    }
  }
  return found;
}

std::string Appended(std::string_view text, std::string_view name, std::string_view host,
                     std::string_view note) {
  std::string edited(text);
  if (!edited.empty() && edited.back() != '\n') edited += '\n';
  if (!edited.empty()) edited += '\n';
  edited += fmt::format("[devices.{}]\n", name);
  if (!note.empty()) {
    // The note may come from the network: nothing in it may end the comment.
    std::string comment(note);
    for (char& c : comment) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    edited += fmt::format("# {}\n", comment);
  }
  edited += fmt::format("host = {}\n", QuotedTOML(host));
  return edited;
}

// The edit of an existing [devices.NAME] table: its host value replaced, or a host line added.
Result<std::string> Updated(std::string_view text, const toml::table& table, std::string_view name,
                            std::string_view host) {
  const std::vector<std::size_t> starts = LineStarts(text);
  std::optional<std::string> key = HostKey(table);
  std::string edited(text);
  if (!key) {
    const toml::source_index header = table.source().begin.line;
    const std::size_t first =
        header > 0 && header < starts.size() ? text.find_first_not_of(" \t", starts[header]) : 0;
    if (header == 0 || header >= starts.size() || first == std::string_view::npos ||
        text[first] != '[') {
      return EditByHand(name, "it is not written as a [devices.NAME] table");
    }
    const std::string line = fmt::format("host = {}\n", QuotedTOML(host));
    if (header + 1 < starts.size()) {
      edited.insert(starts[header + 1], line);
    } else {
      edited += "\n" + line;  // the header is the file's last line, without a line end
    }
    return edited;
  }
  const toml::node& value = *table.get(*key);
  if (!value.is_string()) return EditByHand(name, "its host is no text");
  const std::optional<std::size_t> begin = OffsetOf(text, starts, value.source().begin);
  const std::optional<std::size_t> end = begin ? StringEnd(text, *begin) : std::nullopt;
  if (!end) return EditByHand(name, "its host value could not be found in the text");
  edited.replace(*begin, *end - *begin, QuotedTOML(host));
  return edited;
}

}  // namespace

bool IsDeviceName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

Result<std::string> SetDeviceHost(std::string_view text, std::string_view name,
                                  std::string_view host, std::string_view note) {
  if (!IsDeviceName(name)) {
    return Fail(fmt::format("invalid device name \"{}\": use letters, digits, '-' and '_'", name));
  }
  Result<std::string> guarded = GuardTOMLText(text);
  if (!guarded) return Fail(fmt::format("While parsing config: {}", guarded.error()));
  toml::table document;
  try {
    document = toml::parse(*guarded);
  } catch (const toml::parse_error& error) {
    return Fail(fmt::format("While parsing config: {} (line {}, column {})", error.description(),
                            error.source().begin.line, error.source().begin.column));
  }
  // The guard may rewrite a character, which would shift the positions toml++ reports.
  if (*guarded != text) return EditByHand(name, "the file holds escapes kelvo cannot place");

  toml::table expected = document;
  Result<std::string> edited;
  const toml::node* existing = document.at_path(fmt::format("devices.{}", name)).node();
  if (existing == nullptr) {
    edited = Appended(text, name, host, note);
    expected.insert("devices", toml::table{});
    if (toml::table* devices = expected["devices"].as_table(); devices != nullptr) {
      devices->insert_or_assign(name, toml::table{{"host", std::string(host)}});
    }
  } else if (const toml::table* table = existing->as_table();
             table == nullptr || table->is_inline()) {
    return EditByHand(name, "it is written as an inline table or a value");
  } else {
    edited = Updated(text, *table, name, host);
    const std::string key = HostKey(*table).value_or("host");
    expected["devices"][name].as_table()->insert_or_assign(key, std::string(host));
  }
  if (!edited) return edited;

  // Whatever the text looked like, the edit must change that one value and nothing else.
  try {
    if (toml::parse(*edited) == expected) return edited;
  } catch (const toml::parse_error&) {
  }
  return EditByHand(name, "the edited file would read differently");
}

Result<std::string> SaveDeviceHost(std::string_view name, std::string_view host,
                                   std::string_view note) {
  Result<std::string> home = platform::HomeDir();
  Result<std::string> cwd = platform::CurrentDir();
  const std::vector<std::string> folders = SearchFolders(home ? std::optional(*home) : std::nullopt,
                                                         cwd ? std::optional(*cwd) : std::nullopt);
  std::optional<std::string> path = FindConfigFile(folders);
  if (!path) {
    if (Status created = CreateDefaultConfig(); !created) return tl::unexpected(created.error());
    path = GetConfigPath();
  }
  Result<std::string> text = platform::ReadFile(*path);
  if (!text) return Wrap("error reading config file", text.error());
  Result<std::string> edited = SetDeviceHost(*text, name, host, note);
  if (!edited) return Wrap(*path, edited.error());
  Result<platform::AtomicFileWriter> writer = platform::AtomicFileWriter::Open(*path);
  if (!writer) return Wrap("failed to write config file", writer.error());
  Status written = writer->Write(*edited);
  if (written) written = writer->Commit();
  if (!written) return Wrap("failed to write config file", written.error());
  return *path;
}

}  // namespace kelvo::config
