/*
 * Turns typed text into C64 key chords and PETSCII codes. Printable keys come from kCaps.
 * BuildCharKeys uses the screen-text functions to turn every code in kCaps into the character the
 * start-up set shows, and KeyOfChar then looks each typed character up there. Brace names go
 * through NormalName to KeyOfName over the NamedKeys table. ParseTypedText walks the UTF-8 text,
 * passing each brace, "\n" escape or plain character to the matching lookup. Its errors give
 * one-based character positions, with characters and names made readable by ShowChar and ShowName.
 */
#include "internal/cbm/keys.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "internal/cbm/screen_text.h"
#include "internal/util/utf8.h"

namespace kelvo::cbm {
namespace {

// A key that prints: its input name and the PETSCII code it gives alone, with SHIFT and with
// the Commodore key (0: nothing printable).
struct KeyCap {
  std::string_view key;
  // A zero in plain, shifted or commodore means that table gives no printable code for the key,
  // and BuildCharKeys skips it.
  std::uint8_t plain;
  std::uint8_t shifted;
  std::uint8_t commodore;
};

// The KERNAL's keyboard tables for the keys that print, letters in alphabetical order.
constexpr KeyCap kCaps[] = {
    {"a", 0x41, 0xC1, 0xB0},    {"b", 0x42, 0xC2, 0xBF},      {"c", 0x43, 0xC3, 0xBC},
    {"d", 0x44, 0xC4, 0xAC},    {"e", 0x45, 0xC5, 0xB1},      {"f", 0x46, 0xC6, 0xBB},
    {"g", 0x47, 0xC7, 0xA5},    {"h", 0x48, 0xC8, 0xB4},      {"i", 0x49, 0xC9, 0xA2},
    {"j", 0x4A, 0xCA, 0xB5},    {"k", 0x4B, 0xCB, 0xA1},      {"l", 0x4C, 0xCC, 0xB6},
    {"m", 0x4D, 0xCD, 0xA7},    {"n", 0x4E, 0xCE, 0xAA},      {"o", 0x4F, 0xCF, 0xB9},
    {"p", 0x50, 0xD0, 0xAF},    {"q", 0x51, 0xD1, 0xAB},      {"r", 0x52, 0xD2, 0xB2},
    {"s", 0x53, 0xD3, 0xAE},    {"t", 0x54, 0xD4, 0xA3},      {"u", 0x55, 0xD5, 0xB8},
    {"v", 0x56, 0xD6, 0xBE},    {"w", 0x57, 0xD7, 0xB3},      {"x", 0x58, 0xD8, 0xBD},
    {"y", 0x59, 0xD9, 0xB7},    {"z", 0x5A, 0xDA, 0xAD},      {"1", 0x31, 0x21, 0},
    {"2", 0x32, 0x22, 0},       {"3", 0x33, 0x23, 0},         {"4", 0x34, 0x24, 0},
    {"5", 0x35, 0x25, 0},       {"6", 0x36, 0x26, 0},         {"7", 0x37, 0x27, 0},
    {"8", 0x38, 0x28, 0},       {"9", 0x39, 0x29, 0},         {"0", 0x30, 0, 0},
    {"plus", 0x2B, 0xDB, 0xA6}, {"minus", 0x2D, 0xDD, 0xDC},  {"pound", 0x5C, 0xA9, 0xA8},
    {"at", 0x40, 0xBA, 0xA4},   {"star", 0x2A, 0xC0, 0xDF},   {"arrow_up", 0x5E, 0xDE, 0},
    {"colon", 0x3A, 0x5B, 0},   {"semicolon", 0x3B, 0x5D, 0}, {"equals", 0x3D, 0, 0},
    {"comma", 0x2C, 0x3C, 0},   {"period", 0x2E, 0x3E, 0},    {"slash", 0x2F, 0x3F, 0},
    {"arrow_left", 0x5F, 0, 0}, {"space", 0x20, 0xA0, 0},
};

// A key without a character, by the names braces take (the first is the one listed).
struct NamedKey {
  std::vector<std::string_view> names;
  // The code ParseTypedText and KeyNamePetscii return for a brace holding any of the names.
  std::uint8_t petscii;
  // The chord typed for the name, with any modifier first.
  std::vector<std::string_view> keys;
};

const std::vector<NamedKey>& NamedKeys() {
  // Built once, on the first call. Names must already be in NormalName form, lower case with
  // single spaces, or no brace can reach them. Both PetsciiKeyName and KeyNames take
  // names.front(), so the first spelling is the one shown. The space key is listed here as well,
  // so that "{space}" works beside a typed blank.
  static const std::vector<NamedKey> keys = {
      {{"return", "cr"}, 0x0D, {"return"}},
      {{"clr", "clear"}, 0x93, {"left_shift", "clr_home"}},
      {{"home"}, 0x13, {"clr_home"}},
      {{"del"}, 0x14, {"inst_del"}},
      {{"inst"}, 0x94, {"left_shift", "inst_del"}},
      {{"up"}, 0x91, {"left_shift", "cursor_up_down"}},
      {{"down"}, 0x11, {"cursor_up_down"}},
      {{"left"}, 0x9D, {"left_shift", "cursor_left_right"}},
      {{"right"}, 0x1D, {"cursor_left_right"}},
      {{"f1"}, 0x85, {"f1"}},
      {{"f2"}, 0x89, {"left_shift", "f1"}},
      {{"f3"}, 0x86, {"f3"}},
      {{"f4"}, 0x8A, {"left_shift", "f3"}},
      {{"f5"}, 0x87, {"f5"}},
      {{"f6"}, 0x8B, {"left_shift", "f5"}},
      {{"f7"}, 0x88, {"f7"}},
      {{"f8"}, 0x8C, {"left_shift", "f7"}},
      {{"black", "blk"}, 0x90, {"ctrl", "1"}},
      {{"white", "wht"}, 0x05, {"ctrl", "2"}},
      {{"red"}, 0x1C, {"ctrl", "3"}},
      {{"cyan", "cyn"}, 0x9F, {"ctrl", "4"}},
      {{"purple", "pur"}, 0x9C, {"ctrl", "5"}},
      {{"green", "grn"}, 0x1E, {"ctrl", "6"}},
      {{"blue", "blu"}, 0x1F, {"ctrl", "7"}},
      {{"yellow", "yel"}, 0x9E, {"ctrl", "8"}},
      {{"rvs on", "rvon"}, 0x12, {"ctrl", "9"}},
      {{"rvs off", "rvof"}, 0x92, {"ctrl", "0"}},
      {{"orange", "orng"}, 0x81, {"commodore", "1"}},
      {{"brown", "brn"}, 0x95, {"commodore", "2"}},
      {{"light red", "lred"}, 0x96, {"commodore", "3"}},
      {{"dark gray", "dark grey", "gry1"}, 0x97, {"commodore", "4"}},
      {{"gray", "grey", "gry2"}, 0x98, {"commodore", "5"}},
      {{"light green", "lgrn"}, 0x99, {"commodore", "6"}},
      {{"light blue", "lblu"}, 0x9A, {"commodore", "7"}},
      {{"light gray", "light grey", "gry3"}, 0x9B, {"commodore", "8"}},
      {{"space"}, 0x20, {"space"}},
      {{"stop"}, 0x03, {"run_stop"}},
  };
  return keys;
}

struct CharKey {
  char32_t shown;
  TypedKey key;
};

// Every character a key prints, as the start-up character set shows it; a character that
// more than one key prints goes to the one without modifiers, then SHIFT, then Commodore.
std::vector<CharKey> BuildCharKeys() {
  std::vector<CharKey> chars;
  // Adds the character that `petscii` shows in the start-up set, unless an earlier entry already
  // shows it.
  const auto add = [&chars](std::uint8_t petscii, std::vector<std::string_view> keys) {
    // Zero marks a missing code in kCaps.
    if (petscii == 0) return;
    const std::optional<std::uint8_t> code = PetsciiToScreenCode(petscii);
    // Codes with no screen code have nothing to show and get no entry.
    if (!code) return;
    const char32_t shown = ScreenCodeChar(*code, Charset::kUpperGraphics);
    const bool taken = std::any_of(chars.begin(), chars.end(),
                                   [shown](const CharKey& c) { return c.shown == shown; });
    // The first key to add a character keeps it. The three loops therefore run plain, then SHIFT,
    // then Commodore, and that order gives the precedence described above.
    if (!taken) chars.push_back({shown, TypedKey{petscii, std::move(keys)}});
  };
  for (const KeyCap& cap : kCaps) add(cap.plain, {cap.key});
  for (const KeyCap& cap : kCaps) add(cap.shifted, {"left_shift", cap.key});
  for (const KeyCap& cap : kCaps) add(cap.commodore, {"commodore", cap.key});
  // Lower-case letters are the same keys: the start-up set shows them as capitals.
  for (char32_t c = U'a'; c <= U'z'; ++c) {
    const KeyCap& cap = kCaps[c - U'a'];
    // Added without the taken check. KeyOfChar returns the first match, so an earlier entry
    // showing the same character would still win.
    chars.push_back({c, TypedKey{cap.plain, {cap.key}}});
  }
  const TypedKey enter{0x0D, {"return"}};
  // A line feed and a carriage return both type RETURN.
  chars.push_back({U'\n', enter});
  chars.push_back({U'\r', enter});
  return chars;
}

const TypedKey* KeyOfChar(char32_t c) {
  // Initialised once, on the first call (C++ runs this initialisation only once even when first
  // calls overlap). The lookup is a linear scan.
  static const std::vector<CharKey> chars = BuildCharKeys();
  for (const CharKey& entry : chars) {
    if (entry.shown == c) return &entry.key;
  }
  return nullptr;
}

// A brace name as the table spells it: lower case, blanks between words made one space.
std::string NormalName(std::string_view name) {
  std::string normal;
  bool blank = false;
  for (const char c : name) {
    // Runs of spaces, tabs, dashes and underscores become one space. A run at the start is dropped
    // because normal is still empty, and one at the end because no character follows to emit it.
    // So "  Light_-Red " becomes "light red".
    if (c == ' ' || c == '\t' || c == '-' || c == '_') {
      blank = !normal.empty();
      continue;
    }
    if (blank) normal += ' ';
    blank = false;
    normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return normal;
}

const NamedKey* KeyOfName(std::string_view name) {
  const std::string normal = NormalName(name);
  for (const NamedKey& key : NamedKeys()) {
    // Each key is tried first as written, then with the blanks of its spellings removed, before
    // moving to the next key.
    if (std::find(key.names.begin(), key.names.end(), normal) != key.names.end()) return &key;
    // "rvson" as well as "rvs on": names of two words also match without the blank.
    for (const std::string_view spelling : key.names) {
      std::string joined(spelling);
      // "rvs on" becomes "rvson", and "light red" becomes "lightred".
      joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
      if (joined == normal) return &key;
    }
  }
  return nullptr;
}

// How a character is named in an error: quoted when it prints, U+XXXX when it does not.
std::string ShowChar(char32_t c) {
  // 0x21 to 0x7E print quoted, so '~' shows as "'~'". Space, control codes and 0x7F to 0xA0 show
  // only as U+XXXX, so a space is "U+0020". Anything above 0xA0 shows both forms, as in "'£'
  // (U+00A3)".
  if (c >= 0x21 && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
  std::string shown;
  if (c > 0xA0) {
    AppendUTF8(shown, c);
    return fmt::format("'{}' (U+{:04X})", shown, static_cast<std::uint32_t>(c));
  }
  return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
}

// A brace name as an error shows it: on one line (control characters and bytes that are no
// UTF-8 as \xNN), cut after kShown characters.
std::string ShowName(std::string_view name) {
  constexpr std::size_t kShown = 24;
  std::string shown;
  std::size_t count = 0;
  for (std::size_t at = 0; at < name.size(); ++count) {
    // Checked before each character is decoded, so a name of exactly 24 characters shows whole. A
    // 25th character cuts it and adds "...".
    if (count == kShown) return shown + "...";
    char32_t c = 0;
    const std::size_t length = DecodeUTF8(name.substr(at), &c);
    // A byte that does not start valid UTF-8, or any control character, is written as \xNN of that
    // one byte and counts as one character.
    if (length == 0 || c < 0x20 || c == 0x7F) {
      shown += fmt::format("\\x{:02X}", static_cast<unsigned char>(name[at]));
      at += 1;
      continue;
    }
    shown += name.substr(at, length);
    at += length;
  }
  return shown;
}

}  // namespace

Result<std::vector<TypedKey>> ParseTypedText(std::string_view text) {
  std::vector<TypedKey> typed;
  // Starts at 0 and goes up before each character, so errors count from 1.
  std::size_t position = 0;  // characters read so far
  std::size_t at = 0;
  while (at < text.size()) {
    ++position;
    char32_t c = 0;
    const std::size_t length = DecodeUTF8(text.substr(at), &c);
    // DecodeUTF8 returns 0 for a byte that begins no valid sequence, and parsing stops there.
    if (length == 0) {
      return tl::unexpected(fmt::format("the byte at position {} is not UTF-8 text", position));
    }
    if (c == U'{') {
      // The name runs to the first '}', so a name can't contain '}', and a '{' inside it is part
      // of the name.
      const std::size_t close = text.find('}', at + 1);
      if (close == std::string_view::npos) {
        return tl::unexpected(
            fmt::format("'{{' at position {} opens a key name without a closing '}}'", position));
      }
      const std::string_view name = text.substr(at + 1, close - at - 1);
      const NamedKey* key = KeyOfName(name);
      if (key == nullptr) {
        return tl::unexpected(
            fmt::format("unknown key {{{}}} at position {}", ShowName(name), position));
      }
      typed.push_back(TypedKey{key->petscii, key->keys});
      // The name's characters count as read; positions after it stay those of the text.
      for (std::size_t i = at + 1; i <= close;) {
        char32_t skipped = 0;
        const std::size_t n = DecodeUTF8(text.substr(i), &skipped);
        i += n == 0 ? 1 : n;
        ++position;
      }
      at = close + 1;
      continue;
    }
    // A backslash followed by n is RETURN and counts as two characters. A backslash on its own
    // goes on to KeyOfChar.
    if (c == U'\\' && at + 1 < text.size() && text[at + 1] == 'n') {
      typed.push_back(TypedKey{0x0D, {"return"}});
      ++position;
      at += 2;
      continue;
    }
    const TypedKey* key = KeyOfChar(c);
    if (key == nullptr) {
      return tl::unexpected(
          fmt::format("{} at position {} has no key on the C64 keyboard", ShowChar(c), position));
    }
    // Copies the shared entry, so the static table is never handed out.
    typed.push_back(*key);
    at += length;
  }
  return typed;
}

std::optional<std::uint8_t> KeyNamePetscii(std::string_view name) {
  const NamedKey* key = KeyOfName(name);
  if (key == nullptr) return std::nullopt;
  return key->petscii;
}

std::optional<std::string_view> PetsciiKeyName(std::uint8_t petscii) {
  for (const NamedKey& key : NamedKeys()) {
    // Gives the first named key with this code, under its first spelling.
    if (key.petscii == petscii) return key.names.front();
  }
  return std::nullopt;
}

std::vector<std::string_view> KeyNames() {
  std::vector<std::string_view> names;
  for (const NamedKey& key : NamedKeys()) names.push_back(key.names.front());
  return names;
}

const std::vector<std::string_view>& KeyboardInputNames() {
  // Eight names per row for the eight rows of the key matrix, then restore. ScanKeyboard's rule
  // that the last key in matrix order wins depends on this order.
  static const std::vector<std::string_view> kNames = {"inst_del",
                                                       "return",
                                                       "cursor_left_right",
                                                       "f7",
                                                       "f1",
                                                       "f3",
                                                       "f5",
                                                       "cursor_up_down",
                                                       "3",
                                                       "w",
                                                       "a",
                                                       "4",
                                                       "z",
                                                       "s",
                                                       "e",
                                                       "left_shift",
                                                       "5",
                                                       "r",
                                                       "d",
                                                       "6",
                                                       "c",
                                                       "f",
                                                       "t",
                                                       "x",
                                                       "7",
                                                       "y",
                                                       "g",
                                                       "8",
                                                       "b",
                                                       "h",
                                                       "u",
                                                       "v",
                                                       "9",
                                                       "i",
                                                       "j",
                                                       "0",
                                                       "m",
                                                       "k",
                                                       "o",
                                                       "n",
                                                       "plus",
                                                       "p",
                                                       "l",
                                                       "minus",
                                                       "period",
                                                       "colon",
                                                       "at",
                                                       "comma",
                                                       "pound",
                                                       "star",
                                                       "semicolon",
                                                       "clr_home",
                                                       "right_shift",
                                                       "equals",
                                                       "arrow_up",
                                                       "slash",
                                                       "1",
                                                       "arrow_left",
                                                       "ctrl",
                                                       "2",
                                                       "space",
                                                       "commodore",
                                                       "q",
                                                       "run_stop",
                                                       "restore"};
  return kNames;
}

}  // namespace kelvo::cbm
