#pragma once

// The lines of the simulated FTP service's listings: LIST in the Unix "ls -l" form that
// clients know how to read, MLSD and MLST with the facts its FEAT reply promises (size, type,
// modify), NLST with names alone. Times are shown in UTC.

#include <chrono>
#include <cstddef>
#include <string>

#include "internal/sim/storage.h"

namespace kelvo::sim {

// Names longer than this are cut in listings, as the device cuts them.
inline constexpr std::size_t kMaxListedName = 63;

// "-rw-rw-rw-   1 user     ftp         1234 Mar  5 14:07 name" ("drw-rw-rw-" for a
// folder): the time of day for a date in the year of `now`, the year ("Mar  5  2019")
// for any other.
std::string FTPListLine(const StorageEntry& entry, std::chrono::system_clock::time_point now);

// "type=file;size=1234;modify=20240305140700; " followed by `name` (the entry's own name
// for MLSD, the argument for MLST). MLST leaves out the size of a folder and calls the
// current folder "cdir".
enum class Facts { kMlsd, kMlst, kMlstCurrent };
std::string FTPFactsLine(const StorageEntry& entry, const std::string& name,
                         Facts facts = Facts::kMlsd);

}  // namespace kelvo::sim
