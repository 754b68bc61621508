// The `drives` commands in-process: the request each one sends (drive numbers looked up in
// the device's drive list first), its output in text and JSON, the checks that send nothing
// and the failure paths. `drives list` is tested in drives_list_test.cpp.

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/drives_reply_for_test.h"
#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

using DriveData = std::vector<std::pair<std::string, std::string>>;

std::string JSONText(const std::string& text) { return "\"" + text + "\""; }

// The formatter's JSON status documents, as the program prints them.
std::string SuccessJSON(const std::string& message, const DriveData& data, bool has_data) {
  std::string out = "{\n";
  if (has_data) {
    out += "  \"data\": {\n";
    for (std::size_t i = 0; i < data.size(); ++i) {
      out += "    " + JSONText(data[i].first) + ": " + JSONText(data[i].second);
      out += i + 1 < data.size() ? ",\n" : "\n";
    }
    out += "  },\n";
  }
  return out + "  \"message\": " + JSONText(message) + ",\n  \"success\": true\n}\n";
}

std::string ErrorJSON(const std::string& message, const std::vector<std::string>& errors) {
  std::string out = "{\n  \"errors\": [\n";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    out += "    " + JSONText(errors[i]) + (i + 1 < errors.size() ? ",\n" : "\n");
  }
  return out + "  ],\n  \"message\": " + JSONText(message) + ",\n  \"success\": false\n}\n";
}

std::string ErrorText(const std::string& message, const std::vector<std::string>& errors) {
  std::string out = "✗ Error: " + message + "\n";
  for (const std::string& error : errors) out += "  - " + error + "\n";
  return out;
}

// Local files the upload cases name; each holds "bytes of <its path>".
const char* const kDriveLocalFiles[] = {"game.D64", "disks/disk.d81", "image.bin",
                                        "roms/jiffy.bin"};

class DrivesTest : public CommandTest {
 protected:
  void WriteLocalFiles() {
    for (const char* path : kDriveLocalFiles) {
      WriteLocal(path, std::string("bytes of ") + path + std::string(1, '\0') + "\xFF");
    }
  }
};

struct DriveActionCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> seen;  // method and target of each request, the look-up included
  std::string message;
  DriveData data;
  bool has_data;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const DriveActionCase& c, std::ostream* os) { *os << c.name; }

class DrivesActionTest : public DrivesTest,
                         public ::testing::WithParamInterface<DriveActionCase> {};

