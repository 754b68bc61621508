// `fs cat` against the test device: the file information reply in both of its shapes (the
// device's one object and the list of objects keyed by name), JSON, and the failures.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_session.h"
#include "tests/e2e/fs_servers.h"

namespace kelvo::testing {
namespace {

// The file's path keeps its own leading slash after "/v1/files/", hence the double slash, and the
// route ends in the ":info" action.
constexpr char kRoute[] = "/v1/files//USB0/game.prg:info";

// The heading that every rendered case starts with, naming the path as given on the command line.
std::string Header() { return "File Information: /USB0/game.prg\n\n"; }

// `name` labels the case in the log and in the test name, `reply` is the body the device sends,
// and `out` is the exact standard output expected.
struct CatCase {
  const char* name;
  const char* reply;
  std::string out;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const CatCase& c, std::ostream* os) { *os << c.name; }

class FsCatTest : public ::testing::TestWithParam<CatCase> {};

TEST_P(FsCatTest, RendersTheReply) {
  DeviceSession session;
  session.device.On("GET", kRoute, Reply::JSON(GetParam().reply));
  RunResult run = session.Run({"fs", "cat", "/USB0/game.prg"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, GetParam().out);
  // Exactly one request is expected, so neither shape of the reply makes the command ask again.
  EXPECT_EQ(session.Seen(), std::vector<std::string>{std::string("GET ") + kRoute});
}

// In the list shape each element is an object keyed by file name: sizes are shown as whole numbers
// (70.9 becomes 70), extensions in capitals, extra keys are ignored, and non-object elements are
// skipped. A size that is not a number and an empty extension drop their lines, while an object
// with no filename, an empty list or no "files" key gives the information line instead.
INSTANTIATE_TEST_SUITE_P(
    Replies, FsCatTest,
    ::testing::Values(
        CatCase{"DeviceObject",
                R"({"files": {"path": "/USB0/game.prg", "filename": "game.prg", "size": 1234,
                    "extension": "PRG"}, "errors": []})",
                Header() + KeyValueLine("Name", "game.prg") + KeyValueLine("Size", "1234 bytes") +
                    KeyValueLine("Type", "PRG") + "\n"},
        CatCase{"ListOfNamedObjects",
                R"({"files": [{"game.prg": {"size": 70.9, "extension": "prg"}},
                              {"b.d64": {"size": 174848, "extension": "d64"}, "note": "x"},
                              "skipped"], "errors": []})",
                Header() + KeyValueLine("Name", "game.prg") + KeyValueLine("Size", "70 bytes") +
                    KeyValueLine("Type", "PRG") + "\n" + KeyValueLine("Name", "b.d64") +
                    KeyValueLine("Size", "174848 bytes") + KeyValueLine("Type", "D64") + "\n"},
        CatCase{"LinesLeftOut", R"({"files": [{"x": {"size": "big", "extension": ""}}]})",
                Header() + KeyValueLine("Name", "x") + "\n"},
        CatCase{"ObjectWithoutFilename", R"({"files": {"size": 3}})",
                "ℹ No file information available\n"},
        CatCase{"EmptyList", R"({"files": [], "errors": []})", "ℹ No file information available\n"},
        CatCase{"NoFiles", R"({"errors": []})", "ℹ No file information available\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The output keeps only "files": the device's empty "errors" array is left out and the data is
// re-indented by two spaces.
TEST(FsCatJSONTest, PrintsTheReplyData) {
  DeviceSession session;
  session.device.On("GET", kRoute, Reply::JSON(R"({"files": {"filename": "game.prg", "size": 1234},
                                    "errors": []})"));
  RunResult run = session.Run({"fs", "cat", "/USB0/game.prg", "--json"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out,
            "{\n"
            "  \"files\": {\n"
            "    \"filename\": \"game.prg\",\n"
            "    \"size\": 1234\n"
            "  }\n"
            "}\n");
}

TEST(FsCatFailureTest, DeviceErrors) {
  DeviceSession session;
  session.device.On("GET", kRoute, Reply::Errors({"File not found"}, 404));
  RunResult run = session.Run({"fs", "cat", "/USB0/game.prg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "✗ Error: API returned errors\n  - File not found\n");
}

// Only the start of the message is compared; the words after "HTTP request failed: " are not
// pinned.
TEST(FsCatFailureTest, NoDevice) {
  Sandbox sandbox;
  RunResult run = sandbox.Run({"--host", "127.0.0.1", "--port", std::to_string(ClosedPort()), "fs",
                               "cat", "/USB0/game.prg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("✗ Error: Failed to get file info\n  - HTTP request failed: ", 0), 0u)
      << run.err;
}

}  // namespace
}  // namespace kelvo::testing
