// The FTP file operations of the client against the scripted FTP server.

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "internal/api/client.h"
#include "internal/api/files_ftp_internal.h"
#include "internal/platform/scratch_for_test.h"
#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/ftpfake/real_ftp_server.h"
#include "tests/support/temporary_names.h"

namespace kelvo::api {
namespace {

namespace fs = std::filesystem;
using kelvo::testing::FakeFTPServer;
using kelvo::testing::MaskTemporaryNames;
using platform::testing::ScratchDir;
using Strings = std::vector<std::string>;

// With no Password set on the client, these are the commands each session sends before its work;
// TheNetworkPasswordIsTheFTPPassword passes its own login instead.
const Strings kLogin = {"USER anonymous", "PASS guestpass", "FEAT", "TYPE I"};

// The expected command log of one connection: login, the given commands, then QUIT. Concat joins
// the logs of successive connections in the order they were made.
Strings Session(const Strings& commands, const Strings& login = kLogin) {
  Strings all = login;
  all.insert(all.end(), commands.begin(), commands.end());
  all.push_back("QUIT");
  return all;
}

Strings Concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

template <typename R>
std::string ErrorOf(const R& result) {
  // A success yields "", so comparing against an expected message fails and shows both texts.
  return result ? std::string() : result.error();
}

Client ClientFor(const std::string& host, std::uint16_t port) {
  // Only FTPPort is pointed at the fake server; the other connection settings stay as NewClient
  // makes them.
  Client client = NewClient(host, 80, false);
  client.FTPPort = port;
  return client;
}

Client ClientFor(const FakeFTPServer& server) { return ClientFor(server.host(), server.port()); }

std::string ReadLocal(const std::string& path) {
  // Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

Strings FolderNames(const std::string& dir) {
  Strings names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Sorted so that comparisons do not depend on directory iteration order; the tests use this to
  // check that nothing is left beside a file.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SlashPathTest, ParentsAndCleaning) {
  struct Case {
    std::string path;
    std::string parent;
  };
  // A bare name's parent is ".". Doubled slashes, "." and ".." are cleaned before the parent is
  // taken. ".." at the root stays at "/", and a trailing slash is dropped, so "/USB0/games/" has
  // parent "/USB0".
  for (const Case& c : std::vector<Case>{{"game.prg", "."},
                                         {"/game.prg", "/"},
                                         {"/USB0/games/new/game.prg", "/USB0/games/new"},
                                         {"/USB0//games/./x/../game.prg", "/USB0/games"},
                                         {"USB0/game.prg", "USB0"},
                                         {"../up/game.prg", "../up"},
                                         {"/../game.prg", "/"},
                                         {"/USB0/games/", "/USB0/games"}}) {
    EXPECT_EQ(internal::SlashParent(c.path), c.parent) << c.path;
  }
  EXPECT_EQ(internal::CleanSlashPath(""), ".");
  EXPECT_EQ(internal::CleanSlashPath("a/.."), ".");
  EXPECT_EQ(internal::CleanSlashPath("//"), "/");
}

TEST(MkdirAllPathsTest, Table) {
  struct Case {
    std::string dir;
    Strings paths;
  };
  // One path per level, each made absolute, so the relative "USB0//games" starts with "/USB0". The
  // root alone yields nothing to create.
  for (const Case& c : std::vector<Case>{
           {"/USB0/games/new", {"/USB0", "/USB0/games", "/USB0/games/new"}},
           {"USB0//games", {"/USB0", "/USB0/games"}},
           {"/USB0/games/", {"/USB0", "/USB0/games"}},
           {"a/../b", {"/a", "/.", "/b"}},
           {"/", {}},
       }) {
    EXPECT_EQ(internal::MkdirAllPaths(c.dir), c.paths) << c.dir;
  }
}

TEST(FTPUploadTest, CreatesTheDirectoriesAboveAndStoresTheFile) {
  FakeFTPServer server;
  ScratchDir scratch;
  std::string local = scratch.Write("game.prg", "PRG bytes");
  // The fake refuses MKD of an existing folder; the upload still goes on to make the deeper
  // levels.
  server.AddDir("/USB0");  // its MKD is refused, and that is fine
  Result<std::uint64_t> uploaded = ClientFor(server).FTPUpload(local, "/USB0/games/new/game.prg");
  ASSERT_TRUE(uploaded) << uploaded.error();
  EXPECT_EQ(server.File("/USB0/games/new/game.prg"), "PRG bytes");
  // The masked log shows the order an upload takes: folders from the top down, then a store under
  // a hidden name beside the target, a SIZE check of it, and a rename onto the final name.
  EXPECT_EQ(MaskTemporaryNames(server.Commands()),
            Session({"MKD /USB0", "MKD /USB0/games", "MKD /USB0/games/new", "EPSV", "PASV",
                     "STOR /USB0/games/new/.game.prg.~", "SIZE /USB0/games/new/.game.prg.~",
                     "RNFR /USB0/games/new/.game.prg.~", "RNTO /USB0/games/new/game.prg"}));
}

TEST(FTPUploadTest, NoDirectoriesForTopLevelOrRelativeNames) {
  // Neither a bare name nor a root-level name has a folder above it to create, so no MKD appears.
  // The temporary name stays relative when the target is.
  for (std::string remote : {"game.prg", "/game.prg"}) {
    FakeFTPServer server;
    ScratchDir scratch;
    std::string local = scratch.Write("game.prg", "x");
    ASSERT_TRUE(ClientFor(server).FTPUpload(local, remote)) << remote;
    const std::string temp = remote == "game.prg" ? ".game.prg.~" : "/.game.prg.~";
    EXPECT_EQ(
        MaskTemporaryNames(server.Commands()),
        Session({"EPSV", "PASV", "STOR " + temp, "SIZE " + temp, "RNFR " + temp, "RNTO " + remote}))
        << remote;
  }
}

TEST(FTPUploadTest, Failures) {
  ScratchDir scratch;
  std::string local = scratch.Write("game.prg", "0123456789");
  {
    // The local file is opened first: one that cannot be read costs no connection.
    FakeFTPServer server;
    std::string missing = scratch.Sub("missing.prg");
    // The error comes from opening the local file, and the empty command log proves no connection
    // was made.
    EXPECT_EQ(ErrorOf(ClientFor(server).FTPUpload(missing, "/x.prg")),
              "failed to open local file: open " + missing + ": No such file or directory");
    EXPECT_EQ(server.Commands(), std::vector<std::string>{});
  }
  {
    FakeFTPServer server;
    // The failure arrives only as the reply that closes the data transfer, and the error text
    // wraps it in a one-item error list.
    server.ScriptClosingReply("STOR", "451 Failure writing to local file.");
    EXPECT_EQ(ErrorOf(ClientFor(server).FTPUpload(local, "/x.prg")),
              "FTP upload failed: 1 error occurred:\n\t* 451 Failure writing to local file.\n\n");
  }
  {
    FakeFTPServer server;
    // Here STOR is refused at once, before any data is sent.
    server.ScriptReply("STOR", "553 Could not create file.");
    EXPECT_EQ(ErrorOf(ClientFor(server).FTPUpload(local, "/USB0/x.prg")),
              "FTP upload failed: 553 Could not create file.");
    // The directories made before the store stay.
    EXPECT_TRUE(server.HasDir("/USB0"));
  }
}

TEST(FTPListTest, MapsEntriesWithoutFilteringAny) {
  FakeFTPServer server;
  // Raw facts lines: "." and ".." are kept, the slink entry comes back as a plain file with its
  // size, and the line without facts does not appear in the result.
  server.SetRawListing("/SD", {"type=cdir;size=0; .", "type=pdir;size=0; ..",
                               "type=dir;size=4096; games", "type=file;size=174848; disk.d64",
                               "type=OS.unix=slink:/SD/games;size=5; link", "unreadable line"});
  server.AddDir("/SD/empty");
  Client client = ClientFor(server);

  Result<std::vector<FileEntry>> entries = client.FTPList("/SD");
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::tuple<std::string, std::uint64_t, bool, std::string>> got;
  for (const FileEntry& e : *entries) got.emplace_back(e.Name, e.Size, e.IsDir, e.Type);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::uint64_t, bool, std::string>>{
                     {".", 0, true, "dir"},
                     {"..", 0, true, "dir"},
                     {"games", 4096, true, "dir"},
                     {"disk.d64", 174848, false, "file"},
                     {"link", 5, false, "file"}}));

