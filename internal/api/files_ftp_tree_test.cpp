// Folder jobs: the planning of an upload as a pure function, and the jobs against the
// scripted FTP server (one session, the order of commands, failures midway, read-backs
// that find a changed byte, device listings with names that reach out of the folder).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/api/client.h"
#include "internal/api/files_ftp_tree.h"
#include "internal/api/files_ftp_tree_internal.h"
#include "internal/platform/scratch_for_test.h"
#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/support/temporary_names.h"

namespace kelvo::api {
namespace {

using kelvo::testing::FakeFTPServer;
using kelvo::testing::MaskTemporaryNames;
using platform::WalkEntry;
using platform::testing::ReadText;
using platform::testing::ScratchDir;
using Strings = std::vector<std::string>;

// The client's FTP port is set to the fake server's port, so every FTP session a tree job opens
// reaches the scripted server.
Client TreeClientFor(const FakeFTPServer& server) {
  Client client = NewClient(server.host(), 80, false);
  client.FTPPort = server.port();
  return client;
}

// What the server was asked to do, without log-ins and data-connection set-up.
Strings TreeOperations(const FakeFTPServer& server) {
  // These are log-in and data-connection verbs. A logged line is dropped when its text up to the
  // first space is one of them.
  static const Strings kSetUp = {"USER", "PASS", "FEAT", "TYPE", "OPTS", "EPSV", "PASV"};
  Strings operations;
  for (const std::string& line : server.Commands()) {
    // A line without a space, such as "QUIT", yields npos from find, and substr then takes the
    // whole line. That is why QUIT stays in the operations the tests expect.
    if (std::find(kSetUp.begin(), kSetUp.end(), line.substr(0, line.find(' '))) == kSetUp.end()) {
      operations.push_back(line);
    }
  }
  return operations;
}

// Keeps only the relative paths, in outcome order, so outcome lists compare as plain strings.
Strings Relatives(const std::vector<TreeFile>& files) {
  Strings names;
  for (const TreeFile& file : files) names.push_back(file.relative);
  return names;
}

// Every call, in order, as one line each.
class RecordingObserver : public TransferObserver {
 public:
  // An unknown total is written as 0.
  void JobStarted(int file_count, std::optional<std::uint64_t> total_bytes) override {
    calls.push_back(fmt::format("job {} {}", file_count, total_bytes.value_or(0)));
  }
  // An unknown size is written as "?".
  void FileStarted(std::string_view name, std::optional<std::uint64_t> size) override {
    calls.push_back(fmt::format("start {} {}", name, size ? std::to_string(*size) : "?"));
  }
  // Progress is not recorded as a line, so calls do not depend on how many progress reports a
  // transfer makes. FileFinished writes the last count, e.g. "end 4" after a.prg.
  void Moved(std::uint64_t bytes_so_far) override { last_moved = bytes_so_far; }
  void FileFinished() override { calls.push_back(fmt::format("end {}", last_moved)); }

  Strings calls;
  // The count given by the latest Moved call, which the next FileFinished writes.
  std::uint64_t last_moved = 0;
};

// Each test gets a fresh fake server, scratch folder and observer.
class TreeJobTest : public ::testing::Test {
 protected:
  // A local tree: a.prg, empty/, sub/b.prg, sub/c.prg.
  TreePlan LocalTree(const std::string& remote_root) {
    // The three files hold 4 + 6 + 2 = 12 bytes, which the tests assert as totals.
    scratch_.Write("t/a.prg", "AAAA");
    scratch_.Write("t/sub/b.prg", "BBBBBB");
    scratch_.Write("t/sub/c.prg", "CC");
    // The empty folder holds no file, so it has to be made on its own for the tree to include it.
    std::filesystem::create_directories(platform::ToFsPath(scratch_.Sub("t/empty")));
    // The plan is built from this walk result rather than from the disk, so files written after
    // planning show what the upload itself reads.
    Result<std::vector<WalkEntry>> walked = platform::WalkFolder(scratch_.Sub("t"));
    EXPECT_TRUE(walked) << walked.error();
    return PlanUpload(scratch_.Sub("t"), remote_root, *walked);
  }

