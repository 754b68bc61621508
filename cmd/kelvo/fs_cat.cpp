// `fs cat`: what the REST service knows about one file (files:info), the one command of the
// `fs` group that does not go over FTP.

#include "cmd/kelvo/fs_cat.h"

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/reply_fields.h"
#include "internal/util/ascii.h"

namespace kelvo::app {
namespace {

// "Name", then "Size" when the entry's size is a number and "Type" when its extension is a
// non-empty text, then an empty line.
void PrintFileLines(std::string_view name, const output::Map& file) {
  Out().PrintKeyValue("Name", name);
  if (const double* size = FieldAs<double>(file, "size")) {
    Out().PrintKeyValue("Size", *IntegerText(*size) + " bytes");
  }
  if (const std::string* type = NonEmptyText(file, "extension")) {
    Out().PrintKeyValue("Type", ToUpperAscii(*type));
  }
  Out().PrintBlankLine();
}

}  // namespace

void RunFsCat(const cli::Context& ctx) {
  const std::string& path = ctx.Args()[0];
  api::Response reply = CheckReply(Device().FilesInfo(path), "Failed to get file info");
  if (Out().IsJSON()) {
    Out().PrintData(reply.Data);
    return;
  }

  const std::vector<FileEntry> entries = FileEntries(reply);
  if (entries.empty()) {
    Out().Info("No file information available");
    return;
  }
  Out().PrintHeader(fmt::format("File Information: {}", path));
  for (const FileEntry& entry : entries) PrintFileLines(entry.name, *entry.properties);
}

}  // namespace kelvo::app
