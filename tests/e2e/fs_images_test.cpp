// `fs` inside disk images, against kelvo-sim: the disk's own directory for `fs ls` of an
// image, and files read out of it (as the device's `dirs` user sees them) by `fs ls`,
// `fs download` and `fs cp`.

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/cbm/image_builder_for_test.h"
#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

// A program as a drive stores it: the load address, then the code.
const std::string kProgram = "\x01\x08" + std::string(600, 'p');

// A simulator whose USB0 holds demo.d64 (three files) and two damaged images.
class FsImagesTest : public ::testing::Test {
 protected:
  // The simulator runs with no extra arguments; the images it serves are written into its storage
  // in SetUp.
  FsImagesTest() : sim_(KELVO_SIM_BINARY, std::vector<std::string>{}) {}

  void SetUp() override {
    // This is a 35-track D64 with disk name "demo disk" and id "k7"; the listing shows them
    // upper-cased as DEMO DISK and K7 2A.
    cbm::testing::TestDisk disk(cbm::DiskFormat::kD64, 35, "demo disk,k7");
    // In the listing 0x82 shows as PRG and 0x81 as SEQ; the 602-byte program takes 3 blocks
    // because each block carries 254 bytes of data.
    disk.Add("game", 0x82, kProgram);
    disk.Add("notes", 0x81, "hello");
    // 0x01 lacks the closed bit, so this file is listed as *SEQ and reported with Closed false.
    disk.Add("open", 0x01, "x");
    disk.Add("twin", 0x82, "t");
    // This is a second "twin" with another type, so a name without a type is ambiguous.
    disk.Add("twin", 0x81, "t");
    Store("demo.d64", disk.text());
    // 100 bytes is not the size of any D64, which gives the size error.
    Store("short.d64", std::string(100, 'x'));
    // The right size, but the directory's first sector links back to itself.
    cbm::testing::TestDisk looped(cbm::DiskFormat::kD64, 35, "loop");
    looped.Add("a", 0x82, "a");
    // The first two bytes of track 18 sector 1 link to the next directory sector; pointing them
    // back at 18/1 makes the chain loop.
    looped.Sector(18, 1)[0] = 18;
    looped.Sector(18, 1)[1] = 1;
    Store("loop.d64", looped.text());
  }

  // Writes into the simulator's USB0 folder directly, without going through kelvo.
  void Store(const std::string& name, const std::string& content) const {
    std::ofstream(sim_.storage() + "/USB0/" + name, std::ios::binary) << content;
  }