  FakeFTPServer server_;
  ScratchDir scratch_;
  RecordingObserver observer_;
};

TEST_F(TreeJobTest, UploadMakesTheFoldersThenStoresEachFileOverOneSession) {
  const TreePlan plan = LocalTree("/USB0/t");
  const TreeOutcome outcome = UploadTree(TreeClientFor(server_), plan, {.observer = &observer_});
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(Relatives(outcome.copied), (Strings{"a.prg", "sub/b.prg", "sub/c.prg"}));
  EXPECT_EQ(outcome.bytes, 12u);
  // Four MKD commands go out, but the count is 3: t, empty and sub. The parent /USB0 is made too
  // but is not counted.
  EXPECT_EQ(outcome.folders, 3u);
  EXPECT_EQ(server_.Connections(), 1);
  Strings expected = {"MKD /USB0", "MKD /USB0/t", "MKD /USB0/t/empty", "MKD /USB0/t/sub"};
  for (const char* file : {"/USB0/t/a.prg", "/USB0/t/sub/b.prg", "/USB0/t/sub/c.prg"}) {
    const std::string path = file;
    // After MaskTemporaryNames, a temporary name is the file's folder, a dot, its name and ".~".
    // For example, /USB0/t/sub/b.prg gives /USB0/t/sub/.b.prg.~.
    const std::string temp = fmt::format("{}.{}.~", path.substr(0, path.rfind('/') + 1),
                                         path.substr(path.rfind('/') + 1));
    // Each file is stored under its temporary name, its size is checked, and only then is it
    // renamed to its final name.
    for (const std::string& line :
         {"STOR " + temp, "SIZE " + temp, "RNFR " + temp, "RNTO " + path}) {
      expected.push_back(line);
    }
  }
  // A single QUIT at the end, together with one connection, shows that every file went over the
  // same session.
  expected.push_back("QUIT");
  EXPECT_EQ(MaskTemporaryNames(TreeOperations(server_)), expected);
  EXPECT_EQ(server_.File("/USB0/t/sub/b.prg"), "BBBBBB");
  EXPECT_TRUE(server_.HasDir("/USB0/t/empty"));
  EXPECT_EQ(observer_.calls, (Strings{"job 3 12", "start a.prg 4", "end 4", "start sub/b.prg 6",
                                      "end 6", "start sub/c.prg 2", "end 2"}));
}

TEST_F(TreeJobTest, UploadStopsAtTheFirstFailureAndSaysWhatWasNotCopied) {
  const TreePlan plan = LocalTree("/t");
  // The folder makes the RNTO for b.prg fail with 550, after a.prg has already been copied.
  server_.AddDir("/t/sub/b.prg");  // a folder where a file should go: it takes no file's name
  const TreeOutcome outcome = UploadTree(TreeClientFor(server_), plan, {.observer = &observer_});
  EXPECT_EQ(outcome.error,
            "FTP upload of /t/sub/b.prg failed: the new copy could not take the name "
            "/t/sub/b.prg: 550 Rename failed.");
  EXPECT_EQ(Relatives(outcome.copied), Strings{"a.prg"});
  EXPECT_EQ(Relatives(outcome.not_copied), (Strings{"sub/b.prg", "sub/c.prg"}));
  // Only a.prg's 4 bytes count; the failed b.prg adds nothing.
  EXPECT_EQ(outcome.bytes, 4u);
  EXPECT_EQ(server_.File("/t/sub/c.prg"), std::nullopt);
  // The five calls are the job line, a.prg's start and end, b.prg's start, and an end for b.prg
  // even though it failed.
  ASSERT_EQ(observer_.calls.size(), 5u);
  EXPECT_EQ(observer_.calls[3], "start sub/b.prg 6");
  // Only the prefix is checked, because the byte count reported at the failure is not part of this
  // test.
  EXPECT_TRUE(observer_.calls[4].starts_with("end ")) << observer_.calls[4];
}

TEST_F(TreeJobTest, RefusedNamesSendNothing) {
  TreePlan plan = LocalTree("/t");
  // A single refused name fails the whole job before any connection is made, and all three files
  // are listed as not copied.
  plan.refused.push_back("x:y: the name holds ':'");
  const TreeOutcome outcome = UploadTree(TreeClientFor(server_), plan, {});
  EXPECT_EQ(outcome.error, "the device cannot store some of the names");
  EXPECT_EQ(outcome.not_copied.size(), 3u);
  EXPECT_EQ(server_.Connections(), 0);
}

TEST_F(TreeJobTest, VerifyReadsEachFileBackAndStopsAtAChangedByte) {
  const TreePlan plan = LocalTree("/t");
  // The server changes the stored b.prg at offset 3, which the expected error reports.
  server_.CorruptStores("b.prg", 3);
  server_.AddFile("/t/sub/b.prg", "the old b");
  const TreeOutcome outcome = UploadTree(TreeClientFor(server_), plan, {.verify = true});
  EXPECT_EQ(outcome.error,
            fmt::format("verify failed: the copy stored for /t/sub/b.prg differs from {} at "
                        "offset 3; /t/sub/b.prg was left as it was",
                        scratch_.Sub("t/sub/b.prg")));
  EXPECT_EQ(Relatives(outcome.copied), Strings{"a.prg"});
  EXPECT_EQ(Relatives(outcome.not_copied), (Strings{"sub/b.prg", "sub/c.prg"}));
  // The bad temporary copy is deleted instead of renamed, so the older file keeps its content.
  EXPECT_EQ(server_.File("/t/sub/b.prg"), "the old b");
  const Strings operations = MaskTemporaryNames(TreeOperations(server_));
  // These are the ten operations before the final QUIT. With verify set, a RETR of the temporary
  // name comes between SIZE and the rename or delete.
  EXPECT_EQ(Strings(operations.end() - 10, operations.end() - 1),
            (Strings{"STOR /t/.a.prg.~", "SIZE /t/.a.prg.~", "RETR /t/.a.prg.~", "RNFR /t/.a.prg.~",
                     "RNTO /t/a.prg", "STOR /t/sub/.b.prg.~", "SIZE /t/sub/.b.prg.~",
                     "RETR /t/sub/.b.prg.~", "DELE /t/sub/.b.prg.~"}));
}

TEST_F(TreeJobTest, ReportsTheBytesSentNotThoseFoundWhenPlanned) {
  const TreePlan plan = LocalTree("/t");
  // The file grows from 4 to 9 bytes, so the totals must come from what was actually read at
  // upload time.
  scratch_.Write("t/a.prg", "AAAA grew");  // after the plan, before the upload
  const TreeOutcome outcome = UploadTree(TreeClientFor(server_), plan, {.verify = true});
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.bytes, 9u + 6u + 2u);
  ASSERT_EQ(outcome.copied.size(), 3u);
  EXPECT_EQ(outcome.copied[0].size, 9u);
  EXPECT_EQ(server_.File("/t/a.prg"), "AAAA grew");
}

TEST(VerifyUploadTest, ComparesWithTheLocalFile) {
  struct Case {
    std::string name;
    std::optional<std::string> remote;  // none: missing on the server
    std::string error;                  // "" when equal; {} stands for the local path
  };
  // A change at offset 299999 is a change in the file's last byte.
  const std::string local_content(300000, 'k');
  std::string late = local_content;
  late[299999] = 'X';
  const std::vector<Case> cases = {
      {"Equal", local_content, ""},
      {"FirstByte", "X" + local_content.substr(1),
       "verify failed: /f differs from {} at offset 0; the bad copy is left in place at /f"},
      {"LastByte", late,
       "verify failed: /f differs from {} at offset 299999; the bad copy is left in place at /f"},
      {"CopyShorter", local_content.substr(0, 1000),
       "verify failed: /f differs from {} at offset 1000 (the copy ends there, the local file is "
       "longer); the bad copy is left in place at /f"},
      {"CopyLonger", local_content + "!",
       "verify failed: /f differs from {} at offset 300000 (the local file ends there, the copy "
       "is longer); the bad copy is left in place at /f"},
      {"Missing", std::nullopt, "verify failed: reading /f back failed: 550 "},
  };
  // All cases share this one local file.
  ScratchDir scratch;
  const std::string local = scratch.Write("f", local_content);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh server, so a file added for one case cannot leak into the next.
    FakeFTPServer server;
    if (c.remote) server.AddFile("/f", *c.remote);
    Status same = VerifyUpload(TreeClientFor(server), local, "/f");
    // A verify that finds the copy equal gives an empty error.
    const std::string error = same ? "" : same.error();
    if (c.name == "Missing") {
      // Only the start is compared, because the text after "550 " is the server's own reply.
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    } else {
      // fmt::runtime is needed because the format string is chosen at run time. The {} in it
      // becomes the local path.
      EXPECT_EQ(error, fmt::format(fmt::runtime(c.error), local));
    }
  }
}

