// The streams and files commands in-process: requests, reports, the checks that refuse a
// command before anything is sent, and the file information screen.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

using StreamsFilesTest = CommandTest;

// One command line that is run twice, as text and as JSON, with the single request it must send
// and the two reports it must give.
struct StreamRequestCase {
  std::vector<std::string> args;
  std::string target;  // every request of these groups but files info is a PUT
  std::string out;
  nlohmann::json json;
};

TEST_F(StreamsFilesTest, RequestAndReport) {
  // The cases cover how queries are built. Spaces in a name are encoded as '+' and a ':' in the
  // address as %3A. The file path is appended after "/v1/files/", so an absolute path gives a
  // double slash. D64 defaults to 35 tracks, and --tracks 0 leaves the parameter and the reported
  // tracks out. D71 and D81 send no tracks but report 70 and 160.
  const StreamRequestCase cases[] = {
      {{"streams", "start", "audio", "192.168.1.100"},
       "/v1/streams/audio:start?ip=192.168.1.100",
       "✓ Stream started\n  destination: 192.168.1.100:11001\n  stream: audio\n",
       StatusJSON("Stream started", true,
                  {{"destination", "192.168.1.100:11001"}, {"stream", "audio"}})},
      // The address goes as typed; the report still names the default port.
      {{"streams", "start", "video", "10.0.0.2:6000"},
       "/v1/streams/video:start?ip=10.0.0.2%3A6000",
       "✓ Stream started\n  destination: 10.0.0.2:6000:11000\n  stream: video\n",
       StatusJSON("Stream started", true,
                  {{"destination", "10.0.0.2:6000:11000"}, {"stream", "video"}})},
      {{"streams", "stop", "debug"},
       "/v1/streams/debug:stop",
       "✓ Stream 'debug' stopped\n",
       StatusJSON("Stream 'debug' stopped")},
      {{"files", "create-d64", "/usb0/newdisk.d64"},
       "/v1/files//usb0/newdisk.d64:create_d64?tracks=35",
       "✓ D64 image created\n  path: /usb0/newdisk.d64\n  tracks: 35\n",
       StatusJSON("D64 image created", true, {{"path", "/usb0/newdisk.d64"}, {"tracks", 35}})},
      {{"files", "create-d64", "/usb0/new.d64", "--tracks", "40", "--name", "MY DISK"},
       "/v1/files//usb0/new.d64:create_d64?diskname=MY+DISK&tracks=40",
       "✓ D64 image created\n  name: MY DISK\n  path: /usb0/new.d64\n  tracks: 40\n",
       StatusJSON("D64 image created", true,
                  {{"name", "MY DISK"}, {"path", "/usb0/new.d64"}, {"tracks", 40}})},
      {{"files", "create-d64", "/usb0/new.d64", "--tracks", "0"},
       "/v1/files//usb0/new.d64:create_d64",
       "✓ D64 image created\n  path: /usb0/new.d64\n",
       StatusJSON("D64 image created", true, {{"path", "/usb0/new.d64"}})},
      {{"files", "create-d71", "/usb0/new.d71"},
       "/v1/files//usb0/new.d71:create_d71",
       "✓ D71 image created\n  path: /usb0/new.d71\n  tracks: 70\n",
       StatusJSON("D71 image created", true, {{"path", "/usb0/new.d71"}, {"tracks", 70}})},
      {{"files", "create-d81", "/usb0/new.d81", "--name", "X"},
       "/v1/files//usb0/new.d81:create_d81?diskname=X",
       "✓ D81 image created\n  name: X\n  path: /usb0/new.d81\n  tracks: 160\n",
       StatusJSON("D81 image created", true,
                  {{"name", "X"}, {"path", "/usb0/new.d81"}, {"tracks", 160}})},
      {{"files", "create-dnp", "/usb0/big.dnp", "--tracks", "200", "--name", "BIG DISK"},
       "/v1/files//usb0/big.dnp:create_dnp?diskname=BIG+DISK&tracks=200",
       "✓ DNP image created\n  name: BIG DISK\n  path: /usb0/big.dnp\n  tracks: 200\n",
       StatusJSON("DNP image created", true,
                  {{"name", "BIG DISK"}, {"path", "/usb0/big.dnp"}, {"tracks", 200}})},
      {{"files", "create-dnp", "/usb0/big.dnp", "--tracks", "255"},
       "/v1/files//usb0/big.dnp:create_dnp?tracks=255",
       "✓ DNP image created\n  path: /usb0/big.dnp\n  tracks: 255\n",
       StatusJSON("DNP image created", true, {{"path", "/usb0/big.dnp"}, {"tracks", 255}})},
      // Below 0 passes both checks; the device decides.
      {{"files", "create-dnp", "/usb0/big.dnp", "--tracks", "-3"},
       "/v1/files//usb0/big.dnp:create_dnp?tracks=-3",
       "✓ DNP image created\n  path: /usb0/big.dnp\n  tracks: -3\n",
       StatusJSON("DNP image created", true, {{"path", "/usb0/big.dnp"}, {"tracks", -3}})},
  };
  for (const StreamRequestCase& c : cases) {
    SCOPED_TRACE(c.target);
    // Requests are cleared only before the text run, so Seen covers just that run; the JSON run is
    // judged by its output alone.
    device().ClearRequests();
    Ran text = Run(c.args);
    EXPECT_EQ(text.status, 0) << text;
    EXPECT_EQ(text.out, c.out);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(device().Seen(), std::vector<std::string>{"PUT " + c.target});

    // JSON mode must carry the same fields as the text report, with tracks as numbers.
    Ran json = RunJSON(c.args);
    EXPECT_EQ(json.status, 0) << json;
    EXPECT_EQ(ParseOut(json), c.json);
  }
}

