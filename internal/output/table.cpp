#include <algorithm>
#include <string>

#include "internal/output/formatter.h"
#include "internal/output/stream.h"
#include "internal/output/utf8.h"

namespace kelvo::output {
namespace {

constexpr std::string_view kColumnGap = "  ";

// Widths count bytes while filling counts characters, so a column holding multi-byte text
// comes out wider than that text needs; every cell of the column still fills alike.
std::vector<std::size_t> ColumnWidths(const std::vector<std::string>& headers,
                                      const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  widths.reserve(headers.size());
  for (const std::string& header : headers) widths.push_back(header.size());
  for (const auto& row : rows) {
    std::size_t cells = std::min(row.size(), headers.size());
    for (std::size_t i = 0; i < cells; ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  return widths;
}

// One line of cells; cells beyond the last column are dropped, and a short row ends after
// its last cell.
void AppendLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
                std::string& out) {
  std::size_t count = std::min(cells.size(), widths.size());
  for (std::size_t i = 0; i < count; ++i) {
    out += PadRight(cells[i], widths[i]);
    out += kColumnGap;
  }
  out += '\n';
}

}  // namespace

void Formatter::PrintTable(const std::vector<std::string>& headers,
                           const std::vector<std::vector<std::string>>& rows) const {
  if (mode_ == OutputMode::kJSON) {
    List list;
    list.reserve(rows.size());
    for (const auto& row : rows) {
      Map entry;
      std::size_t cells = std::min(row.size(), headers.size());
      for (std::size_t i = 0; i < cells; ++i) entry.insert_or_assign(headers[i], Value(row[i]));
      list.emplace_back(std::move(entry));
    }
    printJSON(Value(std::move(list)));
    return;
  }
  // Escaped first, so that the widths fit the cells as shown.
  auto escaped = [](const std::vector<std::string>& cells) {
    std::vector<std::string> out;
    out.reserve(cells.size());
    for (const std::string& cell : cells) out.push_back(EscapeControls(cell));
    return out;
  };
  std::vector<std::vector<std::string>> shown;
  shown.reserve(rows.size());
  for (const auto& row : rows) shown.push_back(escaped(row));
  const std::vector<std::string> shown_headers = escaped(headers);
  std::vector<std::size_t> widths = ColumnWidths(shown_headers, shown);
  std::string out;
  AppendLine(shown_headers, widths, out);
  for (std::size_t width : widths) {
    out.append(width, '-');
    out += kColumnGap;
  }
  out += '\n';
  for (const auto& row : shown) AppendLine(row, widths, out);
  WriteStdout(out);
}

}  // namespace kelvo::output
