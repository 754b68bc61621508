// The `drives` commands against the test device: the request each one sends (drive numbers
// looked up in the device's drive list first), its output in text and JSON, the checks
// that send nothing, the failure paths and the rendering of `drives list`.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_session.h"

namespace kelvo::testing {
namespace {

using Data = std::vector<std::pair<std::string, std::string>>;

// The device's drive list: floppies a and b on 8 and 9, the IEC drive on 11, the printer
// on 4. Drive numbers are looked up here.
constexpr char kDrives[] = R"({"drives": [
  {"a": {"enabled": true, "bus_id": 8, "type": "1541", "rom": "1541.rom",
         "image_file": "games.d64", "image_path": "/USB0/games/"}},
  {"b": {"enabled": false, "bus_id": 9, "type": "1541", "rom": "1541.rom",
         "image_file": "", "image_path": ""}},
  {"IEC Drive": {"enabled": false, "bus_id": 11, "type": "DOS emulation",
                 "last_error": "73,U64IEC ULTIMATE DOS V1.1,00,00",
                 "partitions": [{"id": 0, "path": "/USB0/"}, {"id": 1, "path": "/SD/"}]}},
  {"Printer Emulation": {"enabled": false, "bus_id": 4}}
], "errors": []})";

std::string JsonText(const std::string& text) { return "\"" + text + "\""; }

// The formatter's JSON status documents, as the program prints them.
std::string SuccessJson(const std::string& message, const Data& data, bool has_data) {
  std::string out = "{\n";
  if (has_data) {
    out += "  \"data\": {\n";
    for (std::size_t i = 0; i < data.size(); ++i) {
      out += "    " + JsonText(data[i].first) + ": " + JsonText(data[i].second);
      out += i + 1 < data.size() ? ",\n" : "\n";
    }
    out += "  },\n";
  }
  return out + "  \"message\": " + JsonText(message) + ",\n  \"success\": true\n}\n";
}

std::string ErrorJson(const std::string& message, const std::vector<std::string>& errors) {
  std::string out = "{\n  \"errors\": [\n";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    out += "    " + JsonText(errors[i]) + (i + 1 < errors.size() ? ",\n" : "\n");
  }
  return out + "  ],\n  \"message\": " + JsonText(message) + ",\n  \"success\": false\n}\n";
}

std::string ErrorText(const std::string& message, const std::vector<std::string>& errors) {
  std::string out = "✗ Error: " + message + "\n";
  for (const std::string& error : errors) out += "  - " + error + "\n";
  return out;
}

// Local files the upload cases name; each holds "bytes of <its path>".
const char* const kLocalFiles[] = {"game.D64", "disks/disk.d81", "image.bin", "roms/jiffy.bin"};

void WriteLocalFiles(const Sandbox& sandbox) {
  for (const char* path : kLocalFiles) {
    sandbox.work().WriteFile(path, std::string("bytes of ") + path + std::string(1, '\0') + "\xFF");
  }
}

struct ActionCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> seen;  // method and target of each request, the look-up included
  std::string message;
  Data data;
  bool has_data;
};

class DrivesActionTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(DrivesActionTest, SendsTheRequestAndReportsSuccess) {
  const ActionCase& c = GetParam();
  DeviceSession session;
  session.device.On("GET", "/v1/drives", Reply::Json(kDrives));
  WriteLocalFiles(session.sandbox);

  std::string text = "✓ " + c.message + "\n";
  for (const auto& [key, value] : c.data) text += "  " + key + ": " + value + "\n";
  for (bool json : {false, true}) {
    session.device.ClearRequests();
    std::vector<std::string> args = c.args;
    if (json) args.push_back("--json");
    RunResult run = session.Run(args);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, json ? SuccessJson(c.message, c.data, c.has_data) : text);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(session.Seen(), c.seen);

