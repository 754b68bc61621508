/*
 * Sends every endpoint row through a real Client to a TestDevice and checks the exact method,
 * target, headers and body the device received. The expected targets therefore record each row's
 * escaping and parameter conditions. Each entry of kRowCases pairs one call with what the device
 * must see, and uploads read files written into a ScratchDir, whose paths reach each case through
 * Files. Separate tests cover the password header, device errors, a lone "%" in a path, files that
 * cannot be opened, closing the upload's file on every outcome, and a connection to a port nothing
 * listens on.
 */
#include "internal/api/endpoints.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "internal/api/client.h"
#include "internal/platform/scratch_for_test.h"
#include "tests/testdevice/test_device.h"

namespace kelvo::api {
namespace {

using kelvo::testing::Misbehaviour;
using kelvo::testing::RecordedRequest;
using kelvo::testing::Reply;
using kelvo::testing::TestDevice;
namespace ep = endpoints;

// Bytes that a text-mode stream or a string helper would mangle.
const std::string kPayload = std::string("PK\0\x01\r\n\xFF\x1A end", 12);

// Local files the upload rows send.
struct Files {
  std::string payload;  // holds kPayload
  std::string empty;    // holds nothing
};

// send makes the single call under test, and method and target are compared with the one recorded
// request. body picks the check that applies: no body, a file streamed chunked (the payload or the
// empty file), or the JSON batch.
struct RowCase {
  const char* name;
  std::function<Result<Response>(const Client&, const Files&)> send;
  const char* method;
  const char* target;
  enum Body { kNoBody, kPayloadBody, kEmptyBody, kJSONBody } body = kNoBody;
};

// The settings batch the JSON row sends.
const std::string kBatch = R"({"Drive A Settings":{"Drive Bus ID":9}})";

// The test log names the case instead of dumping its bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// Every row of the endpoint table, then the edge cases of its conditions and routes.
const RowCase kRowCases[] = {
    {"DrivesList", [](const Client& c, const Files&) { return c.Call(ep::kDrivesList); }, "GET",
     "/v1/drives"},
    {"DrivesMount",
     [](const Client& c, const Files&) {
       // type is passed before mode, yet the target lists mode first. The expected query has its
       // keys in alphabetical order, not in the row's order.
       return c.DrivesMount("8", "/usb0/games.d64", "d64", "readonly");
     },
     "PUT", "/v1/drives/8:mount?image=%2Fusb0%2Fgames.d64&mode=readonly&type=d64"},
    {"DrivesMountImageOnly",
     [](const Client& c, const Files&) { return c.DrivesMount("8", "/usb0/games.d64", "", ""); },
     "PUT", "/v1/drives/8:mount?image=%2Fusb0%2Fgames.d64"},
    {"DrivesMountSpaceInImage",
     [](const Client& c, const Files&) { return c.DrivesMount("a", "/usb0/a b.d64", "", ""); },
     "PUT", "/v1/drives/a:mount?image=%2Fusb0%2Fa+b.d64"},
    {"DrivesMountUpload",
     [](const Client& c, const Files& f) {
       // The query comes from the row and the file becomes the body. mode and type again appear in
       // alphabetical order.
       return c.DrivesMountUpload("8", f.payload, "g64", "unlinked");
     },
     "POST", "/v1/drives/8:mount?mode=unlinked&type=g64", RowCase::kPayloadBody},
    {"DrivesMountUploadNoQuery",
     [](const Client& c, const Files& f) { return c.DrivesMountUpload("b", f.payload, "", ""); },
     "POST", "/v1/drives/b:mount", RowCase::kPayloadBody},
    {"DrivesRemove", [](const Client& c, const Files&) { return c.DrivesRemove("9"); }, "PUT",
     "/v1/drives/9:remove"},
    {"DrivesReset", [](const Client& c, const Files&) { return c.DrivesReset("10"); }, "PUT",
     "/v1/drives/10:reset"},
    {"DrivesOn", [](const Client& c, const Files&) { return c.DrivesOn("softiec"); }, "PUT",
     "/v1/drives/softiec:on"},
    {"DrivesOff", [](const Client& c, const Files&) { return c.DrivesOff("A"); }, "PUT",
     "/v1/drives/A:off"},
    {"DrivesLoadROM",
     [](const Client& c, const Files&) { return c.DrivesLoadROM("8", "/usb0/speeddos.rom"); },
     "PUT", "/v1/drives/8:load_rom?file=%2Fusb0%2Fspeeddos.rom"},
    {"DrivesLoadROMUpload",
     [](const Client& c, const Files& f) { return c.DrivesLoadROMUpload("8", f.payload); }, "POST",
     "/v1/drives/8:load_rom", RowCase::kPayloadBody},
    {"DrivesSetMode", [](const Client& c, const Files&) { return c.DrivesSetMode("8", "1541"); },
     "PUT", "/v1/drives/8:set_mode?mode=1541"},
    {"FilesInfo", [](const Client& c, const Files&) { return c.FilesInfo("/usb0/games/*.d64"); },
     "GET", "/v1/files//usb0/games/*.d64:info"},
    {"FilesInfoSpaceEscaped",
     [](const Client& c, const Files&) { return c.FilesInfo("/usb0/my games/a.prg"); }, "GET",
     "/v1/files//usb0/my%20games/a.prg:info"},
    {"FilesInfoQuestionMarkStaysInPath",
     [](const Client& c, const Files&) { return c.FilesInfo("/usb0/a?b.prg"); }, "GET",
     "/v1/files//usb0/a%3Fb.prg:info"},
    {"FilesInfoHashStaysInPath",
     [](const Client& c, const Files&) { return c.FilesInfo("/usb0/a#b.prg"); }, "GET",
     "/v1/files//usb0/a%23b.prg:info"},
    {"FilesInfoPercentPlusAmpersandColon",
     [](const Client& c, const Files&) { return c.FilesInfo("/usb0/100%+a&b:c.prg"); }, "GET",
     "/v1/files//usb0/100%25%2Ba%26b%3Ac.prg:info"},
    {"FilesCreateD64",
     [](const Client& c, const Files&) {
       // 35 is positive, so tracks is sent. The space in the disk name becomes "+" in the query,
       // whereas a space in the path becomes "%20".
       return c.FilesCreateD64("/usb0/newdisk.d64", 35, "MY DISK");
     },
     "PUT", "/v1/files//usb0/newdisk.d64:create_d64?diskname=MY+DISK&tracks=35"},
    {"FilesCreateD64ZeroTracks",
     [](const Client& c, const Files&) { return c.FilesCreateD64("/usb0/n.d64", 0, "N"); }, "PUT",
     "/v1/files//usb0/n.d64:create_d64?diskname=N"},
    {"FilesCreateD64NegativeTracksNoName",
     [](const Client& c, const Files&) { return c.FilesCreateD64("/usb0/n.d64", -1, ""); }, "PUT",
     "/v1/files//usb0/n.d64:create_d64"},
    {"FilesCreateD71",
     [](const Client& c, const Files&) { return c.FilesCreateD71("/usb0/a.d71", "DATA"); }, "PUT",
     "/v1/files//usb0/a.d71:create_d71?diskname=DATA"},
    {"FilesCreateD71NoName",
     [](const Client& c, const Files&) { return c.FilesCreateD71("/usb0/a.d71", ""); }, "PUT",
     "/v1/files//usb0/a.d71:create_d71"},
    {"FilesCreateD71QueryInPathEscaped",
     [](const Client& c, const Files&) { return c.FilesCreateD71("/usb0/x?y=1", "N"); }, "PUT",
     "/v1/files//usb0/x%3Fy%3D1:create_d71?diskname=N"},
    {"FilesCreateD81",
     [](const Client& c, const Files&) { return c.FilesCreateD81("/usb0/a.d81", "BIG"); }, "PUT",
     "/v1/files//usb0/a.d81:create_d81?diskname=BIG"},
    {"FilesCreateDNP",
     [](const Client& c, const Files&) { return c.FilesCreateDNP("/usb0/a.dnp", 255, "HD"); },
     "PUT", "/v1/files//usb0/a.dnp:create_dnp?diskname=HD&tracks=255"},
    {"FilesCreateDNPZeroTracksSent",
     [](const Client& c, const Files&) { return c.FilesCreateDNP("/usb0/a.dnp", 0, ""); }, "PUT",
     "/v1/files//usb0/a.dnp:create_dnp?tracks=0"},
    {"FilesCreateDNPNegativeTracksSent",
     [](const Client& c, const Files&) { return c.FilesCreateDNP("/usb0/a.dnp", -5, ""); }, "PUT",
     "/v1/files//usb0/a.dnp:create_dnp?tracks=-5"},
    {"MachineReset", [](const Client& c, const Files&) { return c.Call(ep::kMachineReset); }, "PUT",
     "/v1/machine:reset"},
    {"MachineReboot", [](const Client& c, const Files&) { return c.Call(ep::kMachineReboot); },
     "PUT", "/v1/machine:reboot"},
    {"MachinePause", [](const Client& c, const Files&) { return c.Call(ep::kMachinePause); }, "PUT",
     "/v1/machine:pause"},
    {"MachineResume", [](const Client& c, const Files&) { return c.Call(ep::kMachineResume); },
     "PUT", "/v1/machine:resume"},
    {"MachinePoweroff", [](const Client& c, const Files&) { return c.Call(ep::kMachinePoweroff); },
     "PUT", "/v1/machine:poweroff"},
    {"MachineMenuButton",
     [](const Client& c, const Files&) { return c.Call(ep::kMachineMenuButton); }, "PUT",
     "/v1/machine:menu_button"},
    {"MachineWriteMem",
     [](const Client& c, const Files&) { return c.MachineWriteMem("D020", "0102"); }, "PUT",
     "/v1/machine:writemem?address=D020&data=0102"},
    {"MachineWriteMemFile",
     [](const Client& c, const Files& f) { return c.MachineWriteMemFile("0801", f.payload); },
     "POST", "/v1/machine:writemem?address=0801", RowCase::kPayloadBody},
    {"MachineReadMem", [](const Client& c, const Files&) { return c.MachineReadMem("0400", 1000); },
     "GET", "/v1/machine:readmem?address=0400&length=1000"},
    {"MachineReadMemNoLength",
     [](const Client& c, const Files&) { return c.MachineReadMem("0400", 0); }, "GET",
     "/v1/machine:readmem?address=0400"},
    {"MachineDebugReg", [](const Client& c, const Files&) { return c.Call(ep::kMachineDebugReg); },
     "GET", "/v1/machine:debugreg"},
    {"MachineDebugRegSet",
     [](const Client& c, const Files&) { return c.Call(ep::kMachineDebugRegSet, {}, {"AB"}); },
     "PUT", "/v1/machine:debugreg?value=AB"},
    {"SidPlay", [](const Client& c, const Files&) { return c.SidPlay("/usb0/music.sid", 2); },
     "PUT", "/v1/runners:sidplay?file=%2Fusb0%2Fmusic.sid&songnr=2"},
    {"SidPlayNoSong", [](const Client& c, const Files&) { return c.SidPlay("/usb0/m.sid", 0); },
     "PUT", "/v1/runners:sidplay?file=%2Fusb0%2Fm.sid"},
    {"SidPlayUpload", [](const Client& c, const Files& f) { return c.SidPlayUpload(f.payload, 3); },
     "POST", "/v1/runners:sidplay?songnr=3", RowCase::kPayloadBody},
    {"SidPlayUploadNoSong",
     [](const Client& c, const Files& f) { return c.SidPlayUpload(f.payload, 0); }, "POST",
     "/v1/runners:sidplay", RowCase::kPayloadBody},
    {"ModPlay",
     [](const Client& c, const Files&) { return c.Call(ep::kModPlay, {}, {"/usb0/a.mod"}); }, "PUT",
     "/v1/runners:modplay?file=%2Fusb0%2Fa.mod"},
    {"ModPlayUpload", [](const Client& c, const Files& f) { return c.ModPlayUpload(f.payload); },
     "POST", "/v1/runners:modplay", RowCase::kPayloadBody},
    {"LoadPRG",
     [](const Client& c, const Files&) { return c.Call(ep::kLoadPRG, {}, {"/usb0/a.prg"}); }, "PUT",
     "/v1/runners:load_prg?file=%2Fusb0%2Fa.prg"},
    {"LoadPRGUpload", [](const Client& c, const Files& f) { return c.LoadPRGUpload(f.payload); },
     "POST", "/v1/runners:load_prg", RowCase::kPayloadBody},
    {"RunPRG",
     [](const Client& c, const Files&) { return c.Call(ep::kRunPRG, {}, {"/usb0/a.prg"}); }, "PUT",
     "/v1/runners:run_prg?file=%2Fusb0%2Fa.prg"},
    {"RunPRGUpload", [](const Client& c, const Files& f) { return c.RunPRGUpload(f.payload); },
     "POST", "/v1/runners:run_prg", RowCase::kPayloadBody},
    {"RunCRT",
     [](const Client& c, const Files&) { return c.Call(ep::kRunCRT, {}, {"/usb0/a.crt"}); }, "PUT",
     "/v1/runners:run_crt?file=%2Fusb0%2Fa.crt"},
    {"RunCRTUpload", [](const Client& c, const Files& f) { return c.RunCRTUpload(f.payload); },
     "POST", "/v1/runners:run_crt", RowCase::kPayloadBody},
    {"RunCRTUploadEmptyFile",
     [](const Client& c, const Files& f) { return c.RunCRTUpload(f.empty); }, "POST",
     "/v1/runners:run_crt", RowCase::kEmptyBody},
    {"StreamsStart",
     [](const Client& c, const Files&) { return c.StreamsStart("video", "239.0.1.64:11000"); },
     "PUT", "/v1/streams/video:start?ip=239.0.1.64%3A11000"},
    {"StreamsStop", [](const Client& c, const Files&) { return c.StreamsStop("audio"); }, "PUT",
     "/v1/streams/audio:stop"},
    {"ConfigsList", [](const Client& c, const Files&) { return c.ConfigsList(); }, "GET",
     "/v1/configs"},
    {"ConfigsShowCategory",
     [](const Client& c, const Files&) { return c.ConfigsShow("Drive A Settings"); }, "GET",
     "/v1/configs/Drive%20A%20Settings"},
    {"ConfigsShowItemWildcards",
     [](const Client& c, const Files&) { return c.ConfigsShow("Drive ? Settings", "Drive*"); },
     "GET", "/v1/configs/Drive%20%3F%20Settings/Drive*"},
    {"ConfigsShowSlashAndColonInNames",
     [](const Client& c, const Files&) {
       // Both the "/" and the ":" in the item name are escaped, so the device sees one item name
       // and no command suffix.
       return c.ConfigsShow("C64 and Cartridge Settings", "Bus Sharing - I/O1:");
     },
     "GET", "/v1/configs/C64%20and%20Cartridge%20Settings/Bus%20Sharing%20-%20I%2FO1%3A"},
    {"ConfigsSet",
     [](const Client& c, const Files&) {
       // The "+" in the value is escaped to %2B so that it is not read back as a space, while the
       // real space is written as "+".
       return c.ConfigsSet("Audio Mixer", "Vol Master", "+6 dB");
     },
     "PUT", "/v1/configs/Audio%20Mixer/Vol%20Master?value=%2B6+dB"},
    {"ConfigsSetEmptyValueSent",
     [](const Client& c, const Files&) {
       // value has no condition, so the empty text still goes out as "value=" instead of being
       // left out.
       return c.ConfigsSet("Network Settings", "Host Name", "");
     },
     "PUT", "/v1/configs/Network%20Settings/Host%20Name?value="},
    {"ConfigsBatch", [](const Client& c, const Files&) { return c.ConfigsBatch(kBatch); }, "POST",
     "/v1/configs", RowCase::kJSONBody},
    {"ConfigsSave", [](const Client& c, const Files&) { return c.ConfigsSave(); }, "PUT",
     "/v1/configs:save_to_flash"},
    {"ConfigsLoad", [](const Client& c, const Files&) { return c.ConfigsLoad(); }, "PUT",
     "/v1/configs:load_from_flash"},
    {"ConfigsReset", [](const Client& c, const Files&) { return c.ConfigsReset(); }, "PUT",
     "/v1/configs:reset_to_default"},
    {"Version", [](const Client& c, const Files&) { return c.Call(ep::kVersion); }, "GET",
     "/v1/version"},
    {"Info", [](const Client& c, const Files&) { return c.Call(ep::kInfo); }, "GET", "/v1/info"},
};

// Runs once for each entry of kRowCases.
class EndpointRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(EndpointRowTest, DeviceSeesTheRequestOfTheRow) {
  const RowCase& row = GetParam();
  // Fresh files for each case. Write returns the path that the upload calls are given.
  platform::testing::ScratchDir scratch;
  const Files files{scratch.Write("payload.bin", kPayload), scratch.Write("empty.bin", "")};
  TestDevice device;
  Client client = NewClient(device.host(), device.port(), false);
  // A memory read takes only as many bytes as it asked for.
  if (const std::string target = row.target; target.rfind("/v1/machine:readmem", 0) == 0) {
    const std::size_t length = target.find("length=1000") != std::string::npos ? 1000 : 256;
    device.On("GET", "/v1/machine:readmem", Reply::Raw(std::string(length, 'm')));
  }

