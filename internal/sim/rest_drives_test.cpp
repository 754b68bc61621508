// The drive routes over HTTP: the list's shape, the state that mount, remove, on, off,
// load_rom and set_mode change, and the device's refusals.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;
using nlohmann::json;

class RestDrivesTest : public RestFixture {
 protected:
  // The entry of the drives list whose only key is `name`.
  json Listed(const std::string& name) {
    const json drives = Send("GET", "/v1/drives").JSON().at("drives");
    for (const json& entry : drives) {
      if (entry.contains(name)) return entry.at(name);
    }
    return nullptr;
  }
};

// The list is an array of single-key objects in a fixed order (a, b, IEC Drive, Printer
// Emulation); in the default state drive a is an enabled 1541 and drive b is disabled.
TEST_F(RestDrivesTest, ListHasTheFourDrivesInTheDevicesShape) {
  const json drives = Send("GET", "/v1/drives").JSON().at("drives");
  ASSERT_EQ(drives.size(), 4u);
  EXPECT_EQ(drives[0], json::parse(R"({"a": {"enabled": true, "bus_id": 8, "type": "1541",
      "rom": "1541.rom", "image_file": "", "image_path": ""}})"));
  EXPECT_EQ(drives[1]["b"]["enabled"], false);
  EXPECT_EQ(drives[1]["b"]["bus_id"], 9);
  EXPECT_EQ(drives[2]["IEC Drive"]["bus_id"], 11);
  EXPECT_EQ(drives[2]["IEC Drive"]["partitions"][0], json::parse(R"({"id": 0, "path": "/USB0/"})"));
  EXPECT_TRUE(drives[2]["IEC Drive"].contains("last_error"));
  EXPECT_EQ(drives[3], json::parse(R"({"Printer Emulation": {"enabled": false, "bus_id": 4}})"));

  // Key order is part of the shape: the floppies start with `enabled`, the others `bus_id`.
  const auto ordered = nlohmann::ordered_json::parse(Send("GET", "/v1/drives").body).at("drives");
  const auto keys = [](const nlohmann::ordered_json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(keys(ordered[0]["a"]),
            (Names{"enabled", "bus_id", "type", "rom", "image_file", "image_path"}));
  EXPECT_EQ(keys(ordered[2]["IEC Drive"]),
            (Names{"bus_id", "enabled", "type", "last_error", "partitions"}));
  EXPECT_EQ(keys(ordered[3]["Printer Emulation"]), (Names{"bus_id", "enabled"}));
}

// The D64 and D81 files are sized so the image check accepts them; the g71 holds only a short
// text, and the test expects it to mount all the same.
TEST_F(RestDrivesTest, MountRepliesWithTheSubsystemCallAndShowsTheImageAsGiven) {
  PutFile("/USB0/Games/Disk.D64", std::string(174848, '\0'));
  PutFile("/USB0/Games/Disk.g71", "GCR-1571");
  PutFile("/USB0/Games/Disk.d81", std::string(819200, '\0'));
  struct Case {
    std::string name;
    std::string target;
    json reply;
    std::string drive_type;
    std::string mode;
  };
  // Expected command values come from a base of 5408, or 5424 for GCR images, plus 32768 for
  // readonly or 16384 for unlinked. For example, ReadOnly gives 5408+32768=38176 and the unlinked
  // g71 gives 5424+16384=21808. The drive and the mode are matched in any case, but the file is
  // echoed exactly as sent.
  const Case cases[] = {
      {"ReadOnlyOnA", "/v1/drives/A:mount?image=%2Fusb0%2Fgames%2Fdisk.d64&mode=ReadOnly",
       json::parse(R"({"Subsys": 2, "Ftype": 1541, "command": 38176,
                       "file": "/usb0/games/disk.d64", "errors": []})"),
       "1541", "readonly"},
      {"UnknownModeIsReadWrite", "/v1/drives/a:mount?image=/USB0/Games/Disk.D64&mode=fast",
       json::parse(R"({"Subsys": 2, "Ftype": 1541, "command": 5408,
                       "file": "/USB0/Games/Disk.D64", "errors": []})"),
       "1541", "readwrite"},
      {"GcrUnlinkedSwitchesTheDrive", "/v1/drives/a:mount?image=/USB0/Games/Disk.g71&mode=unlinked",
       json::parse(R"({"Subsys": 2, "Ftype": 1571, "command": 21808,
                       "file": "/USB0/Games/Disk.g71", "errors": []})"),
       "1571", "unlinked"},
      {"D81", "/v1/drives/a:mount?image=/USB0/Games/Disk.d81",
       json::parse(R"({"Subsys": 2, "Ftype": 1581, "command": 5408,
                       "file": "/USB0/Games/Disk.d81", "errors": []})"),
       "1581", "readwrite"},
  };
  // All cases mount onto drive a in turn, each replacing the last; this relies on no mount leaving
  // unsaved changes, which would make the next one fail with 403.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTTPReply reply = Send("PUT", c.target);
    ASSERT_EQ(reply.status, 200) << reply;
    EXPECT_EQ(reply.JSON(), c.reply);
    const json a = Listed("a");
    EXPECT_EQ(a["image_file"], c.reply["file"]);
    EXPECT_EQ(a["image_path"], "");
    // The g71 case shows the drive's type following the reply's Ftype, so the 1571 mount switches
    // the drive.
    EXPECT_EQ(a["type"], c.drive_type);
    // The mount mode is not in the list, so it is read from the device itself under its mutex.
    std::lock_guard lock(device().mutex);
    EXPECT_EQ(device().drives.floppy(DriveName::kA).mode, c.mode);
  }
}