class TreeDownloadTest : public TreeJobTest {
 protected:
  // The tree holds 3 files of 12 bytes in four folders: g, empty, sub and sub/deep.
  void SetUp() override {
    server_.AddFile("/SD/g/a.prg", "AAAA");
    server_.AddDir("/SD/g/empty");
    server_.AddFile("/SD/g/sub/b.prg", "BBBBBB");
    server_.AddFile("/SD/g/sub/deep/c.prg", "CC");
  }
  // The destination is not created beforehand, so tests can check that a refused job left it
  // absent.
  std::string out() const { return scratch_.Sub("out"); }
  // DownloadTree writes the names it refuses into this plan.
  TreePlan plan_;
};

TEST_F(TreeDownloadTest, ListsTheWholeTreeThenRetrievesEachFileOverOneSession) {
  const TreeOutcome outcome =
      DownloadTree(TreeClientFor(server_), "/SD/g", out(), {.observer = &observer_}, plan_);
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(Relatives(outcome.copied), (Strings{"a.prg", "sub/b.prg", "sub/deep/c.prg"}));
  EXPECT_EQ(outcome.folders, 4u);
  EXPECT_EQ(outcome.bytes, 12u);
  EXPECT_EQ(server_.Connections(), 1);
  EXPECT_EQ(
      TreeOperations(server_),
      (Strings{"MLSD /SD/g", "MLSD /SD/g/empty", "MLSD /SD/g/sub", "MLSD /SD/g/sub/deep",
               "RETR /SD/g/a.prg", "RETR /SD/g/sub/b.prg", "RETR /SD/g/sub/deep/c.prg", "QUIT"}));
  EXPECT_EQ(ReadText(scratch_.Sub("out/sub/deep/c.prg")), "CC");
  EXPECT_TRUE(std::filesystem::is_directory(platform::ToFsPath(scratch_.Sub("out/empty"))));
  EXPECT_EQ(observer_.calls, (Strings{"job 3 12", "start a.prg 4", "end 4", "start sub/b.prg 6",
                                      "end 6", "start sub/deep/c.prg 2", "end 2"}));
}

