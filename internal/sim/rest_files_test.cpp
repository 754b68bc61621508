// The files routes over HTTP: info in the device's single-object shape, and the image
// creators' replies, limits and files.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;
using nlohmann::json;

// Adds nothing to RestFixture, so each test gets a fresh storage folder and server, and files put
// by one test never show in another.
class RestFilesTest : public RestFixture {};

TEST_F(RestFilesTest, InfoDescribesOneFile) {
  // The file is stored in mixed case but asked for in lower case below, so the lookup has to match
  // names without regard to case.
  PutFile("/USB0/Games/Hello.prg", std::string(1234, 'x'));
  // Everything after "/v1/files/" is the device path, so the second slash makes it
  // "/usb0/games/hello.prg", which the reply echoes in the request's own case.
  HTTPReply reply = Send("GET", "/v1/files//usb0/games/hello.prg:info");
  ASSERT_EQ(reply.status, 200) << reply;
  // `files` is a single object here, not an array; filename keeps the case on disk while extension
  // comes back upper-cased.
  EXPECT_EQ(reply.JSON(), json::parse(R"({"files": {"path": "/usb0/games/hello.prg",
      "filename": "Hello.prg", "size": 1234, "extension": "PRG"}, "errors": []})"));
}

TEST_F(RestFilesTest, InfoMatchesEveryElementWithWildcardsFirstMatchWins) {
  // b.d64 is written before a.d64, yet a.d64 is the match expected below, so "first" here is not
  // the order of writing.
  PutFile("/USB0/b.d64", "bb");
  PutFile("/USB0/a.d64", "a");
  PutFile("/SD/Games/Zork.PRG", "zork");
  // Writing x creates the folder Gadgets, so the "Ga*" case matches a folder, whose size is
  // expected as 0.
  PutFile("/SD/Gadgets/x", "x");
  struct Case {
    std::string target;
    std::string path;
    std::string filename;
    int size;
  };
  // The reply's path echoes each target as given, wildcards and case included, while filename and
  // size come from the matched entry; %3F decodes to '?', "*" as a first element matches any
  // storage root, and "Ga*" matches both Games and Gadgets with Gadgets expected.
  const Case cases[] = {
      {"/v1/files//USB0/*.D64:info", "/USB0/*.D64", "a.d64", 1},
      {"/v1/files/usb%3F/%3F.d64:info", "usb?/?.d64", "a.d64", 1},
      {"/v1/files/*/games/z*:info", "*/games/z*", "Zork.PRG", 4},
      {"/v1/files/SD/Ga*:info", "SD/Ga*", "Gadgets", 0},
  };
  for (const Case& c : cases) {
    // Labels any failure with its target, so the failing case can be told apart from the others.
    SCOPED_TRACE(c.target);
    HTTPReply reply = Send("GET", c.target);
    ASSERT_EQ(reply.status, 200) << reply;
    EXPECT_EQ(reply.JSON()["files"]["path"], c.path);
    EXPECT_EQ(reply.JSON()["files"]["filename"], c.filename);
    EXPECT_EQ(reply.JSON()["files"]["size"], c.size);
  }
}

TEST_F(RestFilesTest, InfoOfNothingIs404WithTheFileSystemsText) {
  // A missing last element gives FILE DOESN'T EXIST and a missing folder before it PATH DOESN'T
  // EXIST; a pattern that matches nothing counts as a missing file, and an unknown root such as
  // USB9, here given without a leading slash, as a missing path.
  const std::pair<std::string, std::string> cases[] = {
      {"/v1/files//USB0/none.prg:info", "FILE DOESN'T EXIST"},
      {"/v1/files//USB0/nofolder/none.prg:info", "PATH DOESN'T EXIST"},
      {"/v1/files//USB0/*.xyz:info", "FILE DOESN'T EXIST"},
      {"/v1/files/USB9/a.prg:info", "PATH DOESN'T EXIST"},
  };
  for (const auto& [target, error] : cases) {
    SCOPED_TRACE(target);
    HTTPReply reply = Send("GET", target);
    EXPECT_EQ(reply.status, 404);
    // Errors{error} holds exactly one text, so a reply carrying extra errors fails too.
    EXPECT_EQ(reply.Errors(), Errors{error});
  }
}