    const RecordedRequest last = session.device.LastRequest();
    if (last.method == "POST") {
      const std::string& local = c.args[3];  // drives <command> <drive> <local-file>
      EXPECT_EQ(last.body, "bytes of " + local + std::string(1, '\0') + "\xFF");
      EXPECT_EQ(last.Header("Content-Type"), "application/octet-stream");
      EXPECT_TRUE(last.chunked);
    } else {
      EXPECT_FALSE(last.HasHeader("Content-Type"));
      EXPECT_EQ(last.body_size, 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DrivesActionTest,
    ::testing::Values(
        ActionCase{
            "MountByBusNumber",
            {"drives", "mount", "8", "/usb0/games.d64", "--mode", "readonly"},
            {"GET /v1/drives", "PUT /v1/drives/a:mount?image=%2Fusb0%2Fgames.d64&mode=readonly"},
            "Disk image mounted",
            {{"drive", "8"}, {"image", "games.d64"}, {"mode", "readonly"}},
            true},
        ActionCase{"MountByNameTypeNotInData",
                   {"drives", "mount", "a", "/usb0/sub dir/x.d64", "--type", "d64"},
                   {"PUT /v1/drives/a:mount?image=%2Fusb0%2Fsub+dir%2Fx.d64&type=d64"},
                   "Disk image mounted",
                   {{"drive", "a"}, {"image", "x.d64"}},
                   true},
        ActionCase{"MountUploadTypeFromExtension",
                   {"drives", "mount-upload", "8", "game.D64"},
                   {"GET /v1/drives", "POST /v1/drives/a:mount?type=d64"},
                   "Disk image uploaded and mounted",
                   {{"drive", "8"}, {"image", "game.D64"}},
                   true},
        ActionCase{"MountUploadGivenTypeWins",
                   {"drives", "mount-upload", "9", "disks/disk.d81", "--type", "g71", "--mode",
                    "readwrite"},
                   {"GET /v1/drives", "POST /v1/drives/b:mount?mode=readwrite&type=g71"},
                   "Disk image uploaded and mounted",
                   {{"drive", "9"}, {"image", "disk.d81"}, {"mode", "readwrite"}},
                   true},
        ActionCase{"MountUploadUnknownExtensionWithType",
                   {"drives", "mount-upload", "softiec", "image.bin", "--type", "d81"},
                   {"POST /v1/drives/softiec:mount?type=d81"},
                   "Disk image uploaded and mounted",
                   {{"drive", "softiec"}, {"image", "image.bin"}},
                   true},
        ActionCase{"Unmount",
                   {"drives", "unmount", "9"},
                   {"GET /v1/drives", "PUT /v1/drives/b:remove"},
                   "Disk unmounted from drive 9",
                   {},
                   false},
        ActionCase{"ResetNoDriveOnThatBus",
                   {"drives", "reset", "10"},
                   {"GET /v1/drives", "PUT /v1/drives/10:reset"},
                   "Drive 10 reset",
                   {},
                   false},
        ActionCase{"OnIecDrive",
                   {"drives", "on", "11"},
                   {"GET /v1/drives", "PUT /v1/drives/softiec:on"},
                   "Drive 11 enabled",
                   {},
                   false},
        ActionCase{"PrinterIsNoDrive",
                   {"drives", "off", "4"},
                   {"GET /v1/drives", "PUT /v1/drives/4:off"},
                   "Drive 4 disabled",
                   {},
                   false},
        ActionCase{"OffByName",
                   {"drives", "off", "B"},
                   {"PUT /v1/drives/B:off"},
                   "Drive B disabled",
                   {},
                   false},
        ActionCase{
            "LoadRom",
            {"drives", "load-rom", "8", "/usb0/roms/speeddos.rom"},
            {"GET /v1/drives", "PUT /v1/drives/a:load_rom?file=%2Fusb0%2Froms%2Fspeeddos.rom"},
            "Custom ROM loaded",
            {{"drive", "8"}, {"rom", "speeddos.rom"}},
            true},
        ActionCase{"LoadRomUpload",
                   {"drives", "load-rom-upload", "8", "roms/jiffy.bin"},
                   {"GET /v1/drives", "POST /v1/drives/a:load_rom"},
                   "Custom ROM uploaded and loaded",
                   {{"drive", "8"}, {"rom", "jiffy.bin"}},
                   true},
        ActionCase{"SetMode",
                   {"drives", "set-mode", "8", "1581"},
                   {"GET /v1/drives", "PUT /v1/drives/a:set_mode?mode=1581"},
                   "Drive mode changed",
                   {{"drive", "8"}, {"mode", "1581"}},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

struct DriveFailureCase {
  const char* name;
  std::vector<std::string> args;
  const char* route;  // answered with `reply`; "" for none
  Reply reply;
  std::string message;
  std::vector<std::string> errors;
  std::vector<std::string> seen;
};

class DrivesFailureTest : public ::testing::TestWithParam<DriveFailureCase> {};

TEST_P(DrivesFailureTest, ReportsAndExitsOne) {
  const DriveFailureCase& c = GetParam();
  DeviceSession session;
  session.sandbox.work().WriteFile("disks/inner", "");
  session.sandbox.work().WriteFile("x.img", "");
  if (*c.route != '\0') session.device.On("", c.route, c.reply);

  for (bool json : {false, true}) {
    session.device.ClearRequests();
    std::vector<std::string> args = c.args;
    if (json) args.push_back("--json");
    RunResult run = session.Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, json ? ErrorJson(c.message, c.errors) : "");
    std::vector<std::string> seen = c.seen;
    const bool hinted = !json && !c.errors.empty() && c.errors[0].rfind("Invalid Drive", 0) == 0;
    if (hinted) {
      // In text mode the drive list is asked for once more, for the hint below the error.
      seen.push_back("GET /v1/drives");
      // This device's drive list names no drives; the error's own lines stay as they are.
      EXPECT_EQ(run.err.rfind(ErrorText(c.message, c.errors), 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, json ? "" : ErrorText(c.message, c.errors));
    }
    EXPECT_EQ(session.Seen(), seen);
  }
}

const Reply kNone;

INSTANTIATE_TEST_SUITE_P(
    Failures, DrivesFailureTest,
    ::testing::Values(
        DriveFailureCase{"DeviceErrorsInOrder",
                         {"drives", "unmount", "a"},
                         "/v1/drives/a:remove",
                         Reply::Errors({"Drive not found", "second"}, 404),
                         "API returned errors",
                         {"Drive not found", "second"},
                         {"PUT /v1/drives/a:remove"}},
        DriveFailureCase{"NumberUnknownToTheDevice",
                         {"drives", "mount", "8", "x.d64"},
                         "/v1/drives/8:mount",
                         Reply::Errors({"Invalid Drive '8'"}, 400),
                         "API returned errors",
                         {"Invalid Drive '8'"},
                         {"GET /v1/drives", "PUT /v1/drives/8:mount?image=x.d64"}},
        DriveFailureCase{"BarePageNotSuccess",
                         {"drives", "set-mode", "a", "1541"},
                         "/v1/drives/a:set_mode",
                         Reply::Raw("<html></html>", 404, "text/html"),
                         "API returned errors",
                         {"HTTP 404: 404 Not Found"},
                         {"PUT /v1/drives/a:set_mode?mode=1541"}},
        DriveFailureCase{"MissingImageSendsNothing",
                         {"drives", "mount-upload", "8", "game.d64"},
                         "",
                         kNone,
                         "File not found",
                         {"game.d64"},
                         {}},
        DriveFailureCase{"MissingRomSendsNothing",
                         {"drives", "load-rom-upload", "9", "roms/none.rom"},
                         "",
                         kNone,
                         "File not found",
                         {"roms/none.rom"},
                         {}},
        DriveFailureCase{"UnknownImageTypeSendsNothing",
                         {"drives", "mount-upload", "8", "x.img"},
                         "",
                         kNone,
                         "Failed to upload and mount image",
                         {"cannot tell the disk image type of 'x.img'; use --type "
                          "d64|g64|d71|g71|d81"},
                         {}},
        DriveFailureCase{"NoExtensionSendsNothing",
                         {"drives", "mount-upload", "8", "disks/inner"},
                         "",
                         kNone,
                         "Failed to upload and mount image",
                         {"cannot tell the disk image type of 'disks/inner'; use --type "
                          "d64|g64|d71|g71|d81"},
                         {}},
        DriveFailureCase{"FolderCannotBeUploaded",
                         {"drives", "mount-upload", "a", "disks", "--type", "d64"},
                         "",
                         kNone,
                         "Failed to upload and mount image",
                         {"failed to open file: open disks: Is a directory"},
                         {}},
        DriveFailureCase{"InvalidMode",
                         {"drives", "set-mode", "8", "1570"},
                         "",
                         kNone,
                         "Invalid mode",
                         {"Mode '1570' is not valid", "Valid modes: 1541, 1571, 1581"},
                         {}},
        DriveFailureCase{"ModeWithLeadingSpace",
                         {"drives", "set-mode", "8", " 1541"},
                         "",
                         kNone,
                         "Invalid mode",
                         {"Mode ' 1541' is not valid", "Valid modes: 1541, 1571, 1581"},
                         {}},
        DriveFailureCase{"ModeWithTrailingSpace",
                         {"drives", "set-mode", "8", "1541 "},
                         "",
                         kNone,
                         "Invalid mode",
                         {"Mode '1541 ' is not valid", "Valid modes: 1541, 1571, 1581"},
                         {}},
        DriveFailureCase{"EmptyMode",
                         {"drives", "set-mode", "8", ""},
                         "",
                         kNone,
                         "Invalid mode",
                         {"Mode '' is not valid", "Valid modes: 1541, 1571, 1581"},
                         {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no reply at all, each command names its own failure; a drive number that cannot be
// looked up goes as typed.
TEST(DrivesTransportTest, EachCommandNamesItsFailure) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
    const char* request;  // verb as the transport names it and the URL's target
  };
  const Case cases[] = {
      {{"list"}, "Failed to list drives", "Get \"{}/v1/drives\""},
      {{"mount", "a", "/x.d64"},
       "Failed to mount image",
       "Put \"{}/v1/drives/a:mount?image=%2Fx.d64\""},
      {{"mount-upload", "8", "game.D64"},
       "Failed to upload and mount image",
       "Post \"{}/v1/drives/8:mount?type=d64\""},
      {{"unmount", "a"}, "Failed to unmount disk", "Put \"{}/v1/drives/a:remove\""},
      {{"reset", "a"}, "Failed to reset drive", "Put \"{}/v1/drives/a:reset\""},
      {{"on", "a"}, "Failed to enable drive", "Put \"{}/v1/drives/a:on\""},
      {{"off", "a"}, "Failed to disable drive", "Put \"{}/v1/drives/a:off\""},
      {{"load-rom", "a", "/r.rom"},
       "Failed to load ROM",
       "Put \"{}/v1/drives/a:load_rom?file=%2Fr.rom\""},
      {{"load-rom-upload", "a", "roms/jiffy.bin"},
       "Failed to upload and load ROM",
       "Post \"{}/v1/drives/a:load_rom\""},
      {{"set-mode", "a", "1571"},
       "Failed to set drive mode",
       "Put \"{}/v1/drives/a:set_mode?mode=1571\""},
  };
  DeviceSession session;
  WriteLocalFiles(session.sandbox);
  session.device.SetDefaultReply(Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
  for (const Case& c : cases) {
    std::vector<std::string> args = {"drives"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = session.Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    std::string request = c.request;
    request.replace(request.find("{}"), 2, session.device.BaseURL());
    const std::string head =
        std::string("✗ Error: ") + c.message + "\n  - HTTP request failed: " + request + ": ";
    EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
  }
}

TEST(DrivesTransportTest, NothingListening) {
  Sandbox sandbox;
  const std::string port = std::to_string(ClosedPort());
  RunResult run = sandbox.Run({"--host", "127.0.0.1", "--port", port, "drives", "unmount", "8"});
  EXPECT_EQ(run.status, 1) << run;
  const std::string head =
      "✗ Error: Failed to unmount disk\n  - HTTP request failed: Put "
      "\"http://127.0.0.1:" +
      port + "/v1/drives/8:remove\": ";
  EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
}

TEST(DrivesArgumentsTest, WrongCountIsRejectedBeforeAnyRequest) {
  DeviceSession session;
  for (std::vector<std::string> args : {std::vector<std::string>{"drives", "mount", "8"},
                                        {"drives", "unmount"},
                                        {"drives", "on", "8", "9"},
                                        {"drives", "set-mode", "8"}}) {
    RunResult run = session.Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err.find("arg(s), received"), std::string::npos) << run.err;
  }
  EXPECT_EQ(session.device.RequestCount(), 0u);
}

TEST(DrivesVerboseTest, TracesTheLookUpAndTheRequest) {
  DeviceSession session;
  const std::string list = R"({"drives": [{"a": {"bus_id": 8}}], "errors": []})";
  session.device.On("GET", "/v1/drives", Reply::Json(list));
  RunResult run = session.Run({"--verbose", "drives", "unmount", "8"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.err, "→ GET " + session.Url("/v1/drives") + "\n← 200 OK\n  Response: " + list +
                         "\n→ PUT " + session.Url("/v1/drives/a:remove") +
                         "\n← 200 OK\n  Response: {\"errors\":[]}\n");
  EXPECT_EQ(run.out, "✓ Disk unmounted from drive 8\n");
}

// "  Label:<filled to 18> value", as key-value lines read with colour off.
std::string KV(const std::string& label, const std::string& value) {
  std::string key = label + ":";
  key.resize(std::max<std::size_t>(key.size(), 18), ' ');
  return "  " + key + " " + value + "\n";
}

struct ListCase {
  const char* name;
  const char* reply;
  std::string text;
};

class DrivesListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(DrivesListTest, RendersTheDrives) {
  DeviceSession session;
  session.device.On("GET", "/v1/drives", Reply::Json(GetParam().reply));
  RunResult run = session.Run({"drives", "list", "ignored", "words"});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, GetParam().text);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(session.Seen(), std::vector<std::string>{"GET /v1/drives"});
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DrivesListTest,
    ::testing::Values(
        ListCase{"DeviceList", kDrives,
                 "C64 Ultimate Drives\n\n"
                 "a (Enabled ✓)\n\n" +
                     KV("Bus ID", "8") + KV("Type", "1541") + KV("ROM", "1541.rom") +
                     KV("Image", "games.d64") + KV("Path", "/USB0/games/") +
                     "\n"
                     "b (Disabled ✗)\n\n" +
                     KV("Bus ID", "9") + KV("Type", "1541") + KV("ROM", "1541.rom") +
                     "  No disk mounted\n"
                     "\n"
                     "IEC Drive (Disabled ✗)\n\n" +
                     KV("Bus ID", "11") + KV("Type", "DOS emulation") +
                     "  No disk mounted\n"
                     "\n"
                     "  Partitions:\n"
                     "    [0] /USB0/\n"
                     "    [1] /SD/\n"
                     "\n" +
                     KV("Last Error", "73,U64IEC ULTIMATE DOS V1.1,00,00") +
                     "\n"
                     "Printer Emulation (Disabled ✗)\n\n" +
                     KV("Bus ID", "4") + "  No disk mounted\n\n"},
        ListCase{"EmptyList", R"({"drives": [], "errors": []})", "ℹ No drives found\n"},
        ListCase{"NoDrivesKey", R"({"errors": []})", "ℹ No drives found\n"},
        ListCase{"DrivesNotAList", R"({"drives": {"a": {"bus_id": 8}}})", "ℹ No drives found\n"},
        ListCase{"EnabledOnlyWhenTrue",
                 R"({"drives": [{"x": {"enabled": "true"}}, {"y": {}}, {"z": {"enabled": 1}}]})",
                 "C64 Ultimate Drives\n\n"
                 "x (Disabled ✗)\n\n  No disk mounted\n\n"
                 "y (Disabled ✗)\n\n  No disk mounted\n\n"
                 "z (Disabled ✗)\n\n  No disk mounted\n\n"},
        ListCase{"BusIdIntegerPart",
                 R"({"drives": [{"p": {"bus_id": 0}}, {"q": {"bus_id": 8.9}},
                                {"r": {"bus_id": -1.5}}, {"s": {"bus_id": "8"}}]})",
                 "C64 Ultimate Drives\n\n"
                 "p (Disabled ✗)\n\n" +
                     KV("Bus ID", "0") + "  No disk mounted\n\n" + "q (Disabled ✗)\n\n" +
                     KV("Bus ID", "8") + "  No disk mounted\n\n" + "r (Disabled ✗)\n\n" +
                     KV("Bus ID", "-1") + "  No disk mounted\n\n" +
                     "s (Disabled ✗)\n\n  No disk mounted\n\n"},
        ListCase{"PathWithoutImage",
                 R"({"drives": [{"a": {"enabled": true, "image_file": "",
                                       "image_path": "/usb0/", "type": "", "rom": 5}}]})",
                 "C64 Ultimate Drives\n\na (Enabled ✓)\n\n  No disk mounted\n\n"},
        ListCase{"PartitionsWithoutUsableEntries",
                 R"({"drives": [{"softiec": {"partitions": [{"id": 1}, {"id": 2, "path": ""},
                                              {"id": "3", "path": "/x/"}, 7]}}]})",
                 "C64 Ultimate Drives\n\nsoftiec (Disabled ✗)\n\n  No disk mounted\n"
                 "\n  Partitions:\n\n"},
        ListCase{"EmptyPartitionsAndErrorLeftOut",
                 R"({"drives": [{"b": {"partitions": [], "last_error": ""}}]})",
                 "C64 Ultimate Drives\n\nb (Disabled ✗)\n\n  No disk mounted\n\n"},
        ListCase{"ElementsThatAreNoDrivesSkipped",
                 R"({"drives": [1, "x", null, {"a": 5, "b": {"bus_id": 9}}]})",
                 "C64 Ultimate Drives\n\nb (Disabled ✗)\n\n" + KV("Bus ID", "9") +
                     "  No disk mounted\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrivesListJsonTest, PrintsTheReplyAsItIs) {
  struct Case {
    const char* reply;
    const char* json;
  };
  const Case cases[] = {
      {R"({"drives": [{"a": {"enabled": true, "bus_id": 8}}], "errors": [], "extra": null})",
       "{\n  \"drives\": [\n    {\n      \"a\": {\n        \"bus_id\": 8,\n"
       "        \"enabled\": true\n      }\n    }\n  ],\n  \"extra\": null\n}\n"},
      {R"({"errors": []})", "{}\n"},
  };
  for (const Case& c : cases) {
    DeviceSession session;
    session.device.On("GET", "/v1/drives", Reply::Json(c.reply));
    RunResult run = session.Run({"drives", "list", "--json"});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, c.json);
    EXPECT_EQ(run.err, "");
  }
}

