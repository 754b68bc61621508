#pragma once

// Directory listings: MLSD lines (RFC 3659 facts) and the usual LIST forms (Unix "ls -l",
// DOS/IIS). Lines that cannot be read as entries are skipped; no name is filtered out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::ftp {

enum class EntryType { kFile, kDir, kLink, kOther };

struct Entry {
  std::string name;
  std::uint64_t size = 0;
  EntryType type = EntryType::kFile;
};

// "type=file;size=1234;modify=20240101120000; name" (fact names case-insensitive).
std::optional<Entry> ParseMlsdLine(std::string_view line);

// "-rw-r--r-- 1 owner group 1234 Jan  1 12:00 name" and its variants, or
// "01-16-02  11:14AM       <DIR>          name".
std::optional<Entry> ParseListLine(std::string_view line);

// A whole listing as received: lines end with "\r\n" or "\n".
std::vector<Entry> ParseListing(std::string_view data, bool mlsd);

}  // namespace kelvo::ftp
