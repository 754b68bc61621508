// Device paths that lead into disk images, and images' directories read over FTP from the
// scripted FTP server.

#include "internal/api/files_ftp_images.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/cbm/image_builder_for_test.h"
#include "internal/output/json_writer.h"
#include "tests/ftpfake/fake_ftp_server.h"

namespace kelvo::api {
namespace {

using kelvo::testing::FakeFTPServer;
using Strings = std::vector<std::string>;

// One FindImagePath case: the path given, and the image, the part after it and the into flag that
// the path is expected to yield.
struct PathCase {
  std::string name;
  std::string path;
  // The image found ("" for none), what follows it, and whether the path goes into it.
  std::string image;
  std::string inside;
  bool into;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class FindImagePathTest : public ::testing::TestWithParam<PathCase> {};

// Checks that FindImagePath, GoesIntoImage and ReaderFor agree on each path: a default Client gets
// FTPUser "dirs" exactly when the path goes into an image, and keeps its empty FTPUser otherwise.
TEST_P(FindImagePathTest, Classifies) {
  const PathCase& c = GetParam();
  std::optional<ImagePath> found = FindImagePath(c.path);
  // An empty expected image means no image may be found; the ASSERT stops the test before found is
  // dereferenced below.
  ASSERT_EQ(found.has_value(), !c.image.empty());
  EXPECT_EQ(GoesIntoImage(c.path), c.into);
  EXPECT_EQ(ReaderFor(Client{}, c.path).FTPUser, c.into ? "dirs" : "");
  if (!found) return;
  EXPECT_EQ(found->image, c.image);
  EXPECT_EQ(found->inside, c.inside);
  EXPECT_EQ(found->into, c.into);
}

// Cleaning comes before the search: "//USB0//games.d64//elite" gives image "/USB0/games.d64" and
// inside "elite", while "/USB0/games.d64/../game.prg" cleans to "/USB0/game.prg" and names no
// image. An image named without a trailing slash (ImageItself, D71) is not gone into, and in
// FirstImageCounts "b.d81" is just what follows "/a.d64".
INSTANTIATE_TEST_SUITE_P(
    Paths, FindImagePathTest,
    ::testing::Values(
        PathCase{"PlainFolder", "/USB0/games", "", "", false},
        PathCase{"PlainFile", "/USB0/games/game.prg", "", "", false},
        PathCase{"Root", "/", "", "", false},
        PathCase{"ImageItself", "/USB0/games.d64", "/USB0/games.d64", "", false},
        PathCase{"FolderForm", "/USB0/games.d64/", "/USB0/games.d64", "", true},
        PathCase{"FolderFormWithDot", "/USB0/games.d64/.", "/USB0/games.d64", "", true},
        PathCase{"FileInside", "/USB0/games.d64/elite", "/USB0/games.d64", "elite", true},
        PathCase{"WildcardInside", "/USB0/games.D64/e*", "/USB0/games.D64", "e*", true},
        PathCase{"AnyCase", "/SD/Disk.D81/a.prg", "/SD/Disk.D81", "a.prg", true},
        PathCase{"EveryKind", "/SD/x.dnp/a", "/SD/x.dnp", "a", true},
        PathCase{"Tape", "/SD/t.T64/", "/SD/t.T64", "", true},
        PathCase{"D71", "/SD/t.d71", "/SD/t.d71", "", false},
        PathCase{"RepeatedSlashes", "//USB0//games.d64//elite", "/USB0/games.d64", "elite", true},
        PathCase{"LeftAgainByDotDot", "/USB0/games.d64/../game.prg", "", "", false},
        PathCase{"Relative", "games.d64/elite", "games.d64", "elite", true},
        PathCase{"FirstImageCounts", "/a.d64/b.d81", "/a.d64", "b.d81", true},
        PathCase{"WildcardImageIsNotOne", "/USB0/*.d64", "", "", false},
        PathCase{"OtherImageKinds", "/USB0/g.g64/", "", "", false},
        PathCase{"NoNameBeforeExtension", "/USB0/.d64x/", "", "", false}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// The document of a value in one line, its fields in the order written.
std::string Compact(const output::Value& value) {
  // A failed encoding returns its error text, which then fails the comparison and shows why;
  // ordered_json keeps the fields in the encoded order, and dump() writes them without spaces.
  Result<std::string> text = output::EncodeJSON(value);
  if (!text) return text.error();
  return nlohmann::ordered_json::parse(*text).dump();
}

// A 35-track D64 holding five files whose type bytes give, as the tests below expect, a closed PRG
// (0x82), a closed SEQ (0x81), a SEQ never closed (0x01), a locked PRG (0xC2) and a PRG named in
// shifted bytes; the 600-byte file fills three blocks.
cbm::ImageDirectory SampleDirectory() {
  cbm::testing::TestDisk disk(cbm::DiskFormat::kD64, 35, "demo disk,k7");
  disk.Add("game", 0x82, std::string(600, 'p'));
  disk.Add("notes", 0x81, "hello");
  disk.Add("open", 0x01, "x");
  disk.Add("kept", 0xC2, "y");
  disk.Add("\xC1\xC2x", 0x82, "z");  // two shifted letters: graphics at power-on
  Result<cbm::ImageDirectory> directory =
      cbm::ReadImageDirectory(disk.bytes(), cbm::ImageKind::kD64);
  // EXPECT rather than ASSERT because the function returns a value; an empty directory then makes
  // every later comparison fail instead of crashing.
  EXPECT_TRUE(directory) << directory.error();
  return directory.value_or(cbm::ImageDirectory{});
}

// Expects stored lower-case letters to show as capitals and the shifted bytes \xC1\xC2 as
// lower-case "ab"; a never-closed file gets a leading "*" and a locked one a trailing "<".
TEST(ImageDirectoryDisplayTest, RowsShowBlocksNameAndTypeAsTheDriveDoes) {
  // Names as the C64 lists them at power-on, in its upper-case set.
  EXPECT_EQ(ImageDirectoryRows(SampleDirectory()), (std::vector<Strings>{{"3", "GAME", "PRG"},
                                                                         {"1", "NOTES", "SEQ"},
                                                                         {"1", "OPEN", "*SEQ"},
                                                                         {"1", "KEPT", "PRG<"},
                                                                         {"1", "abX", "PRG"}}));
}

// In the data, Type carries neither "*" nor "<": closing and locking are the separate Closed and
// Locked fields, and "demo disk,k7" yields DiskName "DEMO DISK" and DiskID "K7 2A".
TEST(ImageDirectoryDisplayTest, DataKeepsItsFieldOrder) {
  EXPECT_EQ(Compact(ImageDirectoryValue("/USB0/demo.d64", SampleDirectory())),
            R"({"Path":"/USB0/demo.d64","Kind":"D64","DiskName":"DEMO DISK","DiskID":"K7 2A",)"
            R"("Entries":[{"Name":"GAME","Type":"PRG","Blocks":3,"Closed":true,"Locked":false},)"
            R"({"Name":"NOTES","Type":"SEQ","Blocks":1,"Closed":true,"Locked":false},)"
            R"({"Name":"OPEN","Type":"SEQ","Blocks":1,"Closed":false,"Locked":false},)"
            R"({"Name":"KEPT","Type":"PRG","Blocks":1,"Closed":true,"Locked":true},)"
            R"({"Name":"abX","Type":"PRG","Blocks":1,"Closed":true,"Locked":false}],)"
            R"("BlocksFree":664})");
  // A tape has neither an ID nor free blocks.
  std::string tape = cbm::testing::TestTape("MY TAPE", {{"INTRO", 0x0801, "abc"}});
  // ReadImageDirectory takes bytes, so the tape's string is viewed as unsigned bytes of the same
  // length.
  Result<cbm::ImageDirectory> read = cbm::ReadImageDirectory(
      {reinterpret_cast<const std::uint8_t*>(tape.data()), tape.size()}, cbm::ImageKind::kT64);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(Compact(ImageDirectoryValue("/t.t64", *read)),
            R"({"Path":"/t.t64","Kind":"T64","DiskName":"MY TAPE","DiskID":null,)"
            R"("Entries":[{"Name":"INTRO","Type":"PRG","Blocks":1,"Closed":true,)"
            R"("Locked":false}],"BlocksFree":null})");
}

// A client for the fake server's host, with FTPPort set to the port that server listens on.
Client ClientOf(const FakeFTPServer& server) {
  Client client = NewClient(server.host(), 80, false);
  client.FTPPort = server.port();
  return client;
}

// Even given the folder form "/USB0/demo.d64/", the image is fetched as one file with RETR under
// the default anonymous login, never as "dirs"; the expected list pins the whole command order
// from login to QUIT.
TEST(FTPReadImageDirectoryTest, ReadsTheImageAsAFileWithTheClientsOwnLogin) {
  FakeFTPServer server;
  cbm::testing::TestDisk disk(cbm::DiskFormat::kD64, 35, "demo disk,k7");
  disk.Add("game", 0x82, "x");
  server.AddFile("/USB0/demo.d64", disk.text());
  Result<cbm::ImageDirectory> directory =
      FTPReadImageDirectory(ClientOf(server), *FindImagePath("/USB0/demo.d64/"));
  ASSERT_TRUE(directory) << directory.error();
  EXPECT_EQ(directory->disk_name, "demo disk");
  ASSERT_EQ(directory->entries.size(), 1u);
  EXPECT_EQ(server.Commands(), (Strings{"USER anonymous", "PASS guestpass", "FEAT", "TYPE I",
                                        "EPSV", "PASV", "RETR /USB0/demo.d64", "QUIT"}));
}

// Each case starts a fresh server: a missing file fails with the server's 550, 100 bytes is no D64
// size, and one byte over MaxImageSize is refused.
TEST(FTPReadImageDirectoryTest, Failures) {
  struct Case {
    std::string name;
    std::string content;  // nothing stored when empty
    std::string error;
  };
  const std::size_t largest = cbm::MaxImageSize(cbm::ImageKind::kD64);
  for (const Case& c : std::vector<Case>{
           {"missing", "", "FTP download failed: 550 Failed to open file."},
           {"wrong size", std::string(100, 'x'),
            "/x.d64 is no readable D64 image: 100 bytes is not the size of such a disk image"},
           // Refused from the size the server announces, before any data moves.
           {"too large", std::string(largest + 1, '\0'),
            fmt::format("/x.d64 is larger than {} bytes", largest)},
       }) {
    FakeFTPServer server;
    if (!c.content.empty()) server.AddFile("/x.d64", c.content);
    Result<cbm::ImageDirectory> directory =
        FTPReadImageDirectory(ClientOf(server), *FindImagePath("/x.d64"));
    ASSERT_FALSE(directory) << c.name;
    EXPECT_EQ(directory.error(), c.error) << c.name;
  }
}

// The limit is inclusive: 5000 bytes are refused at a limit of 4999 and read whole at 5000.
TEST(FTPReadFileTest, AFileOfExactlyTheLimitIsRead) {
  FakeFTPServer server;
  server.AddFile("/a.bin", std::string(5000, 'a'));
  EXPECT_EQ(FTPReadFile(ClientOf(server), "/a.bin", 4999).error(),
            "/a.bin is larger than 4999 bytes");
  Result<std::vector<std::uint8_t>> whole = FTPReadFile(ClientOf(server), "/a.bin", 5000);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->size(), 5000u);
}

// Only the path into the image switches the user to "dirs"; both logins keep the client's own
// password, and the FTPList results are ignored because only the logins are compared.
TEST(ReaderForTest, OnlyAPathIntoAnImageLogsInAsDirs) {
  FakeFTPServer server;
  Client client = ClientOf(server);
  client.Password = "secret";
  (void)ReaderFor(client, "/USB0/demo.d64/game.prg").FTPList("/USB0/demo.d64/game.prg");
  (void)ReaderFor(client, "/USB0/demo.d64").FTPList("/USB0/demo.d64");
  Strings logins;
  for (const std::string& command : server.Commands()) {
    if (command.starts_with("USER ") || command.starts_with("PASS ")) logins.push_back(command);
  }
  EXPECT_EQ(logins, (Strings{"USER dirs", "PASS secret", "USER anonymous", "PASS secret"}));
}

}  // namespace
}  // namespace kelvo::api
