// The runners commands in-process: the one request each sends, the message it prints, and
// every way it can fail.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

using RunnersTest = CommandTest;

// One runners command line, with the single request it must send and the message it must print.
struct RunnerCase {
  std::vector<std::string> args;
  std::string local_file;  // written to the working folder with `content` when not empty
  std::string content;
  // Method and target of that request; message is the success line without the leading check mark.
  std::string method;
  std::string target;
  std::string message;
};

// The cases cover --song as a separate word and with =, songs 0 and -2 that add neither songnr nor
// a suffix, a space in a device path sent as +, and an empty upload that still sends a body.
const RunnerCase kRunnerCases[] = {
    {{"runners", "sidplay", "/usb0/music/tune.sid", "--song", "3"},
     "",
     "",
     "PUT",
     "/v1/runners:sidplay?file=%2Fusb0%2Fmusic%2Ftune.sid&songnr=3",
     "Playing SID file: tune.sid (song 3)"},
    {{"runners", "sidplay", "/usb0/music/tune.sid"},
     "",
     "",
     "PUT",
     "/v1/runners:sidplay?file=%2Fusb0%2Fmusic%2Ftune.sid",
     "Playing SID file: tune.sid"},
    {{"runners", "sidplay", "/usb0/music/tune.sid", "--song", "-2"},
     "",
     "",
     "PUT",
     "/v1/runners:sidplay?file=%2Fusb0%2Fmusic%2Ftune.sid",
     "Playing SID file: tune.sid"},
    {{"runners", "sidplay-upload", "music/tune.sid", "--song=2"},
     "music/tune.sid",
     "PSID\x01",
     "POST",
     "/v1/runners:sidplay?songnr=2",
     "Uploaded and playing: tune.sid (song 2)"},
    {{"runners", "sidplay-upload", "tune.sid", "--song", "0"},
     "tune.sid",
     "PSID",
     "POST",
     "/v1/runners:sidplay",
     "Uploaded and playing: tune.sid"},
    {{"runners", "modplay", "/usb0/mods/axel f.mod"},
     "",
     "",
     "PUT",
     "/v1/runners:modplay?file=%2Fusb0%2Fmods%2Faxel+f.mod",
     "Playing MOD file: axel f.mod"},
    {{"runners", "modplay-upload", "song.mod"},
     "song.mod",
     "M.K.",
     "POST",
     "/v1/runners:modplay",
     "Uploaded and playing: song.mod"},
    {{"runners", "load-prg", "/usb0/games/elite.prg"},
     "",
     "",
     "PUT",
     "/v1/runners:load_prg?file=%2Fusb0%2Fgames%2Felite.prg",
     "Loaded PRG file: elite.prg"},
    {{"runners", "load-prg-upload", "elite.prg"},
     "elite.prg",
     std::string("\x01\x08\x00", 3),
     "POST",
     "/v1/runners:load_prg",
     "Uploaded and loaded: elite.prg"},
    {{"runners", "run-prg", "/usb0/games/elite.prg"},
     "",
     "",
     "PUT",
     "/v1/runners:run_prg?file=%2Fusb0%2Fgames%2Felite.prg",
     "Running PRG file: elite.prg"},
    {{"runners", "run-prg-upload", "games/empty.prg"},
     "games/empty.prg",
     "",
     "POST",
     "/v1/runners:run_prg",
     "Uploaded and running: empty.prg"},
    {{"runners", "run-crt", "/usb0/carts/action.crt"},
     "",
     "",
     "PUT",
     "/v1/runners:run_crt?file=%2Fusb0%2Fcarts%2Faction.crt",
     "Starting cartridge: action.crt"},
    {{"runners", "run-crt-upload", "action.crt"},
     "action.crt",
     "C64 CARTRIDGE   ",
     "POST",
     "/v1/runners:run_crt",
     "Uploaded and starting: action.crt"},
};

TEST_F(RunnersTest, RequestAndMessage) {
  for (const RunnerCase& c : kRunnerCases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    // Each case writes its own local file before running.
    if (!c.local_file.empty()) WriteLocal(c.local_file, c.content);
    // Cleared per case so that the single request counted below is this run's.
    device().ClearRequests();

    Ran text = Run(c.args);
    EXPECT_EQ(text.status, 0) << text;
    EXPECT_EQ(text.out, "✓ " + c.message + "\n");
    EXPECT_EQ(text.err, "");
    ASSERT_EQ(device().RequestCount(), 1u);
    const SentRequest request = device().LastRequest();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    // Device commands send no body, so their content is empty; uploads must send the file's bytes
    // unchanged.
    EXPECT_EQ(request.body, c.content);
    // has_body tells an empty upload, as in the empty.prg case, apart from a request with no body
    // at all.
    EXPECT_EQ(request.has_body, c.method == "POST");

    // The same command in JSON mode must succeed with the same message inside a status document.
    Ran json = RunJSON(c.args);
    EXPECT_EQ(json.status, 0) << json;
    EXPECT_EQ(ParseOut(json), StatusJSON(c.message));
  }
}

