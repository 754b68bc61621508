// kelvo against kelvo-sim, the simulated device run as its own process: whole user flows
// over both of the device's services (REST and FTP), and the simulator's own command line.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/sim_session.h"
#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

using nlohmann::json;

// Bytes that tell apart every position of a 174848-byte D64.
std::string PatternedImage(std::size_t size) {
  std::string image(size, '\0');
  // Multiplying by 131 alone would repeat every 256 bytes, because 131 × 256 is a multiple of 256;
  // adding i / 256 shifts each 256-byte block by one, so byte 0 is 0 while byte 256 is (33536 + 1)
  // & 0xFF = 1.
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return image;
}

// Each entry of the "drives" array is an object keyed by a drive's letter. The first entry holding
// `name` gives its value, a letter that no entry holds gives JSON null, and a document without
// "drives" makes at() throw.
json Drive(const json& drives, const std::string& name) {
  for (const json& entry : drives.at("drives")) {
    if (entry.contains(name)) return entry.at(name);
  }
  return nullptr;
}

TEST(SimFlowsTest, ImageUploadedMountedListedAndDownloadedUnchanged) {
  SimSession session;
  const std::string image = PatternedImage(174848);
  // Relative names in the commands below are read and written in the sandbox's work folder, which
  // is also where the download is read back from.
  session.sandbox.work().WriteFile("game.d64", image);

  // The folder has to exist before the upload can go into it.
  ASSERT_EQ(session.Run({"fs", "mkdir", "/USB0/games"}).status, 0);
  RunResult upload = session.Run({"fs", "upload", "game.d64", "/USB0/games/Game.d64"});
  ASSERT_EQ(upload.status, 0) << upload;
  RunResult listing = session.Run({"fs", "ls", "/USB0/games"});
  EXPECT_NE(listing.out.find("Game.d64"), std::string::npos) << listing;
  // The listing must show both the uploaded name and its size in bytes.
  EXPECT_NE(listing.out.find("174848"), std::string::npos) << listing;

  // The path differs in case from the uploaded /USB0/games/Game.d64, so a status of 0 shows that
  // the device finds the file whatever the case of its name.
  RunResult mount =
      session.Run({"drives", "mount", "8", "/usb0/games/game.d64", "--mode", "readonly"});
  ASSERT_EQ(mount.status, 0) << mount;
  const json a = Drive(session.RunJSON({"drives", "list"}), "a");
  // After a REST mount the drive shows the image as it was named.
  EXPECT_EQ(a["image_file"], "/usb0/games/game.d64");
  EXPECT_EQ(a["image_path"], "");

  RunResult download = session.Run({"fs", "download", "/USB0/games/Game.d64", "back.d64"});
  ASSERT_EQ(download.status, 0) << download;
  // EXPECT_TRUE of a comparison keeps a failure from printing two 174848-byte strings. The second
  // check compares against the work file as well as the string.
  EXPECT_TRUE(session.sandbox.work().ReadFile("back.d64") == image);
  EXPECT_TRUE(session.sandbox.work().ReadFile("back.d64") ==
              session.sandbox.work().ReadFile("game.d64"));

  ASSERT_EQ(session.Run({"drives", "unmount", "8"}).status, 0);
  // Unmounting empties image_file of drive a again.
  EXPECT_EQ(Drive(session.RunJSON({"drives", "list"}), "a")["image_file"], "");
}

