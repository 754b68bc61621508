#pragma once

// The files README.md's examples name, made small but valid: each file word of an example
// (by its extension) becomes a file of that kind, in the working folder when it is a local
// path and in the simulator's storage when it starts with /usb0 or /sd; a path into a disk
// image makes the image. The folder after `-r` is made with a file in it.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cbm/image_builder_for_test.h"
#include "tests/e2e/readme_examples.h"

namespace kelvo::testing::readme {

inline std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

inline std::string ExtensionOf(std::string_view path) {
  const std::string name = std::filesystem::path(std::string(path)).filename().string();
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : Lower(name.substr(dot + 1));
}

inline bool IsDiskImage(const std::string& extension) {
  return extension == "d64" || extension == "d71" || extension == "d81" || extension == "dnp";
}

// 10 PRINT "HI", stored at $0801 as BASIC keeps it.
inline std::string BasicProgram() {
  const unsigned char bytes[] = {0x01, 0x08, 0x0b, 0x08, 0x0a, 0x00, 0x99, 0x22,
                                 'H',  'I',  0x22, 0x00, 0x00, 0x00};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A program loaded to the screen's first row ($0400) that shows "PRESS FIRE" there, as a
// game's title would: what `machine screen --wait-for` waits for after `kelvo run`.
inline std::string TitleProgram() {
  std::string screen_codes;
  for (const char c : std::string_view("PRESS FIRE")) {
    screen_codes += c == ' ' ? char{0x20} : static_cast<char>(c - 'A' + 1);
  }
  screen_codes.resize(40, char{0x20});
  return std::string("\x00\x04", 2) + screen_codes;
}

inline std::string DiskImage(const std::string& extension) {
  using cbm::DiskFormat;
  const DiskFormat format = extension == "d71"   ? DiskFormat::kD71
                            : extension == "d81" ? DiskFormat::kD81
                            : extension == "dnp" ? DiskFormat::kDNP
                                                 : DiskFormat::kD64;
  cbm::testing::TestDisk disk(format, format == DiskFormat::kDNP ? 2 : 35, "games,k7");
  disk.Add("game", 0x82, TitleProgram());  // the first file, what LOAD"*" loads
  disk.Add("elite", 0x82, BasicProgram());
  disk.Add("intro", 0x82, BasicProgram());
  disk.Add("notes", 0x81, "SOME NOTES\r");
  return disk.text();
}

// A PSID tune of three songs with one RTS as its code, loaded at $1000.
inline std::string SidTune() {
  std::string tune(0x7C, '\0');
  tune.replace(0, 4, "PSID");
  tune[0x05] = 2;                            // version
  tune[0x07] = 0x7C;                         // data offset
  tune[0x0A] = 0x10;                         // init $1000
  tune[0x0C] = 0x10;                         // play $1000
  tune[0x0F] = 3;                            // songs
  tune[0x11] = 1;                            // start song
  tune.replace(0x16, 4, "TUNE");
  return tune + std::string("\x00\x10\x60", 3);  // load address $1000, RTS
}

// An 8 KiB cartridge: the CRT header and one CHIP packet of ROM at $8000.
inline std::string Cartridge() {
  std::string crt(0x40, '\0');
  crt.replace(0, 16, "C64 CARTRIDGE   ");
  crt[0x13] = 0x40;  // header length
  crt[0x14] = 1;     // version 1.0
  crt[0x18] = 0;     // EXROM
  crt[0x19] = 1;     // GAME
  crt.replace(0x20, 4, "GAME");
  std::string chip(0x10, '\0');
  chip.replace(0, 4, "CHIP");
  chip[0x06] = 0x20;  // packet length $2010
  chip[0x07] = 0x10;
  chip[0x0C] = static_cast<char>(0x80);  // load address $8000
  chip[0x0E] = 0x20;                     // image size $2000
  return crt + chip + std::string(0x2000, '\xEA');
}

// A ProTracker module: a title, 31 empty samples, one pattern of silence.
inline std::string Module() {
  std::string mod(1084, '\0');
  mod.replace(0, 4, "SONG");
  mod[950] = 1;  // song length
  mod.replace(1080, 4, "M.K.");
  return mod + std::string(1024, '\0');
}

inline std::string FileOfKind(const std::string& extension) {
  if (IsDiskImage(extension)) return DiskImage(extension);
  if (extension == "prg") return BasicProgram();
  if (extension == "sid") return SidTune();
  if (extension == "crt") return Cartridge();
  if (extension == "mod") return Module();
  if (extension == "rom") return std::string(16384, '\xAA');
  if (extension == "bin") return std::string(40, '\x01');  // a row of A's on the screen
  if (extension == "bas") return "10 print \"hello\"\n20 goto 10\n";
  if (extension == "toml") {
    // Not what the simulator starts with, so that a diff finds two differences.
    return "[\"Audio Mixer\"]\n\"Vol Master\" = \"-6 dB\"\n\n"
           "[\"Drive B Settings\"]\n\"Drive\" = \"Enabled\"\n";
  }
  return "";
}

inline void WriteTo(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Where a word names a file: on the device (storage/USB0/...) or here (work/...); empty
// when it names neither.
inline std::filesystem::path PlaceOf(const std::string& word, const std::string& work,
                                     const std::string& storage) {
  if (word.find("://") != std::string::npos || word.find('=') != std::string::npos) return {};
  if (word[0] != '/') {
    return word[0] == '-' ? std::filesystem::path() : std::filesystem::path(work) / word;
  }
  const std::string top = Lower(word.substr(1, word.find('/', 1) - 1));
  if (top != "usb0" && top != "sd") return {};
  const auto rest = word.find('/', 1);
  std::string inside = rest == std::string::npos ? "" : word.substr(rest + 1);
  return std::filesystem::path(storage) / (top == "usb0" ? "USB0" : "SD") / inside;
}

// The words of an example that name files (by a known extension, or a path on the device)
// and, of those, the ones it makes: the last of two or more (a copy's target), the one after
// -o, and the one of a command that creates or exports.
struct FileWords {
  std::vector<std::string> named;
  std::vector<std::string> made;
};

inline FileWords FileWordsOf(const Example& example, const std::string& work,
                             const std::string& storage) {
  const std::vector<std::string> words = Words(example.text);
  FileWords files;
  bool creates = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    creates = creates || words[i] == "export" || words[i].rfind("create-", 0) == 0;
    const std::filesystem::path place = PlaceOf(words[i], work, storage);
    if (place.empty() || words[i - 1] == "-r") continue;
    if (words[i][0] != '/' && FileOfKind(ExtensionOf(words[i])).empty()) continue;
    files.named.push_back(words[i]);
    if (words[i - 1] == "-o" || words[i - 1] == "--output") files.made.push_back(words[i]);
  }
  if (files.named.size() >= 2 || (creates && !files.named.empty())) {
    files.made.push_back(files.named.back());
  }
  return files;
}

// Makes the files and folders the examples name, but not those that the examples of block
// `block` make before any of them reads it: those must not be there before.
inline void MakeFixtures(const std::vector<Example>& examples, int block, const std::string& work,
                         const std::string& storage) {
  std::vector<std::string> seen, made;
  for (const Example& example : examples) {
    if (example.block != block) continue;
    const FileWords files = FileWordsOf(example, work, storage);
    for (const std::string& word : files.named) {
      if (std::find(seen.begin(), seen.end(), word) != seen.end()) continue;
      seen.push_back(word);
      if (std::find(files.made.begin(), files.made.end(), word) != files.made.end()) {
        made.push_back(word);
      }
    }
  }
  for (const Example& example : examples) {
    const std::vector<std::string> words = Words(example.text);
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i - 1] == "-r") {
        const std::filesystem::path folder = PlaceOf(words[i], work, storage);
        if (!folder.empty()) WriteTo(folder / "a.prg", BasicProgram());
      }
    }
    for (const std::string& word : FileWordsOf(example, work, storage).named) {
      if (std::find(made.begin(), made.end(), word) != made.end()) continue;
      std::filesystem::path place = PlaceOf(word, work, storage);
      // A path into an image: the image holds what is named inside it.
      std::filesystem::path image;
      for (std::filesystem::path prefix; const auto& part : place) {
        prefix /= part;
        if (image.empty() && prefix != place && IsDiskImage(ExtensionOf(part.string()))) {
          image = prefix;
        }
      }
      if (!image.empty()) place = image;
      const std::string content = FileOfKind(ExtensionOf(place.string()));
      if (!content.empty() && !std::filesystem::exists(place)) WriteTo(place, content);
    }
  }
}

}  // namespace kelvo::testing::readme