  // An empty folder lists as an empty vector rather than an error; a missing one yields the
  // server's 550 reply.
  Result<std::vector<FileEntry>> empty = client.FTPList("/SD/empty");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(ErrorOf(client.FTPList("/nowhere")),
            "failed to list directory: 550 Failed to open directory.");
}

TEST(FTPDownloadTest, CreatesLocalDirectoriesAndTheFileWithTheUsualMode) {
  FakeFTPServer server;
  server.AddFile("/USB0/games/game.prg", "PRG bytes");
  ScratchDir scratch;
  std::string local = scratch.Sub("out/sub/game.prg");
  Status downloaded = ClientFor(server).FTPDownload("/USB0/games/game.prg", local);
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_EQ(ReadLocal(local), "PRG bytes");
  struct stat st {};
  ASSERT_EQ(::stat(local.c_str(), &st), 0);
  // umask can only be read by setting it, so it is set and then restored. The file must get 0666
  // less the mask, as a newly created file would; with umask 022 that is 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(FolderNames(scratch.Sub("out/sub")), Strings{"game.prg"}) << "no temporary left";
  // A download sends no MKD; the local folders above the file are created on this side.
  EXPECT_EQ(server.Commands(), Session({"EPSV", "PASV", "RETR /USB0/games/game.prg"}));
}

TEST(FTPDownloadTest, ReplacesAnExistingFile) {
  FakeFTPServer server;
  server.AddFile("/new.prg", "new");
  ScratchDir scratch;
  // The old content is longer than the new, so any bytes left over from writing in place would
  // show after "new".
  std::string local = scratch.Write("game.prg", "old content, longer");
  ASSERT_TRUE(ClientFor(server).FTPDownload("/new.prg", local));
  EXPECT_EQ(ReadLocal(local), "new");
}

TEST(FTPDownloadTest, FailuresLeaveLocalFilesAsTheyWere) {
  ScratchDir scratch;
  {
    // A refused retrieve touches nothing locally.
    FakeFTPServer server;
    EXPECT_EQ(ErrorOf(ClientFor(server).FTPDownload("/missing.prg", scratch.Sub("out/a.prg"))),
              "FTP download failed: 550 Failed to open file.");
    // A refused retrieve does not even create the local folders above the target.
    EXPECT_FALSE(fs::exists(scratch.Sub("out")));
  }
  std::string existing = scratch.Write("keep/game.prg", "the user's file");
  // Two failures over a 4 MiB file: the connection dropped after 100000 bytes, or every byte sent
  // followed by a 451 reply. Either way the existing file keeps its content and nothing else is
  // left in its folder.
  for (bool reset_early : {true, false}) {
    FakeFTPServer server;
    server.AddFile("/game.prg", std::string(4 << 20, 'n'));
    if (reset_early) {
      server.DropNextTransfer(100000);
    } else {
      // All bytes arrive, but the server says the transfer failed.
      server.ScriptClosingReply("RETR", "451 Read error on the storage.");
    }
    Status downloaded = ClientFor(server).FTPDownload("/game.prg", existing);
    ASSERT_FALSE(downloaded);
    // Only the scripted reply has a fixed text to compare; the dropped transfer's message is not
    // checked.
    if (!reset_early) {
      EXPECT_EQ(downloaded.error(), "FTP download failed: 451 Read error on the storage.");
    }
    EXPECT_EQ(ReadLocal(existing), "the user's file");
    EXPECT_EQ(FolderNames(scratch.Sub("keep")), Strings{"game.prg"}) << "no temporary left";
  }
}

TEST(FTPDownloadTest, WritesStraightIntoAFifo) {
  FakeFTPServer server;
  std::string content = kelvo::testing::TestPayload(300000);
  server.AddFile("/data.bin", content);
  ScratchDir scratch;
  std::string fifo = scratch.Sub("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader must run on its own
  // thread before the download starts.
  std::thread reader([&] { received = ReadLocal(fifo); });
  Status downloaded = ClientFor(server).FTPDownload("/data.bin", fifo);
  reader.join();
  ASSERT_TRUE(downloaded) << downloaded.error();
  // EXPECT_TRUE instead of EXPECT_EQ, so a mismatch prints a byte count rather than 300000 bytes
  // of payload.
  EXPECT_TRUE(received == content) << received.size() << " bytes";
  // The data went into the pipe itself: it is still a FIFO, and nothing was created beside it.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(FolderNames(scratch.path()), Strings{"pipe"});
}

TEST(FTPDownloadTest, ThroughASymlinkTheLinkStays) {
  FakeFTPServer server;
  server.AddFile("/a.prg", "fresh");
  ScratchDir scratch;
  std::string target = scratch.Write("real.prg", "stale");
  std::string link = scratch.Sub("link.prg");
  fs::create_symlink(target, link);
  ASSERT_TRUE(ClientFor(server).FTPDownload("/a.prg", link));
  // The new content reaches the file the link points at, and the link itself is not replaced by a
  // regular file.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadLocal(target), "fresh");
}

TEST(FTPCommandsTest, EachOpensAndEndsItsOwnConnection) {
  FakeFTPServer server;
  server.AddDir("/SD/full/inner");
  server.AddFile("/SD/old.prg", "x");
  Client client = ClientFor(server);
  EXPECT_TRUE(client.FTPMkdir("/SD/new"));
  EXPECT_TRUE(client.FTPRename("/SD/old.prg", "/SD/new/renamed.prg"));
  EXPECT_TRUE(client.FTPDelete("/SD/new/renamed.prg"));
  EXPECT_TRUE(client.FTPDeleteDir("/SD/new"));
  // Four calls make four connections, each with its own login and QUIT.
  EXPECT_EQ(server.Connections(), 4);
  EXPECT_EQ(server.Commands(),
            Concat(Concat(Session({"MKD /SD/new"}),
                          Session({"RNFR /SD/old.prg", "RNTO /SD/new/renamed.prg"})),
                   Concat(Session({"DELE /SD/new/renamed.prg"}), Session({"RMD /SD/new"}))));
  // The log is cleared so that the checks below see only the failing sessions.
  server.ClearCommands();

  // What `fs rm` of a non-empty directory goes through: DELE refused, then RMD refused.
  EXPECT_EQ(ErrorOf(client.FTPDelete("/SD/full")),
            "failed to delete file: 550 Delete operation failed.");
  EXPECT_EQ(ErrorOf(client.FTPDeleteDir("/SD/full")),
            "failed to delete directory: 550 Remove directory operation failed.");
  EXPECT_EQ(server.Commands(), Concat(Session({"DELE /SD/full"}), Session({"RMD /SD/full"})));

  // MKD is refused both for an existing folder and under a missing parent; FTPMkdir creates only
  // the one level named.
  EXPECT_EQ(ErrorOf(client.FTPMkdir("/SD/full")),
            "failed to create directory: 550 Create directory operation failed.");
  EXPECT_EQ(ErrorOf(client.FTPMkdir("/nowhere/new")),
            "failed to create directory: 550 Create directory operation failed.");
  EXPECT_EQ(ErrorOf(client.FTPRename("/SD/missing", "/SD/x")),
            "failed to rename: 550 RNFR command failed.");
}

TEST(FTPConnectionTest, DialAndLoginFailures) {
  {
    FakeFTPServer::Options options;
    options.greeting = "421 Too many connections.";
    FakeFTPServer server(options);
    Client client = ClientFor(server);
    // An engaged but empty BusyPauses means the 421 greeting is reported on the first try.
    client.BusyPauses.emplace();  // not tried again: that has tests of its own
    EXPECT_EQ(ErrorOf(client.FTPMkdir("/x")), "FTP dial failed: 421 Too many connections.");
  }
  {
    FakeFTPServer::Options options;
    // The server wants "secret" while the client sends its default password. After the 530 reply,
    // QUIT follows at once, with no FEAT or TYPE.
    options.password = "secret";
    FakeFTPServer server(options);
    EXPECT_EQ(ErrorOf(ClientFor(server).FTPMkdir("/x")), "FTP login failed: 530 Login incorrect.");
    // The half-open connection is ended.
    EXPECT_EQ(server.Commands(), (Strings{"USER anonymous", "PASS guestpass", "QUIT"}));
  }
  {
    FakeFTPServer server;
    // When USER itself is refused, the error carries the reply's text without its 530 code.
    server.ScriptReply("USER", "530 Anonymous access denied.");
    EXPECT_EQ(ErrorOf(ClientFor(server).FTPList("/")),
              "FTP login failed: Anonymous access denied.");
  }
  std::uint16_t closed_port;
  {
    FakeFTPServer gone;
    // The server is destroyed at the end of the block, so its port has no listener when it is
    // dialled below.
    closed_port = gone.port();
  }
  EXPECT_EQ(ErrorOf(ClientFor("127.0.0.1", closed_port).FTPList("/")),
            fmt::format("FTP dial failed: dial tcp 127.0.0.1:{}: Connection refused", closed_port));
}

TEST(FTPConnectionTest, TheNetworkPasswordIsTheFTPPassword) {
  FakeFTPServer::Options options;
  options.password = "secret";
  FakeFTPServer server(options);
  Client client = ClientFor(server);
  client.Password = "secret";
  ASSERT_TRUE(client.FTPMkdir("/x"));
  EXPECT_EQ(server.Commands(),
            Session({"MKD /x"}, {"USER anonymous", "PASS secret", "FEAT", "TYPE I"}));
}

TEST(FTPConnectionTest, BracketedIpv6HostReachesTheServer) {
  FakeFTPServer::Options options;
  // The fake listens on the IPv6 loopback with EPSV on, and the client is given the host in
  // brackets.
  options.address = "::1";
  options.epsv = true;
  FakeFTPServer server(options);
  Client client = NewClient("[::1]", 80, false);
  client.FTPPort = server.port();
  server.AddFile("/a.prg", "v6");
  ScratchDir scratch;
  Status downloaded = client.FTPDownload("/a.prg", scratch.Sub("a.prg"));
  ASSERT_TRUE(downloaded) << downloaded.error();
  EXPECT_EQ(ReadLocal(scratch.Sub("a.prg")), "v6");
}

// The command layer refuses such a path before it connects (UnsafeFTPPath); a caller of the
// client that did not gets the FTP connection's own refusal, and nothing of the path is sent.
TEST(FTPConnectionTest, PathsWithLineBreaksOrNulNeverReachTheServer) {
  FakeFTPServer server;
  Client client = ClientFor(server);
  ScratchDir scratch;
  std::string local = scratch.Write("a.prg", "a");
  // The CR LF would turn the rest of the path into a DELE command of its own. The NUL path is
  // built with an explicit length of 4, so the NUL is kept in the string.
  std::string bad = "/a\r\nDELE /b";
  std::string nul("/a\0b", 4);
  const std::string refusal =
      "refusing to send a command that holds a carriage return, line feed or NUL byte";
  const std::vector<std::string> errors = {
      ErrorOf(client.FTPList(bad)),
      ErrorOf(client.FTPUpload(local, bad)),
      ErrorOf(client.FTPDownload(bad, scratch.Sub("b"))),
      ErrorOf(client.FTPMkdir(bad)),
      ErrorOf(client.FTPDelete(bad)),
      ErrorOf(client.FTPDeleteDir(bad)),
      ErrorOf(client.FTPRename("/a", bad)),
      ErrorOf(client.FTPRename(nul, "/b")),
  };
  for (const std::string& error : errors) EXPECT_THAT(error, ::testing::HasSubstr(refusal));
  // What follows a line break would have arrived as a command of its own.
  for (const std::string& command : server.Commands()) {
    EXPECT_FALSE(command.starts_with("DELE")) << command;
    EXPECT_EQ(command.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace kelvo::api