TEST(SimFlowsTest, ProgramLoadedIsReadBackFromMemory) {
  SimSession session;
  // 10 PRINT"HI" at $0801.
  const std::string program("\x01\x08\x0b\x08\x0a\x00\x99\x22\x48\x49\x22\x00\x00\x00", 14);
  session.sandbox.work().WriteFile("hi.prg", program);
  // load-prg-upload sends the local file. The hex expected below is the file's bytes after its
  // first two.
  RunResult load = session.Run({"runners", "load-prg-upload", "hi.prg"});
  ASSERT_EQ(load.status, 0) << load;
  const json memory = session.RunJSON({"machine", "read-mem", "0801", "--length", "12"});
  EXPECT_EQ(memory["data"], "0b080a009922484922000000");
  // The same read without --json prints a dump: the address, then the bytes in upper-case hex with
  // an extra space after the eighth.
  RunResult dump = session.Run({"machine", "read-mem", "0801", "--length", "12"});
  EXPECT_NE(dump.out.find("0801: 0B 08 0A 00 99 22 48 49  22 00 00 00"), std::string::npos) << dump;

  // Writing two bytes at $D020 and reading them back checks write-mem against read-mem.
  ASSERT_EQ(session.Run({"machine", "write-mem", "d020", "0102"}).status, 0);
  EXPECT_EQ(session.RunJSON({"machine", "read-mem", "d020", "--length", "2"})["data"], "0102");
}

TEST(SimFlowsTest, CreatedImagesAreFormattedAndMountable) {
  SimSession session;
  // Asking for 40 tracks gives an image larger than the 174848 bytes of the first test, and info
  // must report 196608 somewhere in its JSON.
  RunResult create =
      session.Run({"files", "create-d64", "/USB0/new.d64", "--tracks", "40", "--name", "NEW DISK"});
  ASSERT_EQ(create.status, 0) << create;
  const json info = session.RunJSON({"files", "info", "/USB0/new.d64"});
  EXPECT_EQ(info.dump().find("196608") != std::string::npos, true) << info.dump();

  // The image is downloaded so that its size and bytes can be checked on the host.
  ASSERT_EQ(session.Run({"fs", "download", "/USB0/new.d64", "new.d64"}).status, 0);
  const std::string image = session.sandbox.work().ReadFile("new.d64");
  ASSERT_EQ(image.size(), 196608u);
  EXPECT_EQ(image.substr(0x16500, 3), "\x12\x01\x41");
  EXPECT_EQ(image.substr(0x16590, 9), "NEW DISK\xA0");

  ASSERT_EQ(session.Run({"files", "create-d81", "/SD/big.d81"}).status, 0);
  ASSERT_EQ(session.Run({"fs", "download", "/SD/big.d81", "big.d81"}).status, 0);
  // mount-upload sends a local file instead of naming one on the device. Unit 9 then appears as
  // drive b in the list.
  RunResult mount = session.Run({"drives", "mount-upload", "9", "big.d81"});
  ASSERT_EQ(mount.status, 0) << mount;
  const json b = Drive(session.RunJSON({"drives", "list"}), "b");
  // A raw upload is kept under a counter name in the device's upload folder.
  EXPECT_EQ(b["image_file"], "/Temp/cache/upload/temp0001");
  EXPECT_EQ(b["image_path"], "");

  // 300 tracks is refused, and kelvo exits with 1.
  RunResult dnp = session.Run({"files", "create-dnp", "/SD/x.dnp", "--tracks", "300"});
  EXPECT_EQ(dnp.status, 1);
}