TEST_F(RestFilesTest, CreatorsWriteImagesAndDescribeThem) {
  struct Case {
    std::string target;
    std::string file;
    std::size_t size;
    json reply;
  };
  // With no parameters a D64 gets 35 tracks and its disk name is the file name without its
  // extension; the reply's path drops the leading slash, and the D81 reply has no tracks key.
  // tracks=0x10 is read as hexadecimal, so the DNP gets 16 tracks of 65536 bytes, 16 * 65536 =
  // 1048576, which matches bytes_written.
  const Case cases[] = {
      {"/v1/files//USB0/new.d64:create_d64", "/USB0/new.d64", 174848,
       json::parse(R"({"path": "USB0/new.d64", "tracks": 35, "diskname": "new",
                       "bytes_written": 174848, "errors": []})")},
      {"/v1/files//USB0/big.d64:create_d64?tracks=40&diskname=BIG", "/USB0/big.d64", 196608,
       json::parse(R"({"path": "USB0/big.d64", "tracks": 40, "diskname": "BIG",
                       "bytes_written": 196608, "errors": []})")},
      {"/v1/files//SD/two.d71:create_d71", "/SD/two.d71", 349696,
       json::parse(R"({"path": "SD/two.d71", "tracks": 70, "diskname": "two",
                       "bytes_written": 349696, "errors": []})")},
      {"/v1/files//SD/three.d81:create_d81?diskname=X", "/SD/three.d81", 819200,
       json::parse(R"({"path": "SD/three.d81", "diskname": "X", "bytes_written": 819200,
                       "errors": []})")},
      {"/v1/files//SD/n.dnp:create_dnp?tracks=0x10", "/SD/n.dnp", 16 * 65536,
       json::parse(R"({"path": "SD/n.dnp", "tracks": 16, "diskname": "n",
                       "bytes_written": 1048576, "errors": []})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The creators take PUT with no body; all they need comes from the path and the query.
    HTTPReply reply = Send("PUT", c.target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.JSON(), c.reply);
    // Reads the file back from the scratch folder, so the size on disk is checked and not just the
    // reply's bytes_written.
    EXPECT_EQ(StoredFile(c.file).size(), c.size);
  }
  // The disk name reaches the header: "BIG" at 18/0 $90.
  EXPECT_EQ(StoredFile("/USB0/big.d64").substr(0x16590, 4), "BIG\xA0");
}

