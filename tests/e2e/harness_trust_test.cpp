// The harness's rows on what a user trusts kelvo with: a settings backup on standard output
// that is the same backup as the file's, links in a download's destination that are never
// written through, and a default device's password that stays with its own host.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness_session.h"
#include "tests/support/harness.h"
#include "tests/support/run.h"

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

// --- A settings backup through each way out --------------------------------------------

struct ExportRow {
  const char* name;
  std::vector<std::string> args;
  Way way;
};
void PrintTo(const ExportRow& row, std::ostream* os) { *os << row.name; }


const ExportRow kExportRows[] = {
    {"Redirected", {"settings", "export"}, Way::kFile},
    {"Piped", {"settings", "export"}, Way::kPipe},
    {"DashRedirected", {"settings", "export", "-"}, Way::kFile},
    {"DashPiped", {"settings", "export", "-"}, Way::kPipe},
    {"DashWithSecrets", {"settings", "export", "--include-secrets", "-"}, Way::kPipe},
};

class HarnessExportTest : public ::testing::TestWithParam<ExportRow> {};

TEST_P(HarnessExportTest, SameBackupAsTheFile) {
  const ExportRow& row = GetParam();
  HarnessSession session;
  std::vector<std::string> to_file = row.args;
  if (to_file.back() == "-") to_file.pop_back();
  to_file.push_back("file.toml");
  RunResult file_run = session.Run(to_file, Way::kPipe);
  ASSERT_EQ(file_run.status, 0) << file_run;
  const std::string from_file = session.sandbox.work().ReadFile("file.toml");
  ASSERT_GT(std::count(from_file.begin(), from_file.end(), '\n'), 20) << from_file;

  RunResult run = session.Run(row.args, row.way);
  ASSERT_EQ(run.status, 0) << run;
  // Taken a second or more apart (a sanitizer build is slow), the two differ in their date.
  EXPECT_TRUE(WithoutDate(run.out) == WithoutDate(from_file))
      << "standard output differs from the file: "
      << std::count(run.out.begin(), run.out.end(), '\n')
      << " lines against " << std::count(from_file.begin(), from_file.end(), '\n')
      << "; it starts with\n" << run.out.substr(0, 200);
  EXPECT_EQ(run.err, "");
  // Nothing named "-" (or anything else) is left beside the file export.
  EXPECT_EQ(Tree(session.sandbox.work().path()).size(), 1u);

  session.sandbox.work().WriteFile("out.toml", run.out);
  RunResult diff = session.Run({"settings", "diff", "out.toml"}, Way::kPipe);
  EXPECT_EQ(diff.status, 0) << diff;
}

INSTANTIATE_TEST_SUITE_P(Backups, HarnessExportTest, ::testing::ValuesIn(kExportRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Links in a download's destination ---------------------------------------------------

struct LinkRow {
  const char* name;
  std::vector<std::string> args;
  bool file_link;    // got/x.bin links to outside/file.txt
  bool folder_link;  // got/sub links to outside/dir
};
void PrintTo(const LinkRow& row, std::ostream* os) { *os << row.name; }


const LinkRow kLinkRows[] = {
    {"TreeOverFileLink", {"fs", "download", "-r", "/USB0/dir", "got"}, true, false},
    {"TreeIntoFolderLink", {"fs", "download", "-r", "/USB0/dir", "got"}, false, true},
    {"FileIntoFolderOverLink", {"fs", "download", "/USB0/dir/x.bin", "got"}, true, false},
};

class HarnessLinksTest : public ::testing::TestWithParam<LinkRow> {};

TEST_P(HarnessLinksTest, NeverWrittenThrough) {
  const LinkRow& row = GetParam();
  HarnessSession session;
  session.PutDeviceFile("USB0/dir/x.bin", Pattern(500));
  session.PutDeviceFile("USB0/dir/sub/y.bin", Pattern(600, 1));
  const TempDir& work = session.sandbox.work();
  work.WriteFile("outside/file.txt", "keep me\n");
  fs::create_directories(work.Join("outside/dir"));
  fs::create_directories(work.Join("got"));
  if (row.file_link) fs::create_symlink("../outside/file.txt", work.Join("got/x.bin"));
  if (row.folder_link) fs::create_directory_symlink("../outside/dir", work.Join("got/sub"));

  RunResult run = session.Run(row.args, Way::kPipe);
  EXPECT_EQ(run.status, 1) << run;
  const std::string link = row.file_link ? "got/x.bin" : "got/sub";
  EXPECT_NE(run.err.find(link), std::string::npos) << "the link is not named\n" << run;
  EXPECT_EQ(work.ReadFile("outside/file.txt"), "keep me\n");
  EXPECT_TRUE(fs::is_empty(work.Join("outside/dir")));
  EXPECT_TRUE(fs::is_symlink(work.Join(link)));
  EXPECT_EQ(Tree(work.path(), {"got"}).size(), 1u) << "a file was made beside the destination";
  ExpectClean(run.err, Way::kPipe, "standard error");
}

INSTANTIATE_TEST_SUITE_P(Destinations, HarnessLinksTest, ::testing::ValuesIn(kLinkRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A default device's password and another host ----------------------------------------

// The configured device has a password; OTHER (on another loopback address) has the same
// one, so a run that sends it there would be let in. Pointed elsewhere by a flag, kelvo must
// send no password: OTHER refuses, and the hint asks for one rather than blaming it.
class HarnessPasswordTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HarnessPasswordTest, StaysWithItsHost) {
  HarnessSession home({"--password", "secret1"});
  HarnessSession other({"--password", "secret1", "--listen", "127.0.0.2"});
  const std::string config = "default_device = \"home\"\n\n[devices.home]\nhost = \"127.0.0.1\"\n"
                             "port = " + std::to_string(home.sim->http_port()) +
                             "\nftp_port = " + std::to_string(home.sim->ftp_port()) +
                             "\npassword = \"secret1\"\n";
  home.sandbox.home().WriteFile(kConfigPath, config);
  // The configured device itself takes it.
  RunResult own = home.sandbox.Run(GetParam());
  ASSERT_EQ(own.status, 0) << own;

  std::vector<std::string> args = {"--host", "127.0.0.2", "--port",
                                   std::to_string(other.sim->http_port())};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  RunResult run = home.sandbox.Run(
      args, {.env = {{"KELVO_FTP_PORT", std::to_string(other.sim->ftp_port())}}});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_NE(run.err.find("password"), std::string::npos) << run;
  EXPECT_EQ(run.err.find("refused the network password"), std::string::npos) << run;
  EXPECT_EQ(run.err.find("secret1"), std::string::npos) << run;
}

INSTANTIATE_TEST_SUITE_P(Hosts, HarnessPasswordTest,
                         ::testing::Values(std::vector<std::string>{"info"},
                                           std::vector<std::string>{"fs", "ls", "/"}),
                         [](const auto& info) { return info.index == 0 ? "Rest" : "Ftp"; });

}  // namespace
}  // namespace kelvo::testing
