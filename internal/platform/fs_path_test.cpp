#include "internal/platform/fs_path.h"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

TEST(FsPathTest, UnicodeNamesRoundTrip) {
  for (const std::string name : {"games/d\xc3\xbcsk.d64", "\xf0\x9f\x93\x81/tune.sid", ""}) {
    EXPECT_EQ(FromFsPath(ToFsPath(name)), name);
  }
}

// A name from the device or the user that is not UTF-8 must still give a path: POSIX names are
// bytes and stay as they are; Windows names are UTF-16 and get U+FFFD in place of the bad byte.
TEST(FsPathTest, TextThatIsNotUTF8IsNoFailure) {
  const std::string latin1 = "J\xfcrgen.prg";
  std::string back;
  EXPECT_NO_THROW(back = FromFsPath(ToFsPath(latin1)));
#ifdef _WIN32
  EXPECT_EQ(back, "J\xef\xbf\xbdrgen.prg");
#else
  EXPECT_EQ(back, latin1);
#endif
}

}  // namespace
}  // namespace kelvo::platform
