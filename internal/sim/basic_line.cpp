#include "internal/sim/basic_line.h"

#include <algorithm>
#include <optional>

namespace kelvo::sim {
namespace {

class LineReader {
 public:
  explicit LineReader(std::string_view line) : rest_(line) {}

  // BASIC skips spaces between the parts of a statement.
  void SkipSpaces() {
    while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
  }
  bool AtEnd() {
    SkipSpaces();
    return rest_.empty();
  }
  // The keyword spelled out, or its abbreviation: first letter, second letter shifted.
  bool Keyword(std::string_view word) {
    SkipSpaces();
    if (rest_.starts_with(word)) {
      rest_.remove_prefix(word.size());
      return true;
    }
    const char shifted = static_cast<char>(word[1] | 0x80);
    if (rest_.size() >= 2 && rest_[0] == word[0] && rest_[1] == shifted) {
      rest_.remove_prefix(2);
      return true;
    }
    return false;
  }
  bool Take(char c) {
    SkipSpaces();
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  // Up to the closing quote, which the end of the line may stand in for.
  std::string Quoted() {
    const std::size_t end = rest_.find('"');
    std::string text(rest_.substr(0, end));
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return text;
  }
  // A whole number in decimal digits (spaces between them are skipped, as BASIC does);
  // nothing when no digit comes. Large values stop growing past 65535.
  std::optional<int> Number() {
    SkipSpaces();
    std::optional<int> value;
    while (!rest_.empty() &&
           (rest_.front() == ' ' || (rest_.front() >= '0' && rest_.front() <= '9'))) {
      if (rest_.front() != ' ')
        value = std::min(value.value_or(0) * 10 + (rest_.front() - '0'), 65536);
      rest_.remove_prefix(1);
    }
    return value;
  }

 private:
  std::string_view rest_;
};

DirectLine LineOf(DirectLine::Kind kind) {
  DirectLine line;
  line.kind = kind;
  return line;
}

// After LOAD: the name, then the device and secondary address, each optional in turn.
DirectLine ReadLoad(LineReader& reader) {
  DirectLine load;
  load.kind = DirectLine::Kind::kLoad;
  if (reader.AtEnd()) return load;
  if (!reader.Take('"')) return LineOf(DirectLine::Kind::kSyntaxError);
  load.file_name = reader.Quoted();
  for (int* field : {&load.device, &load.secondary}) {
    if (reader.AtEnd()) return load;
    if (!reader.Take(',')) return LineOf(DirectLine::Kind::kSyntaxError);
    const std::optional<int> value = reader.Number();
    if (!value) return LineOf(DirectLine::Kind::kSyntaxError);
    if (*value > 255) return LineOf(DirectLine::Kind::kIllegalQuantity);
    *field = *value;
  }
  return reader.AtEnd() ? load : LineOf(DirectLine::Kind::kSyntaxError);
}

// After LIST: a line, a range with either end left open, or nothing for the whole program.
DirectLine ReadList(LineReader& reader) {
  DirectLine list;
  list.kind = DirectLine::Kind::kList;
  const std::optional<int> from = reader.Number();
  if (from) list.list_from = list.list_to = *from;
  if (reader.Take('-')) {
    list.list_to = 65535;
    if (const std::optional<int> to = reader.Number()) list.list_to = *to;
  }
  // BASIC reads no line number above 63999.
  if (list.list_from > 63999 || (list.list_to > 63999 && list.list_to != 65535)) {
    return LineOf(DirectLine::Kind::kSyntaxError);
  }
  return reader.AtEnd() ? list : LineOf(DirectLine::Kind::kSyntaxError);
}

}  // namespace

DirectLine ParseDirectLine(std::string_view line) {
  LineReader reader(line);
  if (reader.AtEnd()) return LineOf(DirectLine::Kind::kEmpty);
  if (reader.Keyword("LOAD")) return ReadLoad(reader);
  if (reader.Keyword("LIST")) return ReadList(reader);
  if (reader.Keyword("NEW")) {
    return LineOf(reader.AtEnd() ? DirectLine::Kind::kNew : DirectLine::Kind::kSyntaxError);
  }
  if (reader.Keyword("RUN")) {
    reader.Number();  // the line to start at; the simulator starts no BASIC lines
    return LineOf(reader.AtEnd() ? DirectLine::Kind::kRun : DirectLine::Kind::kSyntaxError);
  }
  return LineOf(DirectLine::Kind::kSyntaxError);
}

}  // namespace kelvo::sim
