// The `drives` commands in-process: the request each one sends (drive numbers looked up in
// the device's drive list first), its output in text and JSON, the checks that send nothing
// and the failure paths. `drives list` is tested in drives_list_test.cpp.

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

// One row per command run. seen is the exact ordered list of requests the fake device must record.
// message and data form the expected success report. In every row here, has_data is true exactly
// when data is non-empty, and it is passed to SuccessJSON beside data.
struct DriveActionCase {
  const char* name;
  // Rows whose drive argument is a number (8, 9, 10, 11, 4) expect a GET /v1/drives look-up first.
  // Rows naming the drive (a, softiec, B) expect none, and the name is sent exactly as typed, case
  // included.
  std::vector<std::string> args;
  std::vector<std::string> seen;  // method and target of each request, the look-up included
  std::string message;
  DriveData data;
  bool has_data;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const DriveActionCase& c, std::ostream* os) { *os << c.name; }

// Adds the row parameter to the DrivesTest fixture, which supplies device(), Run, WriteLocalFiles
// and the helpers used below.
class DrivesActionTest : public DrivesTest,
                         public ::testing::WithParamInterface<DriveActionCase> {};

// Each row is run twice, first as text and then with --json. Both runs must send the same
// requests, and each must produce its own form of the same report.
TEST_P(DrivesActionTest, SendsTheRequestAndReportsSuccess) {
  const DriveActionCase& c = GetParam();
  // The drive-list reply is registered once, before the loop, so both runs resolve bus numbers
  // against the same list.
  device().On("GET", "/v1/drives", Reply::JSON(kDrives));
  WriteLocalFiles();

  // Expected text: a check mark and the message, then one indented "key: value" line per data
  // entry. For MountByBusNumber this is "✓ Disk image mounted" followed by drive: 8, image:
  // games.d64 and mode: readonly.
  std::string text = "✓ " + c.message + "\n";
  for (const auto& [key, value] : c.data) text += "  " + key + ": " + value + "\n";
  for (bool json : {false, true}) {
    // Without clearing, the second run's Seen() would also hold the first run's requests and never
    // equal c.seen.
    device().ClearRequests();
    std::vector<std::string> args = c.args;
    // --json is appended after the row's own arguments, so it follows any --type or --mode flags.
    if (json) args.push_back("--json");
    Ran run = Run(args);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, json ? SuccessJSON(c.message, c.data, c.has_data) : text);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(device().Seen(), c.seen);

    // Only the final request is checked for a body. The look-up GET always precedes it, and only
    // POST, used by the upload commands, may carry a body.
    const SentRequest last = device().LastRequest();
    EXPECT_EQ(last.has_body, last.method == "POST");
    if (last.method == "POST") {
      // Every POST row is mount-upload or load-rom-upload, and each puts the local file at index
      // 3. The body must equal that file's content as DriveLocalContent gives it.
      const std::string& local = c.args[3];  // drives <command> <drive> <local-file>
      EXPECT_EQ(last.body, DriveLocalContent(local));
    } else {
      EXPECT_EQ(last.body, "");
    }
  }
}

// Worked mappings traced from the rows: bus 8 resolves to a, 9 to b and 11 to softiec. Bus 10
// matches no entry and 4 is the printer, so both are sent as the bare number. Paths are
// query-encoded ("/" to %2F, space to +). Upload query keys appear in order mode then type.
// game.D64 yields type=d64. A given --type overrides the extension. The name generator makes each
// row's name its test name.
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

}  // namespace
}  // namespace kelvo::app::testing
