// The simulated FTP service driven by kelvo's own client: whole file operations, the
// password rule and the ways out of the storage folder.

#include "internal/sim/ftp_fixture_for_test.h"

#include <filesystem>
#include <random>

namespace kelvo::sim::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadText;

// Flattens a listing for comparison: folders become "name/ " and files "name:size ", each with a
// trailing space. An empty listing gives "", and a folder tree plus a 3-byte file x gives "tree/
// x:3 ".
std::string Names(const std::vector<api::FileEntry>& entries) {
  std::string out;
  for (const api::FileEntry& e : entries) {
    out += e.Name + (e.IsDir ? "/ " : ":" + std::to_string(e.Size) + " ");
  }
  return out;
}

std::string RandomBytes(std::size_t size) {
  // Fixed seed 42, so every run produces the same bytes and a failure repeats. Each char takes the
  // low byte of a 32-bit draw.
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST_F(FTPServerTest, ClientRoundTripsFilesAndFolders) {
  StartServer();
  api::Client client = Client();
  // Several buffers' worth, with every byte value, so that chunking and binary mode show.
  std::string content = RandomBytes(3 * 1024 * 1024 + 17);
  std::string local = scratch_.Write("local/game.prg", content);

  // Neither new nor deeper exists beforehand; the listing below shows both exist afterwards.
  ASSERT_TRUE(client.FTPUpload(local, "/USB0/new/deeper/game.prg"));
  EXPECT_EQ(ReadText(Root("USB0/new/deeper/game.prg")), content);
  Result<std::vector<api::FileEntry>> listed = client.FTPList("/USB0/new");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(Names(*listed), "deeper/ ");
  // A path in other case still finds the folder. 3145745 is 3*1024*1024+17, the content's length.
  EXPECT_EQ(Names(*client.FTPList("/usb0/NEW/deeper")), "game.prg:3145745 ");

  ASSERT_TRUE(client.FTPDownload("/USB0/new/deeper/game.prg", scratch_.Sub("back/game.prg")));
  EXPECT_EQ(ReadText(scratch_.Sub("back/game.prg")), content);

  // Moves a file between the two top-level folders, USB0 and SD.
  ASSERT_TRUE(client.FTPRename("/USB0/new/deeper/game.prg", "/SD/moved.prg"));
  EXPECT_FALSE(fs::exists(Root("USB0/new/deeper/game.prg")));
  EXPECT_EQ(ReadText(Root("SD/moved.prg")), content);
  // Renaming a folder carries its contents along, as the directory check shows.
  ASSERT_TRUE(client.FTPRename("/USB0/new", "/SD/tree"));
  EXPECT_TRUE(fs::is_directory(Root("SD/tree/deeper")));

  ASSERT_TRUE(client.FTPMkdir("/SD/made"));
  EXPECT_TRUE(fs::is_directory(Root("SD/made")));
  EXPECT_EQ(Names(*client.FTPList("/SD")), "made/ moved.prg:3145745 tree/ ");

  ASSERT_TRUE(client.FTPDelete("/SD/moved.prg"));
  ASSERT_TRUE(client.FTPDeleteDir("/SD/made"));
  // Removing deeper leaves tree empty, which the listing below gives as "".
  ASSERT_TRUE(client.FTPDeleteDir("/SD/tree/deeper"));
  EXPECT_EQ(Names(*client.FTPList("/SD")), "tree/ ");
  EXPECT_EQ(Names(*client.FTPList("/SD/tree")), "");

  // An empty file and an upload that replaces a file.
  std::string empty = scratch_.Write("local/empty", "");
  // As on the device, the target is opened when the first bytes come: an empty upload
  // changes nothing and succeeds, even onto a folder.
  EXPECT_TRUE(client.FTPUpload(empty, "/SD/tree"));
  // The copy goes beside the folder and cannot take its name: it is removed again.
  auto onto_folder = client.FTPUpload(local, "/SD/tree");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error(),
            "FTP upload failed: the new copy could not take the name /SD/tree: 450 Already "
            "exists.");
  // The failed upload leaves neither a stray copy beside the folder nor a changed folder.
  EXPECT_EQ(Names(*client.FTPList("/SD")), "tree/ ");
  EXPECT_TRUE(fs::is_directory(Root("SD/tree")));
  ASSERT_TRUE(client.FTPUpload(empty, "/SD/tree/x"));
  // Whatever the empty upload left at x, this upload must leave x holding the full content.
  ASSERT_TRUE(client.FTPUpload(local, "/SD/tree/x"));
  EXPECT_EQ(ReadText(Root("SD/tree/x")), content);
}

