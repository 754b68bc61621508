#pragma once

// Test helper: disk images with files in them, built on a freshly formatted image the way
// a drive writes them (data in linked sectors, one 32-byte directory slot per file), plus
// T64 tapes, so that the directory reader meets real layouts and hand-made damage.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cbm/disk_image.h"

namespace kelvo::cbm::testing {

class TestDisk {
 public:
  TestDisk(DiskFormat format, int tracks, std::string_view name)
      : format_(format), tracks_(tracks), bytes_(FormatDiskImage(format, tracks, name)) {
    dir_track_ = format == DiskFormat::kD81 ? 40 : format == DiskFormat::kDNP ? 1 : 18;
    dir_sector_ = format == DiskFormat::kD81 ? 3 : format == DiskFormat::kDNP ? 34 : 1;
  }

  std::uint8_t* Sector(int track, int sector) {
    return &bytes_[SectorOffset(format_, track, sector)];
  }

  // Adds a file: `type` is the directory's type byte (0x82 a closed PRG), `data` goes to
  // the next free sectors. Returns where the data starts.
  std::pair<int, int> Add(std::string_view name, std::uint8_t type, std::string_view data) {
    std::uint8_t* slot = NextSlot();
    int first_track = 0, first_sector = 0, blocks = 0;
    std::uint8_t* previous = nullptr;
    do {
      auto [track, sector] = NextDataSector();
      std::uint8_t* block = Sector(track, sector);
      if (previous) {
        previous[0] = static_cast<std::uint8_t>(track);
        previous[1] = static_cast<std::uint8_t>(sector);
      } else {
        first_track = track;
        first_sector = sector;
      }
      std::string_view part = data.substr(0, 254);
      data.remove_prefix(part.size());
      std::copy(part.begin(), part.end(), block + 2);
      block[0] = 0;
      block[1] = static_cast<std::uint8_t>(part.size() + 1);
      previous = block;
      ++blocks;
    } while (!data.empty());
    slot[2] = type;
    slot[3] = static_cast<std::uint8_t>(first_track);
    slot[4] = static_cast<std::uint8_t>(first_sector);
    std::fill(slot + 5, slot + 21, 0xA0);
    for (std::size_t i = 0; i < name.size() && i < 16; ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      slot[5 + i] = static_cast<std::uint8_t>(c);
    }
    slot[30] = static_cast<std::uint8_t>(blocks & 0xFF);
    slot[31] = static_cast<std::uint8_t>(blocks >> 8);
    return {first_track, first_sector};
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  // The next directory slot; a full sector is followed by the next one of the track.
  std::uint8_t* NextSlot() {
    if (slots_ == 8) {
      std::uint8_t* full = Sector(dir_track_, dir_sector_);
      ++dir_sector_;
      full[0] = static_cast<std::uint8_t>(dir_track_);
      full[1] = static_cast<std::uint8_t>(dir_sector_);
      std::uint8_t* next = Sector(dir_track_, dir_sector_);
      next[0] = 0;
      next[1] = 0xFF;
      slots_ = 0;
    }
    return Sector(dir_track_, dir_sector_) + 32 * slots_++;
  }

  std::pair<int, int> NextDataSector() {
    for (;;) {
      int track = data_track_, sector = data_sector_;
      if (++data_sector_ >= SectorsOnTrack(format_, data_track_)) {
        data_sector_ = 0;
        ++data_track_;
      }
      // The directory's track stays free for the directory (on a DNP, its first sectors).
      if (format_ == DiskFormat::kDNP ? (track == 1 && sector < 64) : track == dir_track_) {
        continue;
      }
      return {track, sector};
    }
  }

  DiskFormat format_;
  int tracks_;
  std::vector<std::uint8_t> bytes_;
  int dir_track_, dir_sector_;
  int slots_ = 0;
  int data_track_ = 1, data_sector_ = 0;
};

// A T64 tape holding `files` (name, load address, data), one directory slot each.
struct TapeFile {
  std::string name;
  std::uint16_t load_address;
  std::string data;
};
inline std::string TestTape(std::string_view tape_name, const std::vector<TapeFile>& files) {
  const std::size_t slots = std::max<std::size_t>(files.size(), 1);
  std::string tape(64 + 32 * slots, '\0');
  std::string signature = "C64 tape image file";
  tape.replace(0, signature.size(), signature);
  tape[0x20] = 0x01;
  tape[0x22] = static_cast<char>(slots);
  tape[0x24] = static_cast<char>(files.size());
  std::string name(tape_name);
  name.resize(24, ' ');
  tape.replace(0x28, 24, name);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TapeFile& file = files[i];
    const std::size_t slot = 64 + 32 * i;
    const std::size_t offset = tape.size();
    const unsigned end = file.load_address + static_cast<unsigned>(file.data.size());
    tape[slot] = 1;
    tape[slot + 1] = static_cast<char>(0x82);
    tape[slot + 2] = static_cast<char>(file.load_address & 0xFF);
    tape[slot + 3] = static_cast<char>(file.load_address >> 8);
    tape[slot + 4] = static_cast<char>(end & 0xFF);
    tape[slot + 5] = static_cast<char>(end >> 8);
    for (int b = 0; b < 4; ++b) tape[slot + 8 + b] = static_cast<char>(offset >> (8 * b));
    std::string entry_name = file.name;
    entry_name.resize(16, ' ');
    tape.replace(slot + 16, 16, entry_name);
    tape += file.data;
  }
  return tape;
}

}  // namespace kelvo::cbm::testing