TEST_F(StreamsFilesTest, TracksAreReportedAsNumbers) {
  // Checks the raw text rather than parsed JSON, so the 70 must appear unquoted, followed by a
  // newline.
  Ran run = RunJSON({"files", "create-d71", "/usb0/a.d71"});
  EXPECT_NE(run.out.find("\"tracks\": 70\n"), std::string::npos) << run.out;
}

TEST_F(StreamsFilesTest, RefusedBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::vector<std::string> details;
  };
  // Refusals the commands make themselves. The stream name is matched with case, so "Video" fails.
  // A DNP image needs a nonzero --tracks of at most 255.
  const Case cases[] = {
      {{"streams", "start", "Video", "1.2.3.4"},
       "Invalid stream type",
       {"Stream 'Video' is not valid", "Valid streams: video, audio, debug"}},
      {{"streams", "stop", "midi"},
       "Invalid stream type",
       {"Stream 'midi' is not valid", "Valid streams: video, audio, debug"}},
      {{"files", "create-dnp", "/a.dnp", "--tracks", "0"},
       "Missing required flag",
       {"--tracks is required for DNP images"}},
      {{"files", "create-dnp", "/a.dnp", "--tracks", "256"},
       "Invalid tracks value",
       {"DNP images support max 255 tracks"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Ran text = Run(c.args);
    // In text mode a refusal gives status 1, nothing on stdout, and the message with its details
    // on stderr.
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, FailureText(c.message, c.details));

    Ran json = RunJSON(c.args);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(ParseOut(json), FailureJSON(c.message, c.details));
  }
  // Checked once after all cases, since requests are never cleared here: a single request from any
  // case fails it.
  EXPECT_EQ(device().RequestCount(), 0u);
}

