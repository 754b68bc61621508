#pragma once

// Fixed when the program is built (the build writes their definitions) and shown by
// `kelvo version`.

namespace kelvo::build {

extern const char kVersion[];  // the release number
extern const char kCommit[];   // the source revision the build came from
extern const char kDate[];     // the build time, UTC, ISO 8601 with a trailing "Z"

}  // namespace kelvo::build