// Each call runs while the vector is built, in order, and only its Status is kept; the loop then
// compares the reply texts.
TEST_F(FTPServerTest, RefusedOperationsCarryTheServerReply) {
  scratch_.Write("root/USB0/full/file", "x");
  scratch_.Write("root/USB0/a.prg", "a");
  scratch_.Write("root/USB0/b.prg", "b");
  StartServer();
  api::Client client = Client();
  struct Case {
    std::string name;
    Status got;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"list missing", client.FTPList("/USB0/none").transform([](auto&&) {}),
            "failed to list directory: 451 Requested action aborted: local error in "
            "processing."},
           {"download missing", client.FTPDownload("/USB0/none", scratch_.Sub("none")),
            "FTP download failed: 550 No such file or folder."},
           {"download a folder", client.FTPDownload("/USB0/full", scratch_.Sub("none")),
            "FTP download failed: 550 Not a file."},
           {"mkdir exists", client.FTPMkdir("/usb0/FULL"),
            "failed to create directory: 553 Already exists."},
           {"mkdir no parent", client.FTPMkdir("/USB0/x/y"),
            "failed to create directory: 553 No such folder."},
           {"rmdir not empty", client.FTPDeleteDir("/USB0/full"),
            "failed to delete directory: 550 Folder not empty."},
           {"rmdir a file", client.FTPDeleteDir("/USB0/a.prg"),
            "failed to delete directory: 550 No such folder."},
           {"rmdir root", client.FTPDeleteDir("/"),
            "failed to delete directory: 550 Permission denied."},
           {"delete a folder", client.FTPDelete("/USB0/full"),
            "failed to delete file: 550 Is a folder."},
           {"delete missing", client.FTPDelete("/USB0/none"),
            "failed to delete file: 550 No such file."},
           {"rename missing", client.FTPRename("/USB0/none", "/USB0/c.prg"),
            "failed to rename: 450 No such file or folder."},
           {"rename onto a file", client.FTPRename("/USB0/a.prg", "/USB0/B.PRG"),
            "failed to rename: 450 Already exists."},
           {"rename the root", client.FTPRename("/", "/USB0/root"),
            "failed to rename: 450 Permission denied."},
           {"rename into itself", client.FTPRename("/USB0/full", "/USB0/full/inner"),
            "failed to rename: 450 A folder cannot move into itself."},
       }) {
    // A call that succeeded gives "", so it fails against a non-empty want and is reported under
    // its case name.
    EXPECT_EQ(c.got ? "" : c.got.error(), c.want) << c.name;
  }
  // Neither failed download may leave a local file behind.
  EXPECT_FALSE(fs::exists(scratch_.Sub("none")));
  // The rename onto B.PRG was refused because it matched b.prg regardless of case, and b.prg keeps
  // its content.
  EXPECT_EQ(ReadText(Root("USB0/b.prg")), "b");
  // A file path given to a listing lists that one file.
  EXPECT_EQ(Names(*client.FTPList("/USB0/a.prg")), "a.prg:1 ") << "a file lists itself";

  // A rename that changes only the case of a name.
  ASSERT_TRUE(client.FTPRename("/USB0/a.prg", "/usb0/A.PRG"));
  EXPECT_EQ(Names(*client.FTPList("/USB0")), "A.PRG:1 b.prg:1 full/ ");
}