TEST(DrivesListColourTest, PlainLinesStayPlainOnATerminal) {
  DeviceSession session;
  session.device.On("GET", "/v1/drives",
                    Reply::Json(R"({"drives": [{"a": {"enabled": true, "bus_id": 8}}]})"));
  RunResult run = session.Run({"drives", "list"}, {.terminal = true});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_NE(run.out.find("\x1b["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  No disk mounted\n"), std::string::npos) << run.out;
  RunResult plain = session.Run({"drives", "list", "--no-color"}, {.terminal = true});
  EXPECT_EQ(plain.out, "C64 Ultimate Drives\n\na (Enabled ✓)\n\n" + KV("Bus ID", "8") +
                           "  No disk mounted\n\n");
}

// Standard error is a pipe here though standard output is a terminal: the error stays plain.
TEST(DrivesListColourTest, ErrorsColouredOnlyOnATerminalOfTheirOwn) {
  DeviceSession session;
  session.device.On("GET", "/v1/drives", Reply::Errors({"Busy"}, 500));
  RunResult run = session.Run({"drives", "list"}, {.terminal = true});
  EXPECT_EQ(run.status, 1) << run;
  EXPECT_EQ(run.err, "✗ Error: API returned errors\n  - Busy\n");
}

}  // namespace
}  // namespace kelvo::testing
