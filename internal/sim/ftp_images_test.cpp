// Disk images shown as folders to the user names that ask for it.

#include "internal/sim/ftp_fixture_for_test.h"

#include <filesystem>

#include "internal/cbm/image_builder_for_test.h"
#include "internal/ftp/listing.h"

namespace kelvo::sim::testing {
namespace {

namespace fs = std::filesystem;
using cbm::DiskFormat;
using cbm::testing::TestDisk;
using cbm::testing::TestTape;
using platform::testing::ReadText;

// Each test starts from the same tree under USB0: a D64 holding two files, a T64 tape holding one,
// and broken.d64, which has an image's name but not an image's contents. SetUp starts the server
// once all three are written, so every session sees them from its first command.
class FTPImagesTest : public FTPServerTest {
 protected:
  void SetUp() override {
    TestDisk disk(DiskFormat::kD64, 35, "demo disk");
    disk.Add("game", 0x82, program_);
    disk.Add("notes", 0x81, "hello");
    disk_ = disk.text();
    scratch_.Write("root/USB0/disk.d64", disk_);
    scratch_.Write("root/USB0/tape.t64", TestTape("T", {{"INTRO", 0x0801, "abc"}}));
    // Only 100 bytes of 'x': in a view that shows images as folders it still lists as one, but its
    // directory cannot be read, so LIST of it gets 451 further down.
    scratch_.Write("root/USB0/broken.d64", std::string(100, 'x'));
    StartServer();
  }

  // A session logged in as `user`.
  std::unique_ptr<RawFTP> As(std::string_view user) {
    auto raw = std::make_unique<RawFTP>(port_);
    raw->Read();
    // The USER reply is not checked; the user name alone picks how the session shows images, and
    // login is confirmed by PASS's 230.
    raw->Command(fmt::format("USER {}", user));
    EXPECT_EQ(raw->Command("PASS x").substr(0, 4), "230 ");
    return raw;
  }

  // The passive socket is opened before the command so the server has a connection to use. On any
  // reply other than 150 the reply itself is returned, so a refusal can be compared like a
  // listing. Otherwise the data is read to its end before 226 is awaited.
  static std::string Listing(RawFTP& raw, const std::string& command) {
    tcp::socket data = raw.Passive();
    std::string opened = raw.Command(command);
    if (!opened.starts_with("150 ")) return opened;
    std::string lines = RawFTP::ReadAll(data);
    EXPECT_EQ(raw.Read(), "226 Closing data connection.") << command;
    return lines;
  }

  // Reads LIST output, not MLSD (false), into one token per entry, e.g. "game.prg:602 " for a file
  // and "disk.d64/ " for a folder, so that order, kind and size are compared without dates.
  static std::string Names(const std::string& list) {
    std::string out;
    for (const ftp::Entry& e : ftp::ParseListing(list, false)) {
      out += e.name + (e.type == ftp::EntryType::kDir ? "/ " : ":" + std::to_string(e.size) + " ");
    }
    return out;
  }