TEST_F(RestDrivesTest, RawUploadNeedsAType) {
  const std::string image(819200, '\0');
  // A raw body has no file name, so it is stored under a counter name with no extension; the type
  // falls back to an empty string and is refused.
  HTTPReply untyped = Post("/v1/drives/b:mount", image);
  EXPECT_EQ(untyped.status, 400);
  EXPECT_EQ(untyped.Errors(), Errors{"Invalid Type ''"});
  HTTPReply typed = Post("/v1/drives/b:mount?type=d81", image);
  ASSERT_EQ(typed.status, 200) << typed;
  // Subsys is 3 because the mount went to drive b.
  EXPECT_EQ(typed.JSON()["Subsys"], 3);
  // Every raw body is stored under a name of its own, the refused one too.
  EXPECT_EQ(Listed("b")["image_file"], "/Temp/cache/upload/temp0002");
  EXPECT_EQ(Listed("b")["image_path"], "");
}

TEST_F(RestDrivesTest, MountRefusals) {
  PutFile("/USB0/short.d64", "not a disk");
  PutFile("/USB0/disk.txt", std::string(174848, '\0'));
  struct Case {
    std::string target;
    int status;
    std::string error;
    bool subsystem_keys;
  };
  // Drive and type refusals happen before the reply data is built, so they carry no Subsys. A
  // missing file (404) or a bad image (415) is found after the data is built, so those replies
  // keep the subsystem keys.
  const Case cases[] = {
      {"/v1/drives/8:mount?image=/USB0/short.d64", 400, "Invalid Drive '8'", false},
      {"/v1/drives/c:mount?image=/USB0/short.d64", 400, "Invalid Drive 'c'", false},
      {"/v1/drives/a:mount?image=/USB0/disk.txt", 400, "Invalid Type 'txt'", false},
      {"/v1/drives/a:mount?image=/USB0/disk.txt&type=tap", 400, "Invalid Type 'tap'", false},
      {"/v1/drives/a:mount?image=/USB0/none.d64", 404, "Cannot open file", true},
      {"/v1/drives/a:mount?image=/USB0/short.d64", 415, "Error detected in file format", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    HTTPReply reply = Send("PUT", c.target);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Errors(), Errors{c.error});
    EXPECT_EQ(reply.JSON().contains("Subsys"), c.subsystem_keys);
  }
  // None of the refusals touched drive a.
  EXPECT_EQ(Listed("a")["image_file"], "");
  // A type given explicitly wins over the extension.
  EXPECT_EQ(Send("PUT", "/v1/drives/a:mount?image=/USB0/disk.txt&type=D64").status, 200);
}

// softiec is matched in any case. mount replies 200 before any file is read, so the missing
// none.d64 is never opened. set_mode still validates the mode first, and 1581 is valid.
TEST_F(RestDrivesTest, SoftIecTakesEveryCommandAndDoesNothing) {
  const json before = Send("GET", "/v1/drives").JSON();
  const std::string targets[] = {
      "/v1/drives/softiec:mount?image=/USB0/none.d64",
      "/v1/drives/SoftIEC:remove",
      "/v1/drives/softiec:reset",
      "/v1/drives/softiec:on",
      "/v1/drives/softiec:off",
      "/v1/drives/softiec:load_rom?file=/USB0/none.bin",
      "/v1/drives/softiec:unlink",
      "/v1/drives/softiec:set_mode?mode=1581",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    HTTPReply reply = Send("PUT", target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Errors(), Errors{});
  }
  // Comparing the whole list shows that none of these commands changed any drive.
  EXPECT_EQ(Send("GET", "/v1/drives").JSON(), before);
}

