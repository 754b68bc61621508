// The user's ROM images: read from a folder by their names with the sizes checked, and a
// memory read by DMA seeing them where the processor port banks them in. The images here are
// patterned bytes made by the test, never the machine's own.

#include "internal/sim/rom_images.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "internal/platform/scratch_for_test.h"
#include "internal/sim/machine_state.h"
#include "internal/sim/rest_fixture_for_test.h"

namespace kelvo::sim::testing {
namespace {

// `size` bytes that tell the images and their offsets apart: the tag, then the offset.
std::string FakeImage(std::size_t size, char tag) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(i % 2 == 0 ? tag : static_cast<char>(i >> 1));
  }
  return bytes;
}

void WriteImages(const platform::testing::ScratchDir& dir, const std::string& suffix = "") {
  dir.Write("kernal" + suffix, FakeImage(8192, 'K'));
  dir.Write("basic" + suffix, FakeImage(8192, 'B'));
  dir.Write("chargen" + suffix, FakeImage(4096, 'C'));
}

TEST(RomImagesTest, ReadByNameWithOrWithoutExtension) {
  for (const std::string suffix : {"", ".rom", ".bin"}) {
    SCOPED_TRACE(suffix);
    platform::testing::ScratchDir dir;
    WriteImages(dir, suffix);
    Result<std::shared_ptr<const RomImages>> roms = ReadRomImages(dir.path());
    ASSERT_TRUE(roms) << roms.error();
    EXPECT_EQ((*roms)->kernal[0], 'K');
    EXPECT_EQ((*roms)->basic[0x1FFE], 'B');
    EXPECT_EQ((*roms)->chargen[0xFFF], 0xFF);
  }
}

TEST(RomImagesTest, MissingOrWrongSizedImagesAreRefusedByName) {
  platform::testing::ScratchDir dir;
  WriteImages(dir);
  dir.Write("basic", FakeImage(8191, 'B'));
  Result<std::shared_ptr<const RomImages>> short_basic = ReadRomImages(dir.path());
  ASSERT_FALSE(short_basic);
  EXPECT_EQ(short_basic.error(), dir.Sub("basic") + " is 8191 bytes: a BASIC image is 8192 bytes");

  dir.Write("basic", FakeImage(8192, 'B'));
  dir.Write("chargen", FakeImage(8192, 'C'));  // a KERNAL's size
  Result<std::shared_ptr<const RomImages>> big = ReadRomImages(dir.path());
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), dir.Sub("chargen") + " is 8192 bytes: a character image is 4096 bytes");

  platform::testing::ScratchDir empty;
  Result<std::shared_ptr<const RomImages>> none = ReadRomImages(empty.path());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            "no kernal image in " + empty.path() + ": name it kernal, kernal.rom or kernal.bin");
}

class BusReadTest : public RestFixture {
 protected:
  void SetUp() override {
    WriteImages(roms_dir_);
    Result<std::shared_ptr<const RomImages>> roms = ReadRomImages(roms_dir_.path());
    ASSERT_TRUE(roms) << roms.error();
    DeviceOptions options;
    options.roms = *roms;
    Restart(options);
  }
  std::string Read(const std::string& address, int length) {
    return Send("GET",
                "/v1/machine:readmem?address=" + address + "&length=" + std::to_string(length))
        .body;
  }

  platform::testing::ScratchDir roms_dir_;
};

TEST_F(BusReadTest, ReadsSeeTheBankingOfTheProcessorPort) {
  // RAM written beneath each ROM, and the video chip's border register.
  for (const char* address : {"A000", "E000", "D000"}) {
    ASSERT_EQ(
        Send("PUT", std::string("/v1/machine:writemem?address=") + address + "&data=5A5A").status,
        200);
  }
  struct Case {
    std::string port;  // $01, as a program leaves it
    std::string basic, io, kernal;
  };
  using namespace std::string_literals;
  const std::string ram = "\x5A\x5A";
  const std::string under_io = "\x00\x00"s;  // power-on RAM: nothing wrote beneath the chips
  const Case cases[] = {
      {"37", "B\x00"s, ram, "K\x00"s},       // the default map: D000 is I/O
      {"36", ram, ram, "K\x00"s},            // BASIC out
      {"35", ram, ram, ram},                 // KERNAL and BASIC out, I/O stays
      {"33", "B\x00"s, "C\x00"s, "K\x00"s},  // the character ROM in place of I/O
      {"34", ram, under_io, ram},            // all RAM
      {"30", ram, under_io, ram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=0001&data=" + c.port).status, 200);
    EXPECT_EQ(Read("A000", 2), c.basic);
    EXPECT_EQ(Read("D000", 2), c.io);
    EXPECT_EQ(Read("E000", 2), c.kernal);
  }
  // Lines the direction register leaves as inputs are pulled high: the default map again.
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=0000&data=00").status, 200);
  EXPECT_EQ(Read("A000", 2), "B\x00"s);
  // A read across the boundaries, and the top of the KERNAL.
  EXPECT_EQ(Read("9FFF", 3),
            "\xFF"
            "B\x00"s);
  EXPECT_EQ(Read("FFFE", 2), "K\xFF");
}

TEST_F(BusReadTest, WritesUnderAMappedROMReachTheRAM) {
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=E100&data=1234").status, 200);
  EXPECT_EQ(Read("E100", 2), "K\x80");
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=0001&data=30").status, 200);
  EXPECT_EQ(Read("E100", 2), "\x12\x34");
  // With all RAM mapped, a write at $D020 goes beneath the I/O chips, not to the border.
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=D020&data=07").status, 200);
  ASSERT_EQ(Send("PUT", "/v1/machine:writemem?address=0001&data=37").status, 200);
  EXPECT_EQ(Read("D020", 1), "\xFE");
}

}  // namespace
}  // namespace kelvo::sim::testing