TEST_F(FTPServerTest, NothingAboveTheRootIsReached) {
  scratch_.Write("outside/secret.txt", "secret");
  scratch_.Write("root/USB0/a.prg", "a");
  fs::create_directories(Root("SD"));
  // The link steps run only where the platform can create symlinks.
  if (platform::testing::kSymlinks) {
    fs::create_directory_symlink(scratch_.Sub("outside"), Root("SD/out"));
  }
  StartServer();
  api::Client client = Client();
  std::string local = scratch_.Write("local/x", "x");

  // ".." above "/" stays at "/": these land inside the root.
  ASSERT_TRUE(client.FTPUpload(local, "/../../escape.txt"));
  EXPECT_EQ(ReadText(Root("escape.txt")), "x");
  // A relative path from the starting folder "/": the ".." steps stop at the root, and outside/ is
  // created inside it.
  ASSERT_TRUE(client.FTPUpload(local, "../../outside/secret.txt"));
  EXPECT_EQ(ReadText(Root("outside/secret.txt")), "x");
  ASSERT_TRUE(client.FTPRename("/USB0/a.prg", "/USB0/../../../a.prg"));
  EXPECT_EQ(ReadText(Root("a.prg")), "a");

  if (platform::testing::kSymlinks) {
    // The link leads out: nothing through it.
    const std::string out = "550 Path leads outside the storage.";
    // A listing through the link reaches the client as 451, not the 550 that the other operations
    // carry.
    EXPECT_EQ(client.FTPList("/SD/out").error(),
              "failed to list directory: 451 Requested action aborted: local error in "
              "processing.");
    EXPECT_EQ(client.FTPDownload("/SD/out/secret.txt", scratch_.Sub("got")).error(),
              "FTP download failed: " + out);
    EXPECT_FALSE(client.FTPUpload(local, "/SD/out/new.txt"));
    EXPECT_FALSE(client.FTPRename("/a.prg", "/SD/out/a.prg"));
    EXPECT_FALSE(client.FTPRename("/SD/out/secret.txt", "/stolen.txt"));
    EXPECT_FALSE(client.FTPDelete("/SD/out/secret.txt"));
    EXPECT_FALSE(client.FTPMkdir("/SD/out/dir"));
    // The link is hidden from listings, so SD looks empty.
    EXPECT_EQ(Names(*client.FTPList("/SD")), "");  // the link is not even shown
  }

  // Checked in the scratch folder above the root: nothing outside was read, changed or created by
  // any step above.
  EXPECT_EQ(ReadText(scratch_.Sub("outside/secret.txt")), "secret");
  EXPECT_FALSE(fs::exists(scratch_.Sub("outside/new.txt")));
  EXPECT_FALSE(fs::exists(scratch_.Sub("outside/a.prg")));
  EXPECT_FALSE(fs::exists(scratch_.Sub("outside/dir")));
  EXPECT_FALSE(fs::exists(scratch_.Sub("escape.txt")));
  EXPECT_FALSE(fs::exists(scratch_.Sub("a.prg")));
  EXPECT_FALSE(fs::exists(scratch_.Sub("got")));
}

TEST_F(FTPServerTest, NetworkPasswordMustMatch) {
  FTPServer::Options options;
  options.password = "secret";
  StartServer(options);
  EXPECT_TRUE(Client("secret").FTPList("/"));
  Result<std::vector<api::FileEntry>> anonymous = Client().FTPList("/");
  ASSERT_FALSE(anonymous);
  EXPECT_EQ(anonymous.error(), "FTP login failed: 530 Login incorrect.");

  RawFTP raw(port_);
  raw.Read();
  EXPECT_EQ(raw.Command("USER anyone"), "331 User name okay, need password.");
  EXPECT_EQ(raw.Command("PASS wrong"), "530 Login incorrect.");
  // A wrong PASS leaves the session logged out, so other commands get 530.
  EXPECT_EQ(raw.Command("CWD /USB0"), "530 Not logged in.");
  // A later PASS in the same session succeeds without a new USER.
  EXPECT_EQ(raw.Command("PASS secret"), "230 User logged in, proceed.");
  RawFTP without_user(port_);
  without_user.Read();
  // A second session logs in with PASS alone, while the first is still connected.
  EXPECT_EQ(without_user.Command("PASS secret"), "230 User logged in, proceed.");
  // The first session stays logged in after the second one's login.
  EXPECT_EQ(raw.Command("CWD /USB0"), "250 Folder changed to /USB0.");
}

TEST_F(FTPServerTest, AnyUserAndPasswordWithoutANetworkPassword) {
  StartServer();
  EXPECT_TRUE(Client("whatever").FTPList("/"));
  RawFTP raw(port_);
  raw.Read();
  // Without a network password, PASS before any USER is accepted.
  EXPECT_EQ(raw.Command("PASS early"), "230 User logged in, proceed.");  // USER is optional
  EXPECT_EQ(raw.Command("USER someone"), "331 User name okay, need password.");
  // An empty argument is accepted too, because no password is set.
  EXPECT_EQ(raw.Command("PASS "), "230 User logged in, proceed.");
}

}  // namespace
}  // namespace kelvo::sim::testing