TEST_F(RestDrivesTest, ThePreviousFirmwareCannotMountGcrImages) {
  PutFile("/USB0/disk.g64", "GCR-1541");
  DeviceOptions options;
  options.firmware.version = FirmwareVersion::k3_14;
  // Firmware 3.14 cannot mount GCR images, so Ftype becomes -1 while the command keeps the GCR
  // base of 5424. The refusal comes before the file is read.
  Restart(options);
  HTTPReply reply = Send("PUT", "/v1/drives/a:mount?image=/USB0/disk.g64");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.JSON(), json::parse(R"({"Subsys": 2, "Ftype": -1, "command": 5424,
      "file": "/USB0/disk.g64", "errors": ["Illegal mount mode / drive type"]})"));
  EXPECT_EQ(Listed("a")["image_file"], "");
}

TEST_F(RestDrivesTest, RemoveOnOffAndSetModeChangeTheList) {
  PutFile("/SD/x.d71", std::string(349696, '\0'));
  ASSERT_EQ(Send("PUT", "/v1/drives/b:mount?image=/SD/x.d71").status, 200);
  // Drive b starts disabled, so it is switched on before its listed state is checked.
  ASSERT_EQ(Send("PUT", "/v1/drives/b:on").status, 200);
  // The d71 mount already set b to 1571, so this set_mode returns early with no change.
  HTTPReply mode = Send("PUT", "/v1/drives/B:set_mode?mode=1571");
  ASSERT_EQ(mode.status, 200);
  EXPECT_EQ(mode.JSON()["mode"], "1571");
  json b = Listed("b");
  EXPECT_EQ(b["enabled"], true);
  EXPECT_EQ(b["type"], "1571");
  // The ROM name shown is the one kept for the drive's current type.
  EXPECT_EQ(b["rom"], "1571.rom");
  EXPECT_EQ(b["image_file"], "/SD/x.d71");

  // The remove is allowed because the mounted disk has no unsaved changes.
  ASSERT_EQ(Send("PUT", "/v1/drives/b:remove").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/drives/b:off").status, 200);
  b = Listed("b");
  EXPECT_EQ(b["enabled"], false);
  EXPECT_EQ(b["image_file"], "");
  EXPECT_EQ(b["image_path"], "");

  // 1542 is not a known drive mode and is refused before the drive is touched.
  HTTPReply wrong = Send("PUT", "/v1/drives/a:set_mode?mode=1542");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.Errors(), Errors{"Invalid Drive Type '1542'"});
}

TEST_F(RestDrivesTest, UnlinkKeepsTheDisk) {
  PutFile("/SD/x.d64", std::string(174848, '\0'));
  // The unlink only changes the mode when an image file is set, so a disk is mounted first.
  ASSERT_EQ(Send("PUT", "/v1/drives/a:mount?image=/SD/x.d64").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/drives/a:unlink").status, 200);
  EXPECT_EQ(Listed("a")["image_file"], "/SD/x.d64");
  std::lock_guard lock(device().mutex);
  EXPECT_EQ(device().drives.floppy(DriveName::kA).mode, "unlinked");
}

TEST_F(RestDrivesTest, LoadROMSizes) {
  struct Case {
    std::string file;
    std::size_t size;
    int status;
    Errors errors;
  };
  // 16 KiB is mirrored, 32 KiB used, more cut to 32 KiB; any other size is loaded and
  // refused.
  const Case cases[] = {
      {"jiffy.bin", 16384, 200, {}},
      {"full.bin", 32768, 200, {}},
      {"long.bin", 40000, 200, {}},
      {"odd.bin", 16000, 412, {"Drive ROM is invalid"}},
      {"empty.bin", 0, 412, {"Drive ROM is invalid"}},
  };
  // Every load goes to drive a's current 1541 type, so each case overwrites the name left by the
  // one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PutFile("/USB0/roms/" + c.file, std::string(c.size, '\x55'));
    HTTPReply reply = Send("PUT", "/v1/drives/a:load_rom?file=/USB0/roms/" + c.file);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Errors(), c.errors);
    EXPECT_EQ(Listed("a")["rom"], c.file);
  }
  // A file that cannot be read fails before the ROM name is recorded, so drive a still shows
  // empty.bin below.
  HTTPReply missing = Send("PUT", "/v1/drives/a:load_rom?file=/USB0/roms/none.bin");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.Errors(), Errors{"Cannot open file"});

  EXPECT_EQ(Post("/v1/drives/b:load_rom", std::string(32768, '\0')).status, 200);
  // The upload has no file name, so the first counter name in this test becomes the ROM name,
  // reduced to its file name.
  EXPECT_EQ(Listed("b")["rom"], "temp0001");
  EXPECT_EQ(Listed("a")["rom"], "empty.bin");
}

}  // namespace
}  // namespace kelvo::sim::testing