TEST_F(StreamsFilesTest, RefusedByTheCommandTree) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Refusals from argument and flag parsing. A DNP image's --tracks flag is required, D71 has no
  // --tracks at all, and each command takes a fixed count of arguments.
  const Case cases[] = {
      {{"files", "create-dnp", "/a.dnp"}, "required flag(s) \"tracks\" not set"},
      {{"files", "create-dnp", "/a.dnp", "--name", "X"}, "required flag(s) \"tracks\" not set"},
      {{"files", "create-d71", "/a.d71", "--tracks", "70"}, "unknown flag: --tracks"},
      {{"streams", "start", "video"}, "accepts 2 arg(s), received 1"},
      {{"streams", "stop"}, "accepts 1 arg(s), received 0"},
      {{"files", "info"}, "accepts 1 arg(s), received 0"},
      {{"files", "create-d64", "/a.d64", "/b.d64"}, "accepts 1 arg(s), received 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Ran run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The message must open stderr and, by the next check, appear again later after a newline, so
    // it is printed at least twice.
    EXPECT_EQ(run.err.rfind("Error: " + c.message + "\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("\nError: " + c.message + "\n"), std::string::npos) << run.err;
  }
  EXPECT_EQ(device().RequestCount(), 0u);
}

TEST_F(StreamsFilesTest, RequestFailures) {
  struct Case {
    std::vector<std::string> args;
    std::string failure;
  };
  const Case cases[] = {
      {{"streams", "start", "video", "1.2.3.4"}, "Failed to start stream"},
      {{"streams", "stop", "video"}, "Failed to stop stream"},
      {{"files", "info", "/a.prg"}, "Failed to get file info"},
      {{"files", "create-d64", "/a.d64"}, "Failed to create D64 image"},
      {{"files", "create-d71", "/a.d71"}, "Failed to create D71 image"},
      {{"files", "create-d81", "/a.d81"}, "Failed to create D81 image"},
      {{"files", "create-dnp", "/a.dnp", "--tracks", "9"}, "Failed to create DNP image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    // The default reply answers every request, so no case needs a route of its own. Each command
    // then meets three kinds of failure in turn.
    device().SetDefaultReply(Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
    Ran dropped = Run(c.args);
    EXPECT_EQ(dropped.status, 1) << dropped;
    EXPECT_EQ(dropped.out, "");
    // Only the start of the output is fixed; the rest of the transport error text may vary.
    EXPECT_EQ(dropped.err.rfind(FailureText(c.failure, {}) + "  - HTTP request failed: ", 0), 0u)
        << dropped.err;

    // The device's 404 page for a route it does not have carries no errors of its own.
    device().SetDefaultReply(Reply::Raw("", 404, "text/html"));
    Ran missing = Run(c.args);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, FailureText("API returned errors", {"HTTP 404: 404 Not Found"}));

    // A JSON error list with a 403 is passed through as the failure's details in JSON mode.
    device().SetDefaultReply(Reply::Errors({"Stream not available"}, 403));
    Ran refused_json = RunJSON(c.args);
    EXPECT_EQ(refused_json.status, 1);
    EXPECT_EQ(ParseOut(refused_json), FailureJSON("API returned errors", {"Stream not available"}));
  }
}

// A reply body for files info and the text report expected from it; the name labels the case in
// traces.
struct FileInfoCase {
  const char* name;
  std::string reply;
  std::string out;
};

TEST_F(StreamsFilesTest, FileInformation) {
  // The header names the path as requested, whatever the reply holds. Sizes show as whole bytes,
  // so 196608.7 becomes 196608. A size that is not a number, an empty or non-string extension, and
  // list members that are not name-to-object pairs are left out. An object with no filename counts
  // as no files.
  const FileInfoCase cases[] = {
      {"the device's single object",
       R"({"files": {"path": "/usb0/a.prg", "filename": "a.prg", "size": 1234, "extension": "PRG"},
           "errors": []})",
       "File Information: /usb0/games/*.d64\n\na.prg\n\n"
       "  Size:              1234 bytes\n"
       "  Type:              PRG\n\n"},
      {"a list of name-to-properties objects",
       R"({"files": [{"one.d64": {"size": 174848, "extension": "d64"}},
                     {"two.d64": {"size": 196608.7, "extension": "d64"}}], "errors": []})",
       "File Information: /usb0/games/*.d64\n\none.d64\n\n"
       "  Size:              174848 bytes\n"
       "  Type:              d64\n\n"
       "two.d64\n\n"
       "  Size:              196608 bytes\n"
       "  Type:              d64\n\n"},
      {"unusable members are passed over",
       R"({"files": [{"a": {"size": "big", "extension": ""}}, "text", {"b": 5},
                     {"c": {"extension": 7, "size": 0}}], "errors": []})",
       "File Information: /usb0/games/*.d64\n\na\n\n\nc\n\n  Size:              0 bytes\n\n"},
      {"an empty list", R"({"files": [], "errors": []})", "ℹ No files found\n"},
      {"no files at all", R"({"errors": []})", "ℹ No files found\n"},
      {"an object without a file name", R"({"files": {"size": 3}, "errors": []})",
       "ℹ No files found\n"},
  };
  for (const FileInfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Registers this case's reply on the route; the path's '*' goes into the URL unencoded.
    device().On("GET", "/v1/files//usb0/games/*.d64:info", Reply::JSON(c.reply));
    device().ClearRequests();
    Ran text = Run({"files", "info", "/usb0/games/*.d64"});
    EXPECT_EQ(text.status, 0) << text;
    EXPECT_EQ(text.out, c.out);
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(device().Seen(), std::vector<std::string>{"GET /v1/files//usb0/games/*.d64:info"});

    // JSON mode shows the reply's keys as they came, whatever their shape.
    nlohmann::json reply = nlohmann::json::parse(c.reply);
    // The errors member is dropped from the expected JSON, since the JSON report leaves it out.
    reply.erase("errors");
    Ran json = RunJSON({"files", "info", "/usb0/games/*.d64"});
    EXPECT_EQ(json.status, 0) << json;
    EXPECT_EQ(ParseOut(json), reply);
  }
}

}  // namespace
}  // namespace kelvo::app::testing
