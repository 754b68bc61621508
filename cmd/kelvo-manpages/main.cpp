// Writes the manual pages of kelvo and kelvo-sim into a folder, one NAME.1 file each; run by
// the build, so that the pages say what the programs' own tables say.
// Usage: kelvo-manpages <folder>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "cmd/kelvo-manpages/pages.h"
#include "cmd/kelvo/build_stamps.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kelvo-manpages <folder>\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fputs(fmt::format("kelvo-manpages: {}: {}\n", folder.string(), ec.message()).c_str(),
               stderr);
    return 1;
  }
  const kelvo::cli::ManPageHeader header =
      kelvo::manpages::HeaderFor(kelvo::build::kVersion, kelvo::build::kDate);
  for (const kelvo::cli::ManPage& page : kelvo::manpages::AllPages(header)) {
    const std::filesystem::path path = folder / (page.name + ".1");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << page.roff;
    file.close();
    if (!file) {
      std::fputs(fmt::format("kelvo-manpages: cannot write {}\n", path.string()).c_str(), stderr);
      return 1;
    }
  }
  return 0;
}
