// What the REST routes do on hardware that lacks a part (Ultimate 64 class, sampler, second
// drive, drives beyond the 1541), the drive states that refuse a mount or an eject, and the
// web server's own pages: /v1/help and the files under /Flash/html.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;
using nlohmann::json;

// Use restarts the device with chosen hardware; Wire sends a request without the Host header Send
// adds and returns the raw bytes, so a bare 404 can be compared exactly.
class RestHardwareTest : public RestFixture {
 protected:
  // Restart stops the running server before building the new device, so a test may switch hardware
  // several times.
  void Use(Hardware hardware) {
    DeviceOptions options;
    options.hardware = hardware;
    Restart(options);
  }
  // No headers are added unless the caller passes them, each ending in "\r\n".
  std::string Wire(const std::string& method, const std::string& target,
                   const std::string& headers = "") {
    return RawWire(port_, method + " " + target + " HTTP/1.1\r\n" + headers + "\r\n");
  }
};

struct PartRefusal {
  std::string method;
  std::string target;
  int status;
  std::string error;  // "" for the bare 404
};

TEST_F(RestHardwareTest, MissingPartsRefuseTheirRoutes) {
  // The files exist so that every refusal below comes from the missing part and not from a missing
  // file.
  PutFile("/USB0/a.mod", "M.K.");
  // Zero-filled images of a D71's and a D64's size.
  PutFile("/USB0/x.d71", std::string(349696, '\0'));
  PutFile("/USB0/x.d64", std::string(174848, '\0'));
  struct Case {
    std::string name;
    Hardware hardware;
    std::vector<PartRefusal> refusals;
  };
  // The 501 text shared by the routes of the Ultimate 64 class part that stay routes without it.
  const std::string not_here = "This command is not supported on this architecture";
  // Without the Ultimate 64 class part its routes vanish into the bare 404, except poweroff, which
  // answers 501; the other parts answer 501, 503 or 405 with an error, and drive letters match in
  // either case ("B:on").
  const Case cases[] = {
      {"NotUltimate64Class",
       {.u64_class = false},
       {{"GET", "/v1/machine:debugreg", 404, ""},
        {"PUT", "/v1/machine:debugreg?value=1", 404, ""},
        {"PUT", "/v1/streams/video:start?ip=1.2.3.4", 404, ""},
        {"PUT", "/v1/streams/video:stop", 404, ""},
        {"PUT", "/v1/machine:poweroff", 501, not_here}}},
      {"NoSampler",
       {.sampler = false},
       // Asked before the file: a missing one gets the same answer.
       {{"PUT", "/v1/runners:modplay?file=/USB0/a.mod", 501, "Sampler module not available"},
        {"PUT", "/v1/runners:modplay?file=/USB0/none.mod", 501, "Sampler module not available"}}},
      {"NoDriveB",
       {.drive_b = false},
       {{"PUT", "/v1/drives/b:mount?image=/USB0/x.d64", 503, "SubSystem does not exist"},
        {"PUT", "/v1/drives/B:on", 503, "SubSystem does not exist"},
        {"PUT", "/v1/drives/b:set_mode?mode=1541", 503, "SubSystem does not exist"}}},
      {"OnlyThe1541",
       {.multi_mode_drives = false},
       {{"PUT", "/v1/drives/a:mount?image=/USB0/x.d71", 405, "This hardware only supports 1541"},
        {"PUT", "/v1/drives/a:set_mode?mode=1581", 405, "This hardware only supports 1541"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restarts the device, so no case's hardware carries into the next.
    Use(c.hardware);
    for (const PartRefusal& r : c.refusals) {
      SCOPED_TRACE(r.method + " " + r.target);
      const std::string wire = Wire(r.method, r.target);
      if (r.error.empty()) {
        // The bare 404 has no JSON to parse, so its bytes are compared whole.
        EXPECT_EQ(wire, kBare404);
        continue;
      }
      HTTPReply reply = ParseReply(wire);
      EXPECT_EQ(reply.status, r.status);
      // The 501, 503 and 405 here all carry the reason "Unknown" rather than a standard phrase.
      EXPECT_EQ(reply.reason, "Unknown");
      EXPECT_EQ(reply.Errors(), Errors{r.error});
    }
  }
}

TEST_F(RestHardwareTest, WhatTheMissingPartsLeaveVisible) {
  // All three parts are removed at once, to check what stays visible without any of them.
  Use({.u64_class = false, .drive_b = false, .multi_mode_drives = false});
  EXPECT_FALSE(Send("GET", "/v1/info").JSON().contains("core_version"));
  const json drives = Send("GET", "/v1/drives").JSON()["drives"];
  // Three entries stay listed even with drive B gone; the first is keyed "a", the second "IEC
  // Drive".
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_TRUE(drives[0].contains("a"));
  EXPECT_TRUE(drives[1].contains("IEC Drive"));
  // What the hardware has still works: the 1541 mode and its images.
  PutFile("/USB0/x.d64", std::string(174848, '\0'));
  EXPECT_EQ(Send("PUT", "/v1/drives/a:mount?image=/USB0/x.d64").status, 200);
  EXPECT_EQ(Send("PUT", "/v1/drives/a:set_mode?mode=1541").status, 200);
  // Default hardware has the Ultimate 64 class part, so core_version shows again.
  Use({});
  EXPECT_EQ(Send("GET", "/v1/info").JSON()["core_version"], "1.45");
}

TEST_F(RestHardwareTest, ARefusedROMKeepsTheDriveOutOfItsMode) {
  PutFile("/USB0/x.d71", std::string(349696, '\0'));
  // Both ROMs are zero-filled; only the sizes, 1000 and 32768 bytes, set them apart.
  PutFile("/USB0/bad.rom", std::string(1000, '\0'));
  PutFile("/USB0/good.rom", std::string(32768, '\0'));
  ASSERT_EQ(Send("PUT", "/v1/drives/a:set_mode?mode=1571").status, 200);
  // Loaded while in 1571 mode and refused with 412; the checks below show the drive keeps the 1571
  // mode's ROM marked invalid afterwards.
  ASSERT_EQ(Send("PUT", "/v1/drives/a:load_rom?file=/USB0/bad.rom").status, 412);
  // Going back to 1541 still works, since that mode's ROM was not touched.
  ASSERT_EQ(Send("PUT", "/v1/drives/a:set_mode?mode=1541").status, 200);

  // Asking for 1571 again is refused, and so is mounting a D71, which needs that mode; the mount's
  // reply names that type in Ftype, and the drive stays 1541.
  HTTPReply mode = Send("PUT", "/v1/drives/a:set_mode?mode=1571");
  EXPECT_EQ(mode.status, 412);
  EXPECT_EQ(mode.Errors(), Errors{"Drive ROM is invalid"});
  HTTPReply mount = Send("PUT", "/v1/drives/a:mount?image=/USB0/x.d71");
  EXPECT_EQ(mount.status, 412);
  EXPECT_EQ(mount.Errors(), Errors{"Drive ROM is invalid"});
  EXPECT_EQ(mount.JSON()["Ftype"], 1571);
  EXPECT_EQ(Send("GET", "/v1/drives").JSON()["drives"][0]["a"]["type"], "1541");

  // A good ROM for the mode in use leaves the refused one as it was; images of the mode in
  // use still mount.
  PutFile("/USB0/x.d64", std::string(174848, '\0'));
  // Loaded while in 1541 mode, so it goes to that mode and leaves 1571 refused.
  ASSERT_EQ(Send("PUT", "/v1/drives/a:load_rom?file=/USB0/good.rom").status, 200);
  EXPECT_EQ(Send("PUT", "/v1/drives/a:set_mode?mode=1571").status, 412);
  EXPECT_EQ(Send("PUT", "/v1/drives/a:mount?image=/USB0/x.d64").status, 200);
}

TEST_F(RestHardwareTest, UnsavedChangesKeepTheDiskIn) {
  PutFile("/USB0/x.d64", std::string(174848, '\0'));
  // Mounted unlinked, then marked below as changed.
  ASSERT_EQ(Send("PUT", "/v1/drives/a:mount?image=/USB0/x.d64&mode=unlinked").status, 200);
  {
    // The server handles calls on its own thread, so the device is changed only while its mutex is
    // held.
    std::lock_guard lock(device().mutex);
    device().drives.floppy(DriveName::kA).unsaved_changes = true;
  }
  // Ejecting and mounting over the changed disk are both refused with 403 Forbidden.
  for (const char* target : {"/v1/drives/a:remove", "/v1/drives/a:mount?image=/USB0/x.d64"}) {
    HTTPReply reply = Send("PUT", target);
    EXPECT_EQ(reply.status, 403) << target;
    EXPECT_EQ(reply.reason, "Forbidden");
    EXPECT_EQ(reply.Errors(), Errors{"Disk has been modified, save first"});
  }
  // The refused calls leave the image mounted.
  EXPECT_EQ(Send("GET", "/v1/drives").JSON()["drives"][0]["a"]["image_file"], "/USB0/x.d64");
}

TEST_F(RestHardwareTest, HelpPageAndFlashPages) {
  PutFile("/Flash/html/index.html", "<html>home</html>");
  PutFile("/Flash/html/js/app.js", "var x;");
  PutFile("/USB0/secret.txt", "secret");
  // "secret" is the device's first option here, which the X-Password header below has to match for
  // the /v1 routes.
  Restart(DeviceOptions{"secret"});

  const std::string help = Wire("GET", "/v1/help?command=mount", "X-Password: secret\r\n");
  // The help reply's head is compared byte for byte: no Content-Length, with the body running
  // until the close.
  EXPECT_EQ(help.substr(0, help.find("\r\n\r\n") + 4),
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text_html\r\n\r\n");
  EXPECT_NE(help.find("<html>"), std::string::npos);
  // Without the password the help route answers 403 like any other /v1 route.
  EXPECT_EQ(ParseReply(Wire("GET", "/v1/help")).status, 403);
  HTTPReply no_command = ParseReply(Wire("GET", "/v1/help", "X-Password: secret\r\n"));
  // A help request without command names its function as "none".
  EXPECT_EQ(no_command.Errors(), Errors{"Function none requires parameter command"});

  // Pages need no password, have no Content-Length and end with the connection.
  EXPECT_EQ(Wire("GET", "/index.html"),
            "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<html>home</html>");
  // Any verb serves a page, the path matches regardless of case and the query is passed over.
  EXPECT_EQ(ParseReply(Wire("PUT", "/JS/App.js?v=2")).body, "var x;");
  // %2E decodes to '.', so this names app.js.
  EXPECT_EQ(ParseReply(Wire("GET", "/js/app%2Ejs")).body, "var x;");
  // The root and a folder are no pages, ".." paths plain or encoded never reach USB0, and an
  // unknown /v1 route gets the same bare 404.
  for (const char* target : {"/", "/js", "/none.html", "/../../USB0/secret.txt",
                             "/js/%2E%2E/%2E%2E/%2E%2E/USB0/secret.txt", "/v1/nothing"}) {
    EXPECT_EQ(Wire("GET", target), kBare404) << target;
  }
}

}  // namespace
}  // namespace kelvo::sim::testing