  // Two leading bytes plus 600 'p' make 602 bytes, the size that LIST, SIZE and the RETR reply
  // must report for game.prg.
  const std::string program_ = "\x01\x08" + std::string(600, 'p');
  std::string disk_;
};

TEST_F(FTPImagesTest, DirsUserEntersImagesReadOnly) {
  // Both names get the view that shows images only as folders, so each image appears once, with no
  // size, and "INTO" shows that the name is matched in any case.
  for (std::string_view user : {"dirs", "INTO"}) {
    auto raw = As(user);
    EXPECT_EQ(Names(Listing(*raw, "LIST /USB0")), "broken.d64/ disk.d64/ tape.t64/ ") << user;
    // The path is matched case-insensitively, but the reply names the folders as they are stored.
    EXPECT_EQ(raw->Command("CWD /usb0/DISK.D64"), "250 Folder changed to /USB0/disk.d64.");
    EXPECT_EQ(Listing(*raw, "NLST"), "game.prg\r\nnotes.seq\r\n");
    EXPECT_EQ(Names(Listing(*raw, "LIST")), "game.prg:602 notes.seq:5 ");
    // Patterns match the files inside the image, in any case, as on the device.
    EXPECT_EQ(Names(Listing(*raw, "LIST /USB0/disk.d64/G*")), "game.prg:602 ");
    EXPECT_EQ(Names(Listing(*raw, "LIST *.seq")), "notes.seq:5 ");
    EXPECT_EQ(Names(Listing(*raw, "LIST /USB0/*.D64")), "broken.d64/ disk.d64/ ");
    // Inside an image, MLSD lists members as files; each gets the image file's own modification
    // time, since ListFolder copies folder.entry.modified.
    EXPECT_TRUE(Listing(*raw, "MLSD").starts_with("type=file;size=602;modify="));
    EXPECT_EQ(raw->Command("SIZE GAME.PRG"), "213 602");
    EXPECT_EQ(raw->Command("SIZE /USB0/disk.d64/none.prg"), "550 No such file or folder.");
    EXPECT_TRUE(
        raw->Command("MLST notes.seq").starts_with("250- Listing notes.seq\ntype=file;size=5;"));
    // In this view an image named by itself is a folder, so Lookup reports size 0 and not the
    // file's length.
    EXPECT_EQ(raw->Command("SIZE /USB0/disk.d64"), "213 0");

    tcp::socket down = raw->Passive();
    EXPECT_EQ(raw->Command("RETR game.prg"),
              "150 Opening BINARY mode data connection for game.prg (602 bytes).");
    EXPECT_EQ(RawFTP::ReadAll(down), program_);
    EXPECT_EQ(raw->Read(), "226 Closing data connection.");

    struct Write {
      std::string command, reply;
    };
    // Every write into an image is refused. MKD's 553 differs from the others' 550 because each
    // command passes its own code to ResolveWritable.
    for (const Write& w : std::vector<Write>{
             {"STOR new.prg", "550 Disk images are read-only."},
             {"MKD sub", "553 Disk images are read-only."},
             {"DELE game.prg", "550 Disk images are read-only."},
             {"RMD game.prg", "550 Disk images are read-only."},
         }) {
      EXPECT_EQ(raw->Command(w.command), w.reply) << w.command;
    }
    // RNFR accepts any name; the refusal comes with RNTO, as 450.
    EXPECT_EQ(raw->Command("RNFR game.prg"), "350 Ready for the new name.");
    EXPECT_EQ(raw->Command("RNTO /USB0/out.prg"), "450 Disk images are read-only.");
    EXPECT_EQ(raw->Command("CDUP"), "250 Folder changed to /USB0.");
    // After CDUP the tape is named relative to /USB0, and its one entry, INTRO, lists as
    // intro.prg.
    EXPECT_EQ(Listing(*raw, "NLST tape.t64"), "intro.prg\r\n");
    EXPECT_EQ(Listing(*raw, "LIST broken.d64"),
              "451 Requested action aborted: local error in processing.");
  }
  // After all the refused writes the image's bytes are unchanged, and the refused rename left
  // nothing under the new name.
  EXPECT_EQ(ReadText(Root("USB0/disk.d64")), disk_);
  EXPECT_FALSE(fs::exists(Root("USB0/out.prg")));
}

TEST_F(FTPImagesTest, BothUserSeesFileThenFolder) {
  auto raw = As("both");
  // For "both", each image is listed twice, the file with its byte length first and then the
  // folder, because ListFolder pushes a copy before marking the entry a folder. 174848 is the
  // length of disk_.
  EXPECT_EQ(Names(Listing(*raw, "LIST /USB0")),
            "broken.d64:100 broken.d64/ disk.d64:174848 disk.d64/ tape.t64:99 tape.t64/ ");
  tcp::socket down = raw->Passive();
  // Named by itself, the image is the file for RETR and SIZE, since Lookup drops the image unless
  // a folder is wanted, while CWD asks for the folder.
  EXPECT_EQ(raw->Command("RETR /USB0/disk.d64").substr(0, 4), "150 ");
  EXPECT_EQ(RawFTP::ReadAll(down), disk_);
  EXPECT_EQ(raw->Read(), "226 Closing data connection.");
  EXPECT_EQ(raw->Command("SIZE /USB0/disk.d64"), "213 174848");
  EXPECT_EQ(raw->Command("CWD /USB0/disk.d64"), "250 Folder changed to /USB0/disk.d64.");
  EXPECT_EQ(raw->Command("SIZE notes.seq"), "213 5");
}

TEST_F(FTPImagesTest, OtherUsersSeeImagesAsFiles) {
  // Any other user name sees images only as files: CWD into one fails, and no path through one is
  // found.
  auto raw = As("anonymous");
  EXPECT_EQ(Names(Listing(*raw, "LIST /USB0")), "broken.d64:100 disk.d64:174848 tape.t64:99 ");
  EXPECT_EQ(raw->Command("CWD /USB0/disk.d64"), "550 No such folder.");
  EXPECT_EQ(raw->Command("SIZE /USB0/disk.d64/game.prg"), "550 No such file or folder.");
}

}  // namespace
}  // namespace kelvo::sim::testing