TEST_F(TreeDownloadTest, AFailedFileLeavesTheOldLocalFileAndStopsTheJob) {
  scratch_.Write("out/a.prg", "old");
  // The first RETR, which is for a.prg, ends with a closing 426 reply.
  server_.ScriptClosingReply("RETR", "426 Connection closed; transfer aborted.");
  const TreeOutcome outcome = DownloadTree(TreeClientFor(server_), "/SD/g", out(), {}, plan_);
  EXPECT_EQ(outcome.error,
            "FTP download of /SD/g/a.prg failed: 426 Connection closed; transfer aborted.");
  EXPECT_EQ(outcome.copied.size(), 0u);
  EXPECT_EQ(outcome.not_copied.size(), 3u);
  EXPECT_EQ(ReadText(scratch_.Sub("out/a.prg")), "old");
  // No temporary file stays behind, and nothing after the failure was fetched.
  Strings names;
  for (const auto& entry : std::filesystem::directory_iterator(platform::ToFsPath(out()))) {
    names.push_back(platform::FromFsPath(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  // The folders empty and sub already exist, so folders are made before the first file. No
  // temporary name is left next to a.prg.
  EXPECT_EQ(names, (Strings{"a.prg", "empty", "sub"}));
  EXPECT_FALSE(std::filesystem::exists(platform::ToFsPath(scratch_.Sub("out/sub/b.prg"))));
}

TEST_F(TreeDownloadTest, NamesThatLeaveTheFolderStopTheJobBeforeAnythingIsWritten) {
  server_.SetRawListing("/SD/g/sub",
                        {"type=file;size=2;modify=20240101000000; ../../../escape.prg"});
  const TreeOutcome outcome = DownloadTree(TreeClientFor(server_), "/SD/g", out(), {}, plan_);
  EXPECT_EQ(outcome.error, "the device lists names that cannot be local file names");
  // The refused entry is given with its folder prefix, "sub/".
  EXPECT_EQ(plan_.refused, Strings{"sub/../../../escape.prg: not a single file name"});
  // The refusal happens before the destination folder is even created.
  EXPECT_FALSE(std::filesystem::exists(platform::ToFsPath(out())));
}

TEST_F(TreeDownloadTest, LinksInTheDestinationAreRefusedAndNothingIsWrittenThroughThem) {
  struct Case {
    const char* name;
    const char* link;    // below out/
    const char* target;  // below the scratch folder; "" for the outside folder itself
    const char* refused;
  };
  const Case cases[] = {
      {"FileOutside", "a.prg", "outside/victim.txt", "a.prg: {out}/a.prg is a symbolic link"},
      {"FolderOutside", "sub", "outside", "sub: {out}/sub is a symbolic link"},
      {"Dangling", "sub/b.prg", "outside/missing.prg",
       "sub/b.prg: {out}/sub/b.prg is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string victim = scratch.Write("outside/victim.txt", "keep me");
    const std::string out = scratch.Sub("out");
    // Making out/sub lets each case put its link at out/a.prg, at out/sub, or inside out/sub.
    std::filesystem::create_directories(platform::ToFsPath(scratch.Sub("out/sub")));
    const std::filesystem::path link =
        platform::ToFsPath(scratch.Sub("out/" + std::string(c.link)));
    // For the FolderOutside case, this removes the empty out/sub made above so the link can take
    // its name. In the other cases nothing stands there yet.
    std::filesystem::remove(link);
    // In the Dangling case the link points at a file that does not exist.
    std::filesystem::create_symlink(platform::ToFsPath(scratch.Sub(c.target)), link);
    // server_ is shared by all cases, so clearing its log lets the RETR check below see only this
    // case's commands.
    server_.ClearCommands();

    // A fresh plan per case keeps refused to this case's single entry.
    TreePlan plan;
    const TreeOutcome outcome = DownloadTree(TreeClientFor(server_), "/SD/g", out, {}, plan);
    EXPECT_EQ(outcome.error,
              "symbolic links stand where the download would write; kelvo does not write "
              "through them, and wrote nothing");
    std::string refused = c.refused;
    // 5 is the length of "{out}".
    refused.replace(refused.find("{out}"), 5, out);
    EXPECT_EQ(plan.refused, Strings{refused});
    for (const std::string& op : TreeOperations(server_)) EXPECT_FALSE(op.starts_with("RETR"));
    EXPECT_EQ(ReadText(victim), "keep me");
    Strings outside;
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::ToFsPath(scratch.Sub("outside")))) {
      outside.push_back(platform::FromFsPath(entry.path().filename()));
    }
    // Nothing was created in the outside folder through a link.
    EXPECT_EQ(outside, Strings{"victim.txt"});
    // Even the empty folder is not made, so the refusal comes before any write.
    EXPECT_FALSE(std::filesystem::exists(platform::ToFsPath(scratch.Sub("out/empty"))));
  }
}

TEST_F(TreeDownloadTest, AFileIsNoFolderToDownloadWhole) {
  // The device lists a file as one entry of its own name.
  server_.SetRawListing("/SD/g/a.prg", {"type=file;size=4;modify=20240101120000; a.prg"});
  const TreeOutcome outcome = DownloadTree(TreeClientFor(server_), "/SD/g/a.prg", out(), {}, plan_);
  EXPECT_EQ(outcome.error, "/SD/g/a.prg is not a folder; leave out -r");
  EXPECT_FALSE(std::filesystem::exists(platform::ToFsPath(out())));
  // A folder holding one file of its own name is still a folder.
  server_.AddFile("/SD/same/same", "S");
  const TreeOutcome folder = DownloadTree(TreeClientFor(server_), "/SD/same", out(), {}, plan_);
  EXPECT_EQ(folder.error, "");
  // The folder's file lands at out/same, directly inside the destination.
  EXPECT_EQ(ReadText(scratch_.Sub("out/same")), "S");
}

TEST_F(TreeDownloadTest, DeleteTreeRemovesFilesThenFoldersDeepestFirst) {
  const RemovalOutcome outcome = DeleteTree(TreeClientFor(server_), "/SD/g");
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.files, 3u);
  EXPECT_EQ(outcome.folders, 4u);
  EXPECT_EQ(server_.Connections(), 1);
  // The first DELE tries the path as a file. Then the whole tree is listed, every file is deleted,
  // and the folders are removed deepest first, ending with /SD/g itself.
  EXPECT_EQ(TreeOperations(server_),
            (Strings{"DELE /SD/g", "MLSD /SD/g", "MLSD /SD/g/empty", "MLSD /SD/g/sub",
                     "MLSD /SD/g/sub/deep", "DELE /SD/g/a.prg", "DELE /SD/g/sub/b.prg",
                     "DELE /SD/g/sub/deep/c.prg", "RMD /SD/g/sub/deep", "RMD /SD/g/sub",
                     "RMD /SD/g/empty", "RMD /SD/g", "QUIT"}));
  EXPECT_FALSE(server_.HasDir("/SD/g"));
  EXPECT_TRUE(server_.HasDir("/SD"));
}

TEST_F(TreeDownloadTest, DeleteTreeOfAFileAndItsFailures) {
  // On a file's path, a single DELE is the whole job.
  RemovalOutcome file = DeleteTree(TreeClientFor(server_), "/SD/g/a.prg");
  EXPECT_EQ(file.error, "");
  EXPECT_EQ(file.files, 1u);
  EXPECT_EQ(server_.File("/SD/g/a.prg"), std::nullopt);

  // Every RMD is refused from here on. With a.prg gone, two files remain.
  server_.ScriptReply("RMD", "550 Permission denied.");
  RemovalOutcome refused = DeleteTree(TreeClientFor(server_), "/SD/g");
  // The first RMD, for the deepest folder, fails after both remaining files are deleted. So files
  // is 2, folders is 0, and folders_found still counts all four folders.
  EXPECT_EQ(refused.error, "failed to delete directory /SD/g/sub/deep: 550 Permission denied.");
  EXPECT_EQ(refused.files, 2u);
  EXPECT_EQ(refused.folders, 0u);
  EXPECT_EQ(refused.folders_found, 4u);
}

}  // namespace
}  // namespace kelvo::api
