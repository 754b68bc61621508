# Writes the build stamps (version, commit, date) into OUT, rewriting it only when they change.
# Run at build time: cmake -DOUT=... -DVERSION=... -DSOURCE_DIR=... -P build_stamps.cmake
set(commit "unknown (not built from a git checkout)")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    set(commit "${out}")
  endif()
endif()
# SOURCE_DATE_EPOCH (reproducible builds) is honoured by string(TIMESTAMP).
string(TIMESTAMP date "%Y-%m-%dT%H:%M:%SZ" UTC)
set(content "// Generated at build time; do not edit.
namespace kelvo::build {
extern const char kVersion[] = \"${VERSION}\";
extern const char kCommit[] = \"${commit}\";
extern const char kDate[] = \"${date}\";
}  // namespace kelvo::build
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
