// The streams and files commands through the built program against the test device: one
// request and its report each. The requests and reports of every case, the refusals and the
// failures are tested in-process (cmd/kelvo/streams_files_test.cpp).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/device_commands.h"

namespace kelvo::testing {
namespace {

using StreamsFilesTest = DeviceCommandTest;

TEST_F(StreamsFilesTest, StartAStreamAndCreateAnImage) {
  RunResult stream = Run({"streams", "start", "audio", "192.168.1.100"});
  EXPECT_EQ(stream.status, 0) << stream;
  EXPECT_EQ(stream.out, "✓ Stream started\n  destination: 192.168.1.100:11001\n  stream: audio\n");
  EXPECT_EQ(stream.err, "");

  RunResult image = RunJSON({"files", "create-d64", "/usb0/new.d64", "--name", "MY DISK"});
  EXPECT_EQ(image.status, 0) << image;
  EXPECT_EQ(ParseOut(image),
            StatusJSON("D64 image created", true,
                       {{"name", "MY DISK"}, {"path", "/usb0/new.d64"}, {"tracks", 35}}));
  EXPECT_EQ(Seen(), (std::vector<std::string>{
                        "PUT /v1/streams/audio:start?ip=192.168.1.100",
                        "PUT /v1/files//usb0/new.d64:create_d64?diskname=MY+DISK&tracks=35"}));
}

}  // namespace
}  // namespace kelvo::testing