  // path starts with a slash, e.g. "/USB0/notes.seq", and is appended to the storage root.
  std::string Stored(const std::string& path) const {
    std::ifstream in(sim_.storage() + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Points kelvo at the simulator's own HTTP and FTP ports on 127.0.0.1.
  RunResult Run(const std::vector<std::string>& args) const {
    RunOptions options;
    options.env = {{"KELVO_HOST", "127.0.0.1"},
                   {"KELVO_PORT", std::to_string(sim_.http_port())},
                   {"KELVO_FTP_PORT", std::to_string(sim_.ftp_port())}};
    return sandbox_.Run(args, options);
  }

  SimProcess sim_;
  Sandbox sandbox_;
};

TEST_F(FsImagesTest, LsOfAnImageShowsTheDisksOwnDirectory) {
  // Case and a trailing slash do not matter for the image path: both spellings give the same
  // listing, and the first line repeats the path as given.
  for (const std::string path : {"/USB0/demo.d64", "/usb0/DEMO.D64/"}) {
    RunResult run = Run({"fs", "ls", path});
    ASSERT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, "💾 " + path +
                           "\n"
                           "\n"
                           "  Disk name:         DEMO DISK\n"
                           "  Disk ID:           K7 2A\n"
                           "\n"
                           "Blocks  Name   Type  \n"
                           "------  -----  ----  \n"
                           "3       GAME   PRG   \n"
                           "1       NOTES  SEQ   \n"
                           "1       OPEN   *SEQ  \n"
                           "1       TWIN   PRG   \n"
                           "1       TWIN   SEQ   \n"
                           "\n"
                           "  Blocks free:       664\n")
        << path;
  }
}

TEST_F(FsImagesTest, LsOfAnImageAsJSON) {
  RunResult run = Run({"fs", "ls", "/USB0/demo.d64/", "--json"});
  ASSERT_EQ(run.status, 0) << run;
  // ordered_json keeps keys in the order kelvo wrote them; parsing without exceptions turns bad
  // output into a failed comparison rather than a thrown error.
  const nlohmann::ordered_json data = nlohmann::ordered_json::parse(run.out, nullptr, false);
  EXPECT_EQ(data.dump(),
            R"({"Path":"/USB0/demo.d64/","Kind":"D64","DiskName":"DEMO DISK","DiskID":"K7 2A",)"
            R"("Entries":[{"Name":"GAME","Type":"PRG","Blocks":3,"Closed":true,"Locked":false},)"
            R"({"Name":"NOTES","Type":"SEQ","Blocks":1,"Closed":true,"Locked":false},)"
            R"({"Name":"OPEN","Type":"SEQ","Blocks":1,"Closed":false,"Locked":false},)"
            R"({"Name":"TWIN","Type":"PRG","Blocks":1,"Closed":true,"Locked":false},)"
            R"({"Name":"TWIN","Type":"SEQ","Blocks":1,"Closed":true,"Locked":false}],)"
            R"("BlocksFree":664})");
}

TEST_F(FsImagesTest, FilesInsideAnImageAreListedReadAndCopied) {
  // Inside an image, names are lower-case NAME.TYPE, and the size counts the load address too (602
  // bytes).
  RunResult listed = Run({"fs", "ls", "/USB0/demo.d64/game.prg", "--json"});
  ASSERT_EQ(listed.status, 0) << listed;
  const nlohmann::json entries = nlohmann::json::parse(listed.out, nullptr, false);
  ASSERT_TRUE(entries.is_array()) << listed;
  ASSERT_EQ(entries.size(), 1u) << listed;
  EXPECT_EQ(entries[0]["Name"], "game.prg");
  EXPECT_EQ(entries[0]["Size"], kProgram.size());

  // The lookup ignores case, and the local file keeps the spelling given, GAME.PRG.
  RunResult downloaded = Run({"fs", "download", "/USB0/demo.d64/GAME.PRG"});
  ASSERT_EQ(downloaded.status, 0) << downloaded;
  EXPECT_EQ(sandbox_.work().ReadFile("GAME.PRG"), kProgram);

  RunResult copied = Run({"fs", "cp", "/USB0/demo.d64/notes.seq", "/USB0/notes.seq"});
  ASSERT_EQ(copied.status, 0) << copied;
  EXPECT_EQ(Stored("/USB0/notes.seq"), "hello");
  // Writing goes on as the configured user, to whom the image is a file and nothing else.
  RunResult into = Run({"fs", "cp", "/USB0/notes.seq", "/USB0/demo.d64/notes2.seq"});
  EXPECT_EQ(into.status, 1) << into;
}

// The names fs ls of the image shows are names download and cp take.
TEST_F(FsImagesTest, FilesAreFoundByTheNameTheListingShows) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string local;  // what arrived, "" for none
    std::string error;  // part of standard error
  };
  // A name without a type resolves when it is unique and is saved as game.prg; TWIN matches two
  // files, and the error lists both ways to name one.
  for (const Case& c : std::vector<Case>{
           {{"fs", "download", "/USB0/demo.d64/GAME"}, 0, "game.prg", ""},
           {{"fs", "download", "/USB0/demo.d64/game", "g.prg"}, 0, "g.prg", ""},
           {{"fs", "cp", "/USB0/demo.d64/NOTES", "/USB0/n.seq"}, 0, "", ""},
           {{"fs", "download", "/USB0/demo.d64/TWIN"},
            1,
            "",
            "/USB0/demo.d64 holds 2 files named TWIN; name one as NAME.TYPE (twin.prg, twin.seq)"},
           {{"fs", "download", "/USB0/demo.d64/none"},
            1,
            "",
            "/USB0/demo.d64 holds no file named none"},
       }) {
    // args[2] is always the remote path, which labels each case's failures.
    SCOPED_TRACE(c.args[2]);
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run;
    if (!c.local.empty()) {
      // Only the two game cases set local, and both expect the program bytes.
      EXPECT_EQ(sandbox_.work().ReadFile(c.local), kProgram);
    }
    if (!c.error.empty()) {
      EXPECT_NE(run.err.find(c.error), std::string::npos) << run;
    }
  }
  // The cp case's copy is checked once the loop is done.
  EXPECT_EQ(Stored("/USB0/n.seq"), "hello");
}

TEST_F(FsImagesTest, DamagedImagesAreClearErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The three cases cover a wrong size, a looping directory and a missing image; each gives one
  // cause line under the same heading.
  for (const Case& c : std::vector<Case>{
           {{"fs", "ls", "/USB0/short.d64"},
            "✗ Error: Failed to read disk image\n"
            "  - /USB0/short.d64 is no readable D64 image: 100 bytes is not the size of such a "
            "disk image\n"},
           {{"fs", "ls", "/USB0/loop.d64/"},
            "✗ Error: Failed to read disk image\n"
            "  - /USB0/loop.d64 is no readable D64 image: damaged directory: the chain loops at "
            "track 18 sector 1\n"},
           {{"fs", "ls", "/USB0/missing.d64"},
            "✗ Error: Failed to read disk image\n"
            "  - FTP download failed: 550 No such file or folder.\n"},
       }) {
    RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1) << run;
    // On failure nothing at all goes to standard output.
    EXPECT_EQ(run.out, "") << c.args[2];
    EXPECT_EQ(run.err, c.err) << c.args[2];
  }
  // Read through the device, a damaged image fails the download and leaves nothing behind.
  RunResult download = Run({"fs", "download", "/USB0/loop.d64/a.prg"});
  EXPECT_EQ(download.status, 1) << download;
  EXPECT_NE(download.err.find("Download failed"), std::string::npos) << download;
  // The comparison with "" confirms that no bytes of a.prg reached the working folder.
  EXPECT_EQ(sandbox_.work().ReadFile("a.prg"), "");
}

}  // namespace
}  // namespace kelvo::testing
