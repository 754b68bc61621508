// The failure paths of the `drives` commands in-process: what each prints and how it ends.

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/drives_fixture_for_test.h"
#include "cmd/kelvo/drives_reply_for_test.h"
#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

// One failing invocation of a `drives` command: the arguments it runs with, the route the device
// answers with `reply`, the error headline and detail lines it must print, and the requests the
// device must record, in order.
struct DriveFailureCase {
  const char* name;
  std::vector<std::string> args;
  const char* route;  // answered with `reply`; "" for none
  // Used only when `route` is not empty; the cases that fail before any request pass the default
  // `kNoDriveReply`, which is never registered.
  Reply reply;
  std::string message;
  std::vector<std::string> errors;
  // The requests expected in JSON mode. In text mode an "Invalid Drive" error adds one more
  // drive-list request for the hint.
  std::vector<std::string> seen;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const DriveFailureCase& c, std::ostream* os) { *os << c.name; }

// Combines the `drives` fixture, with its local files and fake device, with one `DriveFailureCase`
// per instance.
class DrivesFailureTest : public DrivesTest,
                          public ::testing::WithParamInterface<DriveFailureCase> {};

// Every case runs twice, first as text and then with --json, and must exit with status 1 both
// times. The empty files `disks/inner` and `x.img` let the extension and size checks be reached
// instead of "File not found". `disks/inner` also makes `disks` a directory for the folder case.
TEST_P(DrivesFailureTest, ReportsAndExitsOne) {
  const DriveFailureCase& c = GetParam();
  WriteLocal("disks/inner", "");
  WriteLocal("x.img", "");
  // With no route, nothing is registered, so any request the command sent would show up in `Seen`
  // and fail the case.
  if (*c.route != '\0') device().On("", c.route, c.reply);

  // Text mode puts the error on stderr and nothing on stdout. JSON mode puts the error document on
  // stdout and leaves stderr empty.
  for (bool json : {false, true}) {
    // Clearing between the two passes keeps `Seen` to the requests of this run only.
    device().ClearRequests();
    std::vector<std::string> args = c.args;
    if (json) args.push_back("--json");
    Ran run = Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, json ? ErrorJSON(c.message, c.errors) : "");
    std::vector<std::string> seen = c.seen;
    // An `rfind` at position 0 is a prefix test. For NumberUnknownToTheDevice, the text pass
    // expects GET /v1/drives, the PUT, and then GET /v1/drives again for the hint.
    const bool hinted = !json && !c.errors.empty() && c.errors[0].rfind("Invalid Drive", 0) == 0;
    if (hinted) {
      // In text mode the drive list is asked for once more, for the hint below the error.
      seen.push_back("GET /v1/drives");
      // This device's drive list names no drives; the error's own lines stay as they are.
      EXPECT_EQ(run.err.rfind(ErrorText(c.message, c.errors), 0), 0u) << run.err;
    } else {
      // Without a hint, stderr must match the error text exactly, with nothing appended.
      EXPECT_EQ(run.err, json ? "" : ErrorText(c.message, c.errors));
    }
    // Both the count and the order of requests are checked. For the local-file and mode checks
    // that is an empty list, because they refuse before anything is sent.
    EXPECT_EQ(device().Seen(), seen);
  }
}

// A default `Reply` for the cases whose route is empty.
const Reply kNoDriveReply;

// Drive "a" is sent as typed and needs no look-up, which is why DeviceErrorsInOrder sees only the
// PUT. A bus number like "8" is looked up first. An HTML 404 with no error list is reported as
// "HTTP 404: 404 Not Found". The mode cases show no trimming: " 1541" and "" are refused before
// any request. The last argument names each instance after `name`.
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
        // x.img is empty: no disk has that size, whatever the type says.
        DriveFailureCase{"ImageOfNoDiskSizeSendsNothing",
                         {"drives", "mount-upload", "8", "x.img", "--type", "d71"},
                         "",
                         kNoDriveReply,
                         "Failed to upload and mount image",
                         {"x.img: 0 bytes is not the size of such a disk image; nothing was sent"},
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
  // `args` come after "drives". `message` is the error headline, and `request` is the first
  // request, whose transport failure ends the command.
  struct Case {
    std::vector<std::string> args;
    const char* message;
    const char* request;  // verb as the transport names it and the URL's target
  };
  // Each entry names only the first request attempted. With drive 8, mount-upload fails on the
  // bus-number look-up, so no upload starts. load-rom-upload POSTs to :load_rom, while load-rom
  // PUTs with the path as the `file` query. "/" in a query value is sent as %2F.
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
  // The local checks run before the drive look-up. game.D64 and roms/jiffy.bin must therefore
  // exist at valid sizes for the upload cases to reach the network at all. game.D64 also shows the
  // upper-case extension being taken as d64.
  WriteLocalFiles();
  // Every request is met by the connection closing unanswered, so every command fails in the
  // transport.
  device().SetDefaultReply(Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
  for (const Case& c : cases) {
    std::vector<std::string> args = {"drives"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran run = Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    std::string request = c.request;
    // The "{}" in each case becomes the device's base address.
    request.replace(request.find("{}"), 2, URL(""));
    // Only the head is compared, because the transport's own reason follows the last ": " and is
    // not fixed here.
    const std::string head =
        std::string("✗ Error: ") + c.message + "\n  - HTTP request failed: " + request + ": ";
    EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
  }
}

// The drive list cannot be had: the command reports that and sends nothing more, so that a
// device that does not answer is waited on once.
TEST_F(DrivesTest, AFailedLookUpEndsTheCommand) {
  // A failed answer to the drive-list request, and the exact stderr expected for it.
  struct Case {
    const char* name;
    Reply reply;
    std::string err;
  };
  // A transport failure keeps the command's own headline. An answer carrying errors is reported as
  // "API returned errors" with the device's lines.
  const Case cases[] = {
      {"NoReply", Reply::Misbehave(Misbehaviour::kCloseWithoutReply),
       FailureText("Failed to unmount disk", {"HTTP request failed: Get \"" + URL("/v1/drives") +
                                              "\": the connection closed before a reply arrived"})},
      {"Refused", Reply::Errors({"Busy."}, 500), FailureText("API returned errors", {"Busy."})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device().ClearRequests();
    // Only the look-up route is answered. Drive 8 is a bus number, so unmount must list the drives
    // before it can send anything.
    device().On("GET", "/v1/drives", c.reply);
    Ran run = Run({"drives", "unmount", "8"});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // Exactly one request means the PUT to remove the disk was never sent after the failed
    // look-up.
    EXPECT_EQ(device().Seen(), Strings{"GET /v1/drives"});
  }
}

// Each list is one argument short or over for its command: mount and set-mode take two, unmount
// and on take one. The parser refuses each before the handler runs.
TEST_F(DrivesTest, WrongArgumentCountIsRejectedBeforeAnyRequest) {
  for (std::vector<std::string> args : {std::vector<std::string>{"drives", "mount", "8"},
                                        {"drives", "unmount"},
                                        {"drives", "on", "8", "9"},
                                        {"drives", "set-mode", "8"}}) {
    Ran run = Run(args);
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err.find("arg(s), received"), std::string::npos) << run.err;
  }
  // Counted over all four runs: none of them reached the device.
  EXPECT_EQ(device().RequestCount(), 0u);
}

}  // namespace
}  // namespace kelvo::app::testing