TEST_F(RunnersTest, RequestFailures) {
  struct Case {
    std::vector<std::string> args;
    std::string failure;
  };
  const Case cases[] = {
      {{"sidplay", "/a.sid"}, "Failed to play SID file"},
      {{"sidplay-upload", "a.sid"}, "Failed to upload and play SID file"},
      {{"modplay", "/a.mod"}, "Failed to play MOD file"},
      {{"modplay-upload", "a.mod"}, "Failed to upload and play MOD file"},
      {{"load-prg", "/a.prg"}, "Failed to load PRG file"},
      {{"load-prg-upload", "a.prg"}, "Failed to upload and load PRG file"},
      {{"run-prg", "/a.prg"}, "Failed to run PRG file"},
      {{"run-prg-upload", "a.prg"}, "Failed to upload and run PRG file"},
      {{"run-crt", "/a.crt"}, "Failed to start cartridge"},
      {{"run-crt-upload", "a.crt"}, "Failed to upload and start cartridge"},
  };
  // Local files, so every upload command gets past its existence check and reaches the device.
  for (const char* file : {"a.sid", "a.mod", "a.prg", "a.crt"}) {
    WriteLocal(file, "data");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {"runners"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    // The connection closes before any reply: the transport's error is the one detail.
    device().SetDefaultReply(Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
    Ran dropped = Run(args);
    EXPECT_EQ(dropped.status, 1) << dropped;
    EXPECT_EQ(dropped.out, "");
    // Only the start is compared: the command's failure heading followed by the transport's error
    // detail.
    EXPECT_EQ(dropped.err.rfind(FailureText(c.failure, {}) + "  - HTTP request failed: ", 0), 0u)
        << dropped.err;

    // Device errors replace the command's heading: both strings are listed, in order, under "API
    // returned errors".
    device().SetDefaultReply(Reply::Errors({"File not found on device", "second"}, 404));
    Ran refused = Run(args);
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              FailureText("API returned errors", {"File not found on device", "second"}));

    // In JSON mode the failure is a document on stdout and stderr stays empty.
    Ran refused_json = RunJSON(args);
    EXPECT_EQ(refused_json.status, 1);
    EXPECT_EQ(refused_json.err, "");
    EXPECT_EQ(ParseOut(refused_json),
              FailureJSON("API returned errors", {"File not found on device", "second"}));
  }
}

TEST_F(RunnersTest, HTTPStatusWithoutDeviceErrorsAndPlainBodiesFail) {
  // A 404 with an HTML body and no device errors still fails, with the HTTP status as the only
  // detail.
  device().On("PUT", "/v1/runners:run_prg", Reply::Raw("<html>nope</html>", 404, "text/html"));
  Ran missing = Run({"runners", "run-prg", "/a.prg"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, FailureText("API returned errors", {"HTTP 404: 404 Not Found"}));

  // Any web server answers 200; only the device's JSON object counts as success.
  device().On("PUT", "/v1/runners:run_prg", Reply::Raw("started", 200, "text/plain"));
  Ran plain = Run({"runners", "run-prg", "/a.prg"});
  EXPECT_EQ(plain.status, 1) << plain;
  EXPECT_EQ(plain.err,
            FailureText("API returned errors", {R"(the reply is not a JSON object: "started")"}));
}

TEST_F(RunnersTest, LocalFileProblemsSendNothing) {
  // Writing a file inside folder.prg makes folder.prg a directory that exists.
  WriteLocal("folder.prg/inside", "x");
  struct Case {
    std::vector<std::string> args;
    std::string err_prefix;
  };
  const Case cases[] = {
      {{"runners", "modplay-upload", "missing.mod"},
       FailureText("File not found", {"missing.mod"})},
      {{"runners", "sidplay-upload", "no/such/tune.sid", "--song", "2"},
       FailureText("File not found", {"no/such/tune.sid"})},
      // It exists, so the upload tries and refuses to send a folder.
      {{"runners", "run-prg-upload", "folder.prg"},
       FailureText("Failed to upload and run PRG file", {}) + "  - failed to open file: "},
  };
  // Each case fails before the device is contacted; the count after the loop checks all three at
  // once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    Ran run = Run(c.args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(c.err_prefix, 0), 0u) << run.err;
  }
  EXPECT_EQ(device().RequestCount(), 0u);
}

TEST_F(RunnersTest, RefusedCommandLinesSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Argument-count, unknown-flag and flag-value errors come from the command-line parser with an
  // "Error: " prefix, so RunRunner never runs.
  const Case cases[] = {
      {{"runners", "load-prg"}, "accepts 1 arg(s), received 0"},
      {{"runners", "load-prg", "/a.prg", "/b.prg"}, "accepts 1 arg(s), received 2"},
      {{"runners", "sidplay-upload"}, "accepts 1 arg(s), received 0"},
      {{"runners", "modplay", "/a.mod", "--song", "1"}, "unknown flag: --song"},
      {{"runners", "run-crt-upload", "a.crt", "--song", "1"}, "unknown flag: --song"},
      {{"runners", "sidplay", "/a.sid", "--song", "two"},
       "invalid argument \"two\" for \"--song\" flag: parsing \"two\": invalid syntax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Ran run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Error: " + c.message + "\n", 0), 0u) << run.err;
  }
  EXPECT_EQ(device().RequestCount(), 0u);
}

}  // namespace
}  // namespace kelvo::app::testing
