// Every command that moves or writes something, through each place its output can go: a
// user's terminal, a pipe, a file, --json. Each row checks the exit status, the files left
// in the working folder and on the simulator's drives (the expected ones and nothing else:
// no partial or temporary files), and that what was printed is clean where it went.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/harness_session.h"
#include "tests/support/harness.h"

namespace kelvo::testing {
namespace {

// A file whose content a row does not fix, only that it is there and not empty.
constexpr char kAny[] = "\x01(any content)";

const std::string kSmall = Pattern(3000);
const std::string kOther = Pattern(2000, 7);
const std::string kMemory = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10";
const std::string kProgram = std::string("\x01\x08", 2) + Pattern(200, 3);
// A BASIC listing as `basic list` writes it, and its tokenised PRG: load address $0801, one
// line linked to $080C, 10 PRINT "HI", the line's end and the program's.
const std::string kListing = "10 PRINT \"HI\"\n";
const std::string kTokenised = std::string("\x01\x08\x0c\x08\x0a\x00\x99 \"HI\"\x00\x00\x00", 15);

struct WayRow {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> local_before;
  std::map<std::string, std::string> device_before;
  // The whole working folder and the whole of USB0 and SD afterwards.
  std::map<std::string, std::string> local_after;
  std::map<std::string, std::string> device_after;
  // Runs (through a pipe, each to succeed) that set the scene beyond files.
  std::vector<std::vector<std::string>> before = {};
  std::string stdin_text = {};
  // Set: standard output carries these bytes (a "-" argument) rather than a report.
  const std::string* data = nullptr;
};

const std::vector<WayRow>& Rows() {
  static const std::vector<WayRow> kRows = {
      {"FsUpload", {"fs", "upload", "a.bin", "/USB0/a.bin"}, {{"a.bin", kSmall}}, {},
       {{"a.bin", kSmall}}, {{"USB0/a.bin", kSmall}}},
      {"FsUploadOverAFile", {"fs", "upload", "a.bin", "/USB0/a.bin"}, {{"a.bin", kSmall}},
       {{"USB0/a.bin", kOther}}, {{"a.bin", kSmall}}, {{"USB0/a.bin", kSmall}}},
      {"FsUploadTree", {"fs", "upload", "-r", "tree", "/USB0/tree"},
       {{"tree/x.bin", kSmall}, {"tree/sub/y.bin", kOther}}, {},
       {{"tree/x.bin", kSmall}, {"tree/sub/y.bin", kOther}},
       {{"USB0/tree/x.bin", kSmall}, {"USB0/tree/sub/y.bin", kOther}}},
      {"FsUploadStandardInput", {"fs", "upload", "-", "/USB0/in.bin"}, {}, {}, {},
       {{"USB0/in.bin", kSmall}}, {}, kSmall},
      {"FsDownload", {"fs", "download", "/USB0/d.bin", "got.bin"}, {}, {{"USB0/d.bin", kSmall}},
       {{"got.bin", kSmall}}, {{"USB0/d.bin", kSmall}}},
      {"FsDownloadOverAFile", {"fs", "download", "/USB0/d.bin", "got.bin"},
       {{"got.bin", kOther}}, {{"USB0/d.bin", kSmall}}, {{"got.bin", kSmall}},
       {{"USB0/d.bin", kSmall}}},
      {"FsDownloadTree", {"fs", "download", "-r", "/USB0/dir", "got"}, {},
       {{"USB0/dir/x.bin", kSmall}, {"USB0/dir/sub/y.bin", kOther}},
       {{"got/x.bin", kSmall}, {"got/sub/y.bin", kOther}},
       {{"USB0/dir/x.bin", kSmall}, {"USB0/dir/sub/y.bin", kOther}}},
      {"FsUploadIntoAFolder", {"fs", "upload", "a.bin", "b.bin", "/USB0/dst/"},
       {{"a.bin", kSmall}, {"b.bin", kOther}}, {{"USB0/dst/keep", "k"}},
       {{"a.bin", kSmall}, {"b.bin", kOther}},
       {{"USB0/dst/keep", "k"}, {"USB0/dst/a.bin", kSmall}, {"USB0/dst/b.bin", kOther}}},
      {"FsDownloadSeveral", {"fs", "download", "/USB0/d.bin", "/SD/e.bin", "got"},
       {{"got/keep", "k"}}, {{"USB0/d.bin", kSmall}, {"SD/e.bin", kOther}},
       {{"got/keep", "k"}, {"got/d.bin", kSmall}, {"got/e.bin", kOther}},
       {{"USB0/d.bin", kSmall}, {"SD/e.bin", kOther}}},
      {"FsDownloadToStandardOutput", {"fs", "download", "/USB0/d.bin", "-"}, {},
       {{"USB0/d.bin", kSmall}}, {}, {{"USB0/d.bin", kSmall}}, {}, {}, &kSmall},
      {"FsCp", {"fs", "cp", "/USB0/d.bin", "/SD/copy.bin"}, {}, {{"USB0/d.bin", kSmall}}, {},
       {{"USB0/d.bin", kSmall}, {"SD/copy.bin", kSmall}}},
      {"FsCat", {"fs", "cat", "/USB0/d.bin"}, {}, {{"USB0/d.bin", kSmall}}, {},
       {{"USB0/d.bin", kSmall}}},
      {"FsMv", {"fs", "mv", "/USB0/d.bin", "/USB0/moved.bin"}, {}, {{"USB0/d.bin", kSmall}}, {},
       {{"USB0/moved.bin", kSmall}}},
      {"FsRm", {"fs", "rm", "/USB0/d.bin"}, {}, {{"USB0/d.bin", kSmall}, {"SD/keep", "k"}}, {},
       {{"SD/keep", "k"}}},
      {"SettingsExport", {"settings", "export", "backup.toml"}, {}, {}, {{"backup.toml", kAny}},
       {}},
      {"SettingsImport", {"settings", "import", "backup.toml"}, {}, {}, {{"backup.toml", kAny}},
       {}, {{"settings", "export", "backup.toml"}}},
      {"ReadMemToAFile", {"machine", "read-mem", "0400", "--length", "16", "--output", "m.bin"},
       {}, {}, {{"m.bin", kMemory}}, {},
       {{"machine", "write-mem", "0400", "0102030405060708090a0b0c0d0e0f10"}}},
      {"ReadMemToStandardOutput",
       {"machine", "read-mem", "0400", "--length", "16", "--output", "-"}, {}, {}, {}, {},
       {{"machine", "write-mem", "0400", "0102030405060708090a0b0c0d0e0f10"}}, {}, &kMemory},
      {"WriteMemFile", {"machine", "write-mem-file", "0400", "m.bin"}, {{"m.bin", kMemory}}, {},
       {{"m.bin", kMemory}}, {}},
      {"FilesCreateD64", {"files", "create-d64", "/USB0/new.d64"}, {}, {}, {},
       {{"USB0/new.d64", kAny}}},
      {"DrivesMountUpload", {"drives", "mount-upload", "a", "disk.d64"}, {}, {},
       {{"disk.d64", kAny}}, {{"USB0/blank.d64", kAny}},
       {{"files", "create-d64", "/USB0/blank.d64"},
        {"fs", "download", "/USB0/blank.d64", "disk.d64"}}},
      {"RunnersRunPrgUpload", {"runners", "run-prg-upload", "p.prg"}, {{"p.prg", kProgram}}, {},
       {{"p.prg", kProgram}}, {}},
      {"RunnersLoadPrgUpload", {"runners", "load-prg-upload", "p.prg"}, {{"p.prg", kProgram}},
       {}, {{"p.prg", kProgram}}, {}},
      {"BasicLoad", {"basic", "load", "hello.bas"}, {{"hello.bas", kListing}}, {},
       {{"hello.bas", kListing}}, {}},
      {"BasicLoadStandardInput", {"basic", "load", "-"}, {}, {}, {}, {}, {}, kListing},
      {"BasicListToAFile", {"basic", "list", "out.bas"}, {{"hello.bas", kListing}}, {},
       {{"hello.bas", kListing}, {"out.bas", kListing}}, {}, {{"basic", "load", "hello.bas"}}},
      {"BasicListToStandardOutput", {"basic", "list", "-"}, {{"hello.bas", kListing}}, {},
       {{"hello.bas", kListing}}, {}, {{"basic", "load", "hello.bas"}}, {}, &kListing},
      {"BasicSave", {"basic", "save", "hello.prg"}, {{"hello.bas", kListing}}, {},
       {{"hello.bas", kListing}, {"hello.prg", kTokenised}}, {}, {{"basic", "load", "hello.bas"}}},
  };
  return kRows;
}

struct WayCase {
  const WayRow* row;
  Way way;
};
void PrintTo(const WayCase& c, std::ostream* os) { *os << c.row->name << " " << WayName(c.way); }


std::vector<WayCase> Cases() {
  std::vector<WayCase> cases;
  for (const WayRow& row : Rows()) {
    for (Way way : {Way::kTerminal, Way::kPipe, Way::kFile, Way::kJSON}) {
      // Bytes on standard output go to a pipe or a file; a terminal or JSON would mix them.
      if (row.data != nullptr && (way == Way::kTerminal || way == Way::kJSON)) continue;
      cases.push_back({&row, way});
    }
  }
  return cases;
}

void ExpectFiles(const std::map<std::string, std::string>& seen,
                 const std::map<std::string, std::string>& expected, const char* where) {
  std::map<std::string, std::string> shown = seen;
  for (const auto& [path, content] : expected) {
    auto it = shown.find(path);
    if (content == kAny && it != shown.end() && !it->second.empty()) it->second = kAny;
  }
  // Compared by name first: a stray file is named, not hidden in a wall of bytes.
  std::vector<std::string> seen_names, expected_names;
  for (const auto& entry : shown) seen_names.push_back(entry.first);
  for (const auto& entry : expected) expected_names.push_back(entry.first);
  EXPECT_EQ(seen_names, expected_names) << where;
  for (const auto& [path, content] : expected) {
    auto it = shown.find(path);
    if (it == shown.end()) continue;
    EXPECT_TRUE(it->second == content) << where << ": " << path << " differs (" << it->second.size()
                                       << " bytes, expected " << content.size() << ")";
  }
}

class HarnessWaysTest : public ::testing::TestWithParam<WayCase> {};

TEST_P(HarnessWaysTest, Run) {
  const WayRow& row = *GetParam().row;
  const Way way = GetParam().way;
  HarnessSession session;
  for (const auto& [path, content] : row.local_before) {
    session.sandbox.work().WriteFile(path, content);
  }
  for (const auto& [path, content] : row.device_before) session.PutDeviceFile(path, content);
  for (const std::vector<std::string>& args : row.before) {
    RunResult prepared = session.Run(args, Way::kPipe);
    ASSERT_EQ(prepared.status, 0) << prepared;
  }

  RunResult run = session.Run(row.args, way, {.stdin_text = row.stdin_text});
  EXPECT_EQ(run.status, 0) << run;
  if (row.data != nullptr) {
    EXPECT_TRUE(run.out == *row.data) << "standard output: " << run.out.size() << " bytes";
  } else {
    ExpectClean(run.out, way, "standard output");
  }
  if (way == Way::kJSON) {
    EXPECT_FALSE(nlohmann::json::parse(run.out, nullptr, false).is_discarded()) << run;
  }
  if (way != Way::kTerminal) ExpectClean(run.err, way, "standard error");
  ExpectFiles(Tree(session.sandbox.work().path()), row.local_after, "working folder");
  ExpectFiles(session.DeviceFiles(), row.device_after, "device");
}

INSTANTIATE_TEST_SUITE_P(Commands, HarnessWaysTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           return std::string(info.param.row->name) + "_" +
                                  WayName(info.param.way);
                         });

}  // namespace
}  // namespace kelvo::testing