TEST_P(DrivesActionTest, SendsTheRequestAndReportsSuccess) {
  const DriveActionCase& c = GetParam();
  device().On("GET", "/v1/drives", Reply::JSON(kDrives));
  WriteLocalFiles();

  std::string text = "✓ " + c.message + "\n";
  for (const auto& [key, value] : c.data) text += "  " + key + ": " + value + "\n";
  for (bool json : {false, true}) {
    device().ClearRequests();
    std::vector<std::string> args = c.args;
    if (json) args.push_back("--json");
    Ran run = Run(args);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, json ? SuccessJSON(c.message, c.data, c.has_data) : text);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(device().Seen(), c.seen);

    const SentRequest last = device().LastRequest();
    EXPECT_EQ(last.has_body, last.method == "POST");
    if (last.method == "POST") {
      const std::string& local = c.args[3];  // drives <command> <drive> <local-file>
      EXPECT_EQ(last.body, "bytes of " + local + std::string(1, '\0') + "\xFF");
    } else {
      EXPECT_EQ(last.body, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DrivesActionTest,
    ::testing::Values(
        DriveActionCase{
            "MountByBusNumber",
            {"drives", "mount", "8", "/usb0/games.d64", "--mode", "readonly"},
            {"GET /v1/drives", "PUT /v1/drives/a:mount?image=%2Fusb0%2Fgames.d64&mode=readonly"},
            "Disk image mounted",
            {{"drive", "8"}, {"image", "games.d64"}, {"mode", "readonly"}},
            true},
        DriveActionCase{"MountByNameTypeNotInData",
                        {"drives", "mount", "a", "/usb0/sub dir/x.d64", "--type", "d64"},
                        {"PUT /v1/drives/a:mount?image=%2Fusb0%2Fsub+dir%2Fx.d64&type=d64"},
                        "Disk image mounted",
                        {{"drive", "a"}, {"image", "x.d64"}},
                        true},
        DriveActionCase{"MountUploadTypeFromExtension",
                        {"drives", "mount-upload", "8", "game.D64"},
                        {"GET /v1/drives", "POST /v1/drives/a:mount?type=d64"},
                        "Disk image uploaded and mounted",
                        {{"drive", "8"}, {"image", "game.D64"}},
                        true},
        DriveActionCase{"MountUploadGivenTypeWins",
                        {"drives", "mount-upload", "9", "disks/disk.d81", "--type", "g71", "--mode",
                         "readwrite"},
                        {"GET /v1/drives", "POST /v1/drives/b:mount?mode=readwrite&type=g71"},
                        "Disk image uploaded and mounted",
                        {{"drive", "9"}, {"image", "disk.d81"}, {"mode", "readwrite"}},
                        true},
        DriveActionCase{"MountUploadUnknownExtensionWithType",
                        {"drives", "mount-upload", "softiec", "image.bin", "--type", "d81"},
                        {"POST /v1/drives/softiec:mount?type=d81"},
                        "Disk image uploaded and mounted",
                        {{"drive", "softiec"}, {"image", "image.bin"}},
                        true},
        DriveActionCase{"Unmount",
                        {"drives", "unmount", "9"},
                        {"GET /v1/drives", "PUT /v1/drives/b:remove"},
                        "Disk unmounted from drive 9",
                        {},
                        false},
        DriveActionCase{"ResetNoDriveOnThatBus",
                        {"drives", "reset", "10"},
                        {"GET /v1/drives", "PUT /v1/drives/10:reset"},
                        "Drive 10 reset",
                        {},
                        false},
        DriveActionCase{"OnIecDrive",
                        {"drives", "on", "11"},
                        {"GET /v1/drives", "PUT /v1/drives/softiec:on"},
                        "Drive 11 enabled",
                        {},
                        false},
        DriveActionCase{"PrinterIsNoDrive",
                        {"drives", "off", "4"},
                        {"GET /v1/drives", "PUT /v1/drives/4:off"},
                        "Drive 4 disabled",
                        {},
                        false},
        DriveActionCase{"OffByName",
                        {"drives", "off", "B"},
                        {"PUT /v1/drives/B:off"},
                        "Drive B disabled",
                        {},
                        false},
        DriveActionCase{
            "LoadRom",
            {"drives", "load-rom", "8", "/usb0/roms/speeddos.rom"},
            {"GET /v1/drives", "PUT /v1/drives/a:load_rom?file=%2Fusb0%2Froms%2Fspeeddos.rom"},
            "Custom ROM loaded",
            {{"drive", "8"}, {"rom", "speeddos.rom"}},
            true},
        DriveActionCase{"LoadRomUpload",
                        {"drives", "load-rom-upload", "8", "roms/jiffy.bin"},
                        {"GET /v1/drives", "POST /v1/drives/a:load_rom"},
                        "Custom ROM uploaded and loaded",
                        {{"drive", "8"}, {"rom", "jiffy.bin"}},
                        true},
        DriveActionCase{"SetMode",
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

// The test log names the case instead of dumping its bytes.
void PrintTo(const DriveFailureCase& c, std::ostream* os) { *os << c.name; }

class DrivesFailureTest : public DrivesTest,
                          public ::testing::WithParamInterface<DriveFailureCase> {};

TEST_P(DrivesFailureTest, ReportsAndExitsOne) {
  const DriveFailureCase& c = GetParam();
  WriteLocal("disks/inner", "");
  WriteLocal("x.img", "");
  if (*c.route != '\0') device().On("", c.route, c.reply);

  for (bool json : {false, true}) {
    device().ClearRequests();
    std::vector<std::string> args = c.args;
    if (json) args.push_back("--json");
    Ran run = Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, json ? ErrorJSON(c.message, c.errors) : "");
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
    EXPECT_EQ(device().Seen(), seen);
  }
}

const Reply kNoDriveReply;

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
                         kNoDriveReply,
                         "File not found",
                         {"game.d64"},
                         {}},
        DriveFailureCase{"MissingRomSendsNothing",
                         {"drives", "load-rom-upload", "9", "roms/none.rom"},
                         "",
                         kNoDriveReply,
                         "File not found",
                         {"roms/none.rom"},
                         {}},
        DriveFailureCase{"UnknownImageTypeSendsNothing",
                         {"drives", "mount-upload", "8", "x.img"},
                         "",
                         kNoDriveReply,
                         "Failed to upload and mount image",
                         {"cannot tell the disk image type of 'x.img'; use --type "
                          "d64|g64|d71|g71|d81"},
                         {}},
        DriveFailureCase{"NoExtensionSendsNothing",
                         {"drives", "mount-upload", "8", "disks/inner"},
                         "",
                         kNoDriveReply,
                         "Failed to upload and mount image",
                         {"cannot tell the disk image type of 'disks/inner'; use --type "
                          "d64|g64|d71|g71|d81"},
                         {}},
        DriveFailureCase{"FolderCannotBeUploaded",
                         {"drives", "mount-upload", "a", "disks", "--type", "d64"},
                         "",
                         kNoDriveReply,
                         "Failed to upload and mount image",
                         {"failed to open file: open disks: Is a directory"},
                         {}},
        DriveFailureCase{"InvalidMode",
                         {"drives", "set-mode", "8", "1570"},
                         "",
                         kNoDriveReply,
                         "Invalid mode",
                         {"Mode '1570' is not valid", "Valid modes: 1541, 1571, 1581"},
                         {}},
        DriveFailureCase{"ModeWithLeadingSpace",
                         {"drives", "set-mode", "8", " 1541"},
                         "",
                         kNoDriveReply,
                         "Invalid mode",
                         {"Mode ' 1541' is not valid", "Valid modes: 1541, 1571, 1581"},
                         {}},
        DriveFailureCase{"ModeWithTrailingSpace",
                         {"drives", "set-mode", "8", "1541 "},
                         "",
                         kNoDriveReply,
                         "Invalid mode",
                         {"Mode '1541 ' is not valid", "Valid modes: 1541, 1571, 1581"},
                         {}},
        DriveFailureCase{"EmptyMode",
                         {"drives", "set-mode", "8", ""},
                         "",
                         kNoDriveReply,
                         "Invalid mode",
                         {"Mode '' is not valid", "Valid modes: 1541, 1571, 1581"},
                         {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no reply at all, each command names its own failure.
TEST_F(DrivesTest, EachCommandNamesItsFailure) {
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
      // A bus number is looked up first; with no reply, nothing else is sent.
      {{"mount-upload", "8", "game.D64"},
       "Failed to upload and mount image",
       "Get \"{}/v1/drives\""},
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
  WriteLocalFiles();
  device().SetDefaultReply(Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
  for (const Case& c : cases) {
    std::vector<std::string> args = {"drives"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran run = Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    std::string request = c.request;
    request.replace(request.find("{}"), 2, URL(""));
    const std::string head =
        std::string("✗ Error: ") + c.message + "\n  - HTTP request failed: " + request + ": ";
    EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
  }
}

// The drive list cannot be had: the command reports that and sends nothing more, so that a
// device that does not answer is waited on once.
TEST_F(DrivesTest, AFailedLookUpEndsTheCommand) {
  struct Case {
    const char* name;
    Reply reply;
    std::string err;
  };
  const Case cases[] = {
      {"NoReply", Reply::Misbehave(Misbehaviour::kCloseWithoutReply),
       FailureText("Failed to unmount disk", {"HTTP request failed: Get \"" + URL("/v1/drives") +
                                              "\": the connection closed before a reply arrived"})},
      {"Refused", Reply::Errors({"Busy."}, 500), FailureText("API returned errors", {"Busy."})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device().ClearRequests();
    device().On("GET", "/v1/drives", c.reply);
    Ran run = Run({"drives", "unmount", "8"});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(device().Seen(), Strings{"GET /v1/drives"});
  }
}

TEST_F(DrivesTest, WrongArgumentCountIsRejectedBeforeAnyRequest) {
  for (std::vector<std::string> args : {std::vector<std::string>{"drives", "mount", "8"},
                                        {"drives", "unmount"},
                                        {"drives", "on", "8", "9"},
                                        {"drives", "set-mode", "8"}}) {
    Ran run = Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err.find("arg(s), received"), std::string::npos) << run.err;
  }
  EXPECT_EQ(device().RequestCount(), 0u);
}

}  // namespace
}  // namespace kelvo::app::testing