TEST(SimFlowsTest, NetworkPasswordIsNeededOnBothServices) {
  // Started with --password, the simulator refuses both the REST request behind info and the FTP
  // listing behind fs ls until KELVO_PASSWORD is given.
  SimSession session({"--password", "secret"});
  RunResult refused = session.Run({"info"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Forbidden."), std::string::npos) << refused;
  EXPECT_EQ(session.Run({"fs", "ls", "/"}).status, 1);

  // Run adds these names to the environment after the host and ports, so a name given here wins on
  // a clash.
  const std::map<std::string, std::string> password = {{"KELVO_PASSWORD", "secret"}};
  RunResult info = session.Run({"info"}, password);
  EXPECT_EQ(info.status, 0) << info;
  // The info output names the simulated model.
  EXPECT_NE(info.out.find("C64 Ultimate (sim)"), std::string::npos);
  RunResult listing = session.Run({"fs", "ls", "/"}, password);
  EXPECT_EQ(listing.status, 0) << listing;
  EXPECT_NE(listing.out.find("USB0"), std::string::npos) << listing;
}

TEST(SimFlowsTest, DeviceRefusalsReachTheUser) {
  SimSession session;
  RunResult mount = session.Run({"drives", "mount", "8", "/USB0/none.d64"});
  EXPECT_EQ(mount.status, 1);
  EXPECT_NE(mount.err.find("Cannot open file"), std::string::npos) << mount;
  RunResult info = session.Run({"files", "info", "/USB0/none.prg"});
  EXPECT_EQ(info.status, 1);
  EXPECT_NE(info.err.find("FILE DOESN'T EXIST"), std::string::npos) << info;
  RunResult read = session.Run({"machine", "read-mem", "ffff", "--length", "2"});
  EXPECT_EQ(read.status, 1);
  EXPECT_NE(read.err.find("2 bytes from $FFFF run past $FFFF"), std::string::npos) << read;
}

TEST(SimCommandLineTest, StopsCleanlyAndRemovesOnlyItsOwnFolder) {
  std::string fresh;
  {
    // Without --root the simulator makes a storage folder of its own, holding USB0 and SD.
    SimProcess sim(KELVO_SIM_BINARY, {});
    fresh = sim.storage();
    ASSERT_TRUE(std::filesystem::is_directory(fresh + "/USB0"));
    ASSERT_TRUE(std::filesystem::is_directory(fresh + "/SD"));
    // Stop must end the process with status 0 and a stopped line in its output.
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(sim.output().find("kelvo-sim: stopped"), std::string::npos) << sim.output();
  }
  // Once the process object is gone, its own folder is removed too.
  EXPECT_FALSE(std::filesystem::exists(fresh));

  TempDir root;
  // A given --root keeps its files, and the simulator adds the SD folder the root lacked.
  root.WriteFile("USB0/kept.prg", "\x01\x08");
  {
    SimSession session({"--root", root.path()});
    RunResult listing = session.Run({"fs", "ls", "/USB0"});
    EXPECT_NE(listing.out.find("kept.prg"), std::string::npos) << listing;
    EXPECT_EQ(session.sim.Stop(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(root.Join("USB0/kept.prg")));
  EXPECT_TRUE(std::filesystem::is_directory(root.Join("SD")));
}

TEST(SimFlowsTest, SettingsChangedSavedAndKeptAcrossARestart) {
  TempDir root;
  {
    SimSession session({"--root", root.path()});
    // The category and value are given in lower case here and the set still succeeds. The output
    // tells that the change is not in flash yet.
    RunResult set = session.Run({"settings", "set", "drive b settings", "drive", "enabled"});
    ASSERT_EQ(set.status, 0) << set;
    EXPECT_NE(set.out.find("not saved"), std::string::npos) << set;
    ASSERT_EQ(session.Run({"settings", "set", "Drive B Settings", "Drive Bus ID", "11"}).status, 0);
    // Bus ID 7 lies outside 8 to 11 and is refused with status 1, with the range named in the
    // error.
    RunResult refused = session.Run({"settings", "set", "Drive B Settings", "Drive Bus ID", "7"});
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_NE(refused.err.find("8 to 11"), std::string::npos) << refused;
    // Save reports the categories it wrote, and only Drive B Settings had changes.
    const json saved = session.RunJSON({"settings", "save"});
    EXPECT_EQ(saved["data"]["written"], json({"Drive B Settings"})) << saved;
    EXPECT_EQ(session.sim.Stop(), 0);
  }
  // A new simulator on the same root reads back the saved Enabled drive and bus ID 11.
  SimSession session({"--root", root.path()});
  const json drive_b = session.RunJSON({"settings", "list", "Drive B Settings"});
  EXPECT_EQ(drive_b["Drive B Settings"]["Drive"], "Enabled") << drive_b;
  EXPECT_EQ(drive_b["Drive B Settings"]["Drive Bus ID"], 11) << drive_b;

  // An unsaved change goes with a load from flash; a reset brings the factory values.
  ASSERT_EQ(session.Run({"settings", "set", "Drive B Settings", "Drive Bus ID", "10"}).status, 0);
  ASSERT_EQ(session.Run({"settings", "load"}).status, 0);
  // After load the current value is the saved 11, not the unsaved 10.
  EXPECT_EQ(session.RunJSON({"settings", "get", "Drive B Settings",
                             "Drive Bus ID"})["Drive B Settings"]["Drive Bus ID"]["current"],
            11);
  // --yes answers the reset prompt in advance.
  ASSERT_EQ(session.Run({"settings", "reset", "--yes"}).status, 0);
  EXPECT_EQ(session.RunJSON({"settings", "list", "Drive B Settings"})["Drive B Settings"]["Drive"],
            "Disabled");
}

TEST(SimFlowsTest, NetworkPasswordSetOverRESTGuardsTheNextRequest) {
  SimSession session;
  RunResult set =
      session.Run({"settings", "set", "Network Settings", "Network Password", "s3cret"});
  // The set must succeed without echoing the new password.
  ASSERT_EQ(set.status, 0) << set;
  EXPECT_EQ(set.out.find("s3cret"), std::string::npos) << set;
  // The very next REST request, made without KELVO_PASSWORD, is refused.
  EXPECT_EQ(session.Run({"settings", "list"}).status, 1);
  // The FTP service asks for the same password from then on.
  EXPECT_EQ(session.Run({"fs", "ls", "/USB0"}).status, 1);
  RunResult ftp = session.Run({"fs", "ls", "/USB0"}, {{"KELVO_PASSWORD", "s3cret"}});
  EXPECT_EQ(ftp.status, 0) << ftp;
  // Even a verbose listing of the category keeps the password out of both outputs.
  RunResult listed = session.Run({"settings", "list", "Network Settings", "--verbose"},
                                 {{"KELVO_PASSWORD", "s3cret"}});
  EXPECT_EQ(listed.status, 0) << listed;
  EXPECT_EQ(listed.out.find("s3cret"), std::string::npos) << listed;
  EXPECT_EQ(listed.err.find("s3cret"), std::string::npos) << listed;
}

TEST(SimCommandLineTest, BadFlagsExitWith2) {
  Sandbox sandbox(KELVO_SIM_BINARY);
  // Each case pairs the arguments with the first line of error they must print.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus"}, "kelvo-sim: unknown flag --bogus\n"},
      {{"--http-port"}, "kelvo-sim: flag --http-port needs a value\n"},
      {{"--ftp-port=70000"},
       "kelvo-sim: invalid value \"70000\" for --ftp-port: a port is a number from 0 to 65535\n"},
      {{"--password", "ab"}, "kelvo-sim: a network password has 3 to 31 characters\n"},
      {{"stray"}, "kelvo-sim: unexpected argument \"stray\"\n"},
  };
  // Every bad flag exits with 2. It prints its own line and then the hint to --help on standard
  // error, and nothing on standard output.
  for (const Case& c : cases) {
    RunResult result = sandbox.Run(c.args);
    EXPECT_EQ(result.status, 2) << result;
    EXPECT_EQ(result.err, c.error + "Run 'kelvo-sim --help' for usage.\n");
    EXPECT_EQ(result.out, "");
  }
  // --help exits 0 and prints the usage line.
  RunResult help = sandbox.Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("kelvo-sim [--listen ADDR] [--http-port N]"), std::string::npos);
}

TEST(SimCommandLineTest, PortInUseIsReported) {
  SimProcess first(KELVO_SIM_BINARY, {});
  Sandbox sandbox(KELVO_SIM_BINARY);
  // The second simulator asks for the HTTP port that the first one holds, with FTP on port 0 so
  // that only the REST port clashes. It exits 1 and names the address it could not listen on.
  RunResult second =
      sandbox.Run({"--http-port", std::to_string(first.http_port()), "--ftp-port", "0"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(
      second.err.find("REST service: listen on 127.0.0.1:" + std::to_string(first.http_port())),
      std::string::npos)
      << second;
}

}  // namespace
}  // namespace kelvo::testing