TEST_F(RestFilesTest, CreatorRefusals) {
  // Writing an empty file under it creates USB0/folder, so the D81 case below meets an existing
  // folder rather than a file.
  PutFile("/USB0/folder/keep", "");
  // Stored in lower case, so the request for OLD.D64 has to find it regardless of case; its
  // content is checked at the end to show no creator wrote over it.
  PutFile("/USB0/old.d64", "keep me");
  struct Case {
    std::string target;
    int status;
    std::string error;
  };
  // D64 takes 35 to 41 tracks, so 34 and 42 sit just outside; DNP takes 1 to 255 and has no
  // default, so leaving tracks out is an error of its own. Parameter errors give 400, while the
  // storage's refusals give 500 with its text, and a.d64 at the storage root, outside any drive
  // folder, is ACCESS DENIED.
  const Case cases[] = {
      {"/v1/files//USB0/a.d64:create_d64?tracks=34", 400,
       "Track count should be between 35 and 41."},
      {"/v1/files//USB0/a.d64:create_d64?tracks=42", 400,
       "Track count should be between 35 and 41."},
      {"/v1/files//USB0/a.dnp:create_dnp?tracks=0", 400, "Invalid number of tracks (1-255)."},
      {"/v1/files//USB0/a.dnp:create_dnp?tracks=256", 400, "Invalid number of tracks (1-255)."},
      {"/v1/files//USB0/a.dnp:create_dnp", 400, "Function create_dnp requires parameter tracks"},
      {"/v1/files//USB0/none/a.d64:create_d64", 500, "PATH DOESN'T EXIST"},
      {"/v1/files//USB0/folder:create_d81", 500, "FILE EXISTS"},
      {"/v1/files//USB0/OLD.D64:create_d71", 500, "FILE EXISTS"},
      {"/v1/files//a.d64:create_d64", 500, "ACCESS DENIED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    HTTPReply reply = Send("PUT", c.target);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Errors(), Errors{c.error});
  }
  // No refused case may leave a file behind, either under USB0 or at the storage root.
  EXPECT_FALSE(std::filesystem::exists(scratch_.Sub("USB0/a.d64")));
  EXPECT_FALSE(std::filesystem::exists(scratch_.Sub("a.d64")));
  EXPECT_EQ(StoredFile("/USB0/old.d64"), "keep me");
}

// The firmware writes a long name over the header's ID and DOS type; here the name stops at
// 16 characters and the ID at 2, in every format, and the rest of the header stays as formatted.
TEST_F(RestFilesTest, LongNamesAndIdsLeaveTheHeaderWhole) {
  struct Case {
    std::string name;
    std::string target;
    std::string file;
    std::size_t name_at;  // offset of the header's name block
    std::string dos_type;
    std::string reply_name;
  };
  // The name is 41 characters: the first 16 should fill the name field, the two after the comma,
  // "XY", the ID, and the trailing "ZW" should be dropped.
  const std::string long_name = "abcdefghijklmnopqrstuvwxyz0123456789,XYZW";
  // The name block's offset and DOS type differ by format, with D64 and D71 sharing them; the DNP
  // needs tracks, and 1 is the smallest allowed. The last case has no diskname, so the name comes
  // from the file name (%20 decoding to a space), with no comma and so no ID.
  const Case cases[] = {
      {"D64", "/v1/files//SD/a.d64:create_d64?diskname=" + long_name, "/SD/a.d64", 0x16590, "2A",
       long_name},
      {"D71", "/v1/files//SD/a.d71:create_d71?diskname=" + long_name, "/SD/a.d71", 0x16590, "2A",
       long_name},
      {"D81", "/v1/files//SD/a.d81:create_d81?diskname=" + long_name, "/SD/a.d81", 0x61804, "3D",
       long_name},
      {"DNP", "/v1/files//SD/a.dnp:create_dnp?tracks=1&diskname=" + long_name, "/SD/a.dnp", 0x104,
       "1H", long_name},
      {"DefaultName", "/v1/files//SD/a%20very%20long%20disk%20name%20here.d64:create_d64",
       "/SD/a very long disk name here.d64", 0x16590, "2A", "a very long disk name here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTTPReply reply = Send("PUT", c.target);
    ASSERT_EQ(reply.status, 200) << reply;
    EXPECT_EQ(reply.JSON()["diskname"], c.reply_name);
    // The 25 bytes are name (16), two pad bytes, ID (2), one pad byte, DOS type (2) and two final
    // pad bytes, checked below in that order.
    const std::string header = StoredFile(c.file).substr(c.name_at, 25);
    const bool defaulted = c.name == "DefaultName";
    // The header holds the name in upper case, though the reply echoes it as given.
    EXPECT_EQ(header.substr(0, 16), defaulted ? "A VERY LONG DISK" : "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(header.substr(16, 2), "\xA0\xA0");
    // With no comma in the default name, the ID field keeps its pad bytes.
    EXPECT_EQ(header.substr(18, 2), defaulted ? "\xA0\xA0" : "XY");
    EXPECT_EQ(header.substr(20, 1), "\xA0");
    EXPECT_EQ(header.substr(21, 2), c.dos_type);
    EXPECT_EQ(header.substr(23, 2), "\xA0\xA0");
  }
}

TEST_F(RestFilesTest, CreatorsNeverWriteThroughALink) {
  if (!platform::testing::kSymlinks) GTEST_SKIP() << "no symbolic links here";
  // Lies beside the scratch folder, outside the storage, so a file appearing there would show a
  // write that left the storage.
  const std::filesystem::path outside =
      std::filesystem::path(scratch_.path()).parent_path() / "kelvo-outside.d64";
  // Cleared first so that a file left from an earlier run cannot fail the check at the end.
  std::filesystem::remove(outside);
  // A link that leads nowhere yet is refused by its name's check or by its creation alike.
  std::filesystem::create_symlink(outside, scratch_.Sub("USB0/planted.d64"));
  // A folder link inside USB0 that leads to SD; a write through it would land new.d64 under SD.
  std::filesystem::create_symlink(scratch_.Sub("SD"), scratch_.Sub("USB0/sd"));
  for (const std::string target :
       {"/v1/files//USB0/planted.d64:create_d64", "/v1/files//USB0/sd/new.d64:create_d64"}) {
    // Any refusal passes; only a 200 fails.
    EXPECT_NE(Send("PUT", target).status, 200) << target;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(scratch_.Sub("SD/new.d64")));
}

TEST_F(RestFilesTest, PathsCannotLeaveTheStorage) {
  // The ".." elements climb above USB0 and then above the storage root.
  HTTPReply reply = Send("PUT", "/v1/files//USB0/../../escape.d64:create_d64");
  EXPECT_NE(reply.status, 200);
  // %2E%2E decodes to "..", so the encoded form must be refused as well and report a missing file.
  HTTPReply info = Send("GET", "/v1/files//USB0/%2E%2E/%2E%2E/etc/passwd:info");
  EXPECT_EQ(info.status, 404);
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(scratch_.path()).parent_path() / "escape.d64"));
}

}  // namespace
}  // namespace kelvo::sim::testing
