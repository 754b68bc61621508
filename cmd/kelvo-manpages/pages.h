#pragma once

// Every manual page of kelvo and kelvo-sim, written from their command tables at build time.

#include <string>
#include <vector>

#include "internal/cli/manpage.h"

namespace kelvo::manpages {

// The header of every page: the build's date (YYYY-MM-DD, from its ISO 8601 build time) and
// version.
cli::ManPageHeader HeaderFor(const std::string& version, const std::string& build_time);

// kelvo(1), one page per command group of kelvo (kelvo-drives(1), ...), and kelvo-sim(1).
std::vector<cli::ManPage> AllPages(const cli::ManPageHeader& header);

// The page of kelvo-sim, from its flag table.
cli::ManPage SimPage(const cli::ManPageHeader& header);

}  // namespace kelvo::manpages
