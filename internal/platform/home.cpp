#include "internal/platform/home.h"

#include "internal/platform/env.h"

namespace kelvo::platform {
namespace {

std::string NonEmpty(const EnvLookup& lookup, const std::string& name) {
  return lookup(name).value_or("");
}

}  // namespace

Result<std::string> HomeDirFor(PathRules rules, const EnvLookup& lookup) {
  if (rules == PathRules::kPosix) {
    std::string home = NonEmpty(lookup, "HOME");
    if (home.empty()) return Fail("$HOME is not defined");
    return home;
  }
  std::string profile = NonEmpty(lookup, "USERPROFILE");
  if (!profile.empty()) return profile;
  const std::string drive = NonEmpty(lookup, "HOMEDRIVE");
  const std::string path = NonEmpty(lookup, "HOMEPATH");
  if (!drive.empty() && !path.empty()) return drive + path;
  return Fail("%USERPROFILE% is not defined");
}

Result<std::string> HomeDir() { return HomeDirFor(kNativePathRules, LookupEnv); }

}  // namespace kelvo::platform