  // Success means the exchange completed and the device reported no errors.
  Result<Response> result = row.send(client, files);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->Errors.empty());

  // Each row sends exactly one request, with no extra request before it and no retry.
  ASSERT_EQ(device.RequestCount(), 1u);
  const RecordedRequest seen = device.LastRequest();
  EXPECT_EQ(seen.method, row.method);
  EXPECT_EQ(seen.target, row.target);
  // This client was made without a password, so no X-Password header may appear.
  EXPECT_FALSE(seen.HasHeader("X-Password"));
  // Only the JSON batch carries a Content-Length. File uploads are chunked, and rows without a
  // body send neither.
  EXPECT_EQ(seen.has_content_length, row.body == RowCase::kJSONBody);
  if (row.body == RowCase::kNoBody) {
    EXPECT_FALSE(seen.HasHeader("Content-Type"));
    EXPECT_FALSE(seen.chunked);
    EXPECT_EQ(seen.body_size, 0u);
  } else if (row.body == RowCase::kJSONBody) {
    // The device takes exactly this type, and reads the body into one buffer.
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");
    EXPECT_FALSE(seen.chunked);
    EXPECT_TRUE(seen.complete);
    EXPECT_EQ(seen.body, kBatch);
  } else {
    // File uploads go out as octet-stream in chunked encoding. Comparing the body byte for byte
    // with kPayload catches any change to its bytes, and the empty file must arrive as an empty
    // body.
    EXPECT_EQ(seen.Header("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(seen.chunked);
    EXPECT_TRUE(seen.complete);
    EXPECT_EQ(seen.body, row.body == RowCase::kPayloadBody ? kPayload : "");
  }
}

// Each case becomes its own test, named after its name field.
INSTANTIATE_TEST_SUITE_P(AllRows, EndpointRowTest, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers a PUT and a chunked POST upload, because they go through Call and Upload respectively.
TEST(EndpointTest, ForwardsThePasswordOnEveryKindOfRequest) {
  platform::testing::ScratchDir scratch;
  const std::string file = scratch.Write("a.prg", "x");
  TestDevice device;
  // This client is given a password as its fourth argument, and every recorded request must carry
  // it in X-Password.
  Client client = NewClient(device.host(), device.port(), false, "s3cret");
  ASSERT_TRUE(client.DrivesReset("8"));
  ASSERT_TRUE(client.RunPRGUpload(file));
  for (const RecordedRequest& seen : device.Requests()) {
    EXPECT_EQ(seen.Header("X-Password"), "s3cret") << seen.target;
  }
}

// A 400 reply with an errors list still gives a Result holding a Response. The device's errors and
// status travel inside it and are not turned into a transport failure.
TEST(EndpointTest, DeviceErrorsComeBackInTheResponse) {
  TestDevice device;
  device.On("PUT", "/v1/drives/8:mount", Reply::Errors({"Invalid Drive '8'"}, 400));
  Client client = NewClient(device.host(), device.port(), false);
  Result<Response> result = client.DrivesMount("8", "/usb0/a.d64", "", "");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->Errors, std::vector<std::string>{"Invalid Drive '8'"});
  EXPECT_EQ(result->StatusCode, 400);
}

// A "%" in a name is the name's own, not the start of an escape.
TEST(EndpointTest, LonePercentInAddressedArgumentIsSent) {
  TestDevice device;
  Client client = NewClient(device.host(), device.port(), false);
  // The expected "%25" shows the "%" is escaped on its own rather than taken as the start of an
  // escape.
  Result<Response> result = client.FilesInfo("/usb0/100%.prg");
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(device.RequestCount(), 1u);
  EXPECT_EQ(device.LastRequest().target, "/v1/files//usb0/100%25.prg:info");
}

// path builds a path inside the scratch directory, and reason is the system's error text expected
// at the end of the message.
struct UnopenableCase {
  const char* name;
  std::string (*path)(const platform::testing::ScratchDir&);
  const char* reason;
};

// The test log names the case instead of dumping its bytes.
void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }

// Runs once for each path that cannot be opened as a file.
class UploadUnopenableTest : public ::testing::TestWithParam<UnopenableCase> {};

TEST_P(UploadUnopenableTest, FailsBeforeSendingAnything) {
  platform::testing::ScratchDir scratch;
  const std::string path = GetParam().path(scratch);
  TestDevice device;
  Client client = NewClient(device.host(), device.port(), false);

  // DrivesMountUpload stands for every upload row, since each goes through Client::Upload, which
  // opens the file before any request is built.
  Result<Response> result = client.DrivesMountUpload("8", path, "d64", "");
  ASSERT_FALSE(result.has_value());
  // The open error is nested under "failed to open file", and the device must see no request at
  // all.
  EXPECT_EQ(result.error(), "failed to open file: open " + path + ": " + GetParam().reason);
  EXPECT_EQ(device.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, UploadUnopenableTest,
    ::testing::Values(UnopenableCase{"Missing",
                                     [](const platform::testing::ScratchDir& s) {
                                       // Nothing is written at this path, so opening it finds no
                                       // such file.
                                       return s.Sub("none.d64");
                                     },
                                     "No such file or directory"},
                      UnopenableCase{"Folder",
                                     [](const platform::testing::ScratchDir& s) {
                                       // Writing a file inside makes folder.d64 a directory, so
                                       // the path exists but cannot be opened as a file.
                                       s.Write("folder.d64/inner", "");
                                       return s.Sub("folder.d64");
                                     },
                                     "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// How many descriptors of this process have `path` open.
std::size_t DescriptorsOn(const std::string& path) {
  // Compares the targets of the links in /proc/self/fd, so it works only where that directory
  // exists. canonical resolves the path the way those links show it, and links that cannot be read
  // are skipped through ec.
  std::size_t count = 0;
  const std::filesystem::path target = std::filesystem::canonical(path);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == target) ++count;
  }
  return count;
}

// The upload's file must be closed on every way out, a failed exchange included.
TEST(EndpointTest, UploadClosesTheFileWhateverTheOutcome) {
  platform::testing::ScratchDir scratch;
  const std::string file = scratch.Write("song.sid", kPayload);
  TestDevice device;
  // One route fails at the transport level, closing without a reply, and the other with a device
  // error, so both ways out of Upload are exercised.
  device.On("POST", "/v1/runners:sidplay", Reply::Misbehave(Misbehaviour::kCloseWithoutReply));
  device.On("POST", "/v1/runners:run_prg", Reply::Errors({"no"}, 500));
  Client client = NewClient(device.host(), device.port(), false);

  Result<Response> failed = client.SidPlayUpload(file, 1);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().rfind("HTTP request failed: ", 0), 0u) << failed.error();
  // Checked right after the call returns: the file must already be closed, not only when the
  // client is destroyed.
  EXPECT_EQ(DescriptorsOn(file), 0u);

  // A 500 carrying errors still counts as a response, so the result has a value. The file must be
  // closed afterwards all the same.
  ASSERT_TRUE(client.RunPRGUpload(file).has_value());
  EXPECT_EQ(DescriptorsOn(file), 0u);
}

TEST(EndpointTest, TransportFailureReachesTheCallerUnchanged) {
  // The device is destroyed when the block ends, so the client then connects to a port where
  // nothing is listening.
  int port = 0;
  {
    TestDevice closed;
    port = closed.port();
  }
  Client client = NewClient("127.0.0.1", port, false);
  Result<Response> result = client.DrivesOn("8");
  ASSERT_FALSE(result.has_value());
  // The transport's error reaches the caller as the Result's error, with its prefix intact.
  EXPECT_EQ(result.error().rfind("HTTP request failed: ", 0), 0u) << result.error();
}

}  // namespace
}  // namespace kelvo::api
