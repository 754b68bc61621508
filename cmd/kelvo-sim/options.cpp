/*
 * Reads kelvo-sim's command line against a single flag table, FlagHelps, which also drives the
 * help screen from Usage and the manual page that SimPage writes. ParseOptions takes "--flag
 * value" or "--flag=value". It refuses a name not in the table before it looks for a value, then
 * checks the value by flag and stores it in Options, failing on the first bad argument. Usage sets
 * the table out in two columns.
 */
#include "cmd/kelvo-sim/options.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace kelvo::simapp {
namespace {

// std::from_chars into unsigned refuses a sign, a trailing character (end must reach the end of
// the text) and an overflow of unsigned. The range check refuses e.g. "70000"; "0" passes and asks
// for a free port.
Result<std::uint16_t> ParsePort(const std::string& flag, const std::string& text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 65535) {
    return Fail(
        fmt::format("invalid value \"{}\" for {}: a port is a number from 0 to 65535", text, flag));
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

const std::vector<FlagHelp>& FlagHelps() {
  // Built once on first use. The entries' order is the order of the help screen and the manual
  // page, and each help text holds '\n' where it wraps.
  static const std::vector<FlagHelp> kFlags = {
      {"--listen", "ADDR",
       "address the services listen on (default 127.0.0.1; 0.0.0.0 to be\n"
       "found by broadcasts)"},
      {"--http-port", "N",
       fmt::format("REST service port (default {}; 0 picks a free one)", kDefaultHTTPPort)},
      {"--ftp-port", "N", "FTP service port (default 21; 0 picks a free one)"},
      {"--ident-port", "N",
       "UDP port of the discovery (Ident) service; off switches it off\n"
       "(default 64 when run as root, else off; 0 picks a free one)"},
      {"--root", "DIR",
       "storage folder, created with USB0/ and SD/ when missing and kept\n"
       "on exit (default: a fresh temporary folder, removed on exit)"},
      {"--password", "PW",
       "network password (3 to 31 characters): REST requests need it in\n"
       "the X-Password header, FTP logins as their password"},
      {"--unique-id", "ID",
       fmt::format("the device's unique id, up to 8 hex digits (default {}; \"\" for\n"
                   "none), to tell several simulators apart",
                   sim::kSimUniqueId)},
      {"--firmware", "V",
       "firmware release to imitate, 3.14 or 3.15 (default 3.15): 3.14\n"
       "lacks machine:input and machine:menu_screen, the HTTP and FTP\n"
       "idle limits, the FTP session cap and the Track Twist setting,\n"
       "and cannot mount g64/g71"},
      {"--without", "PARTS",
       "answer as hardware without these parts, comma-separated:\n"
       "u64 (debug register, power-off, data streams, keyboard and\n"
       "joystick injection), sampler (MOD player), drive-b (a second\n"
       "drive), 1571-1581 (drive modes beyond the 1541)"},
      {"--settings", "FILE",
       "the device's settings (categories and items) from FILE, in the\n"
       "form of internal/sim/data/device-settings.json (default: an\n"
       "Ultimate 64-II / C64 Ultimate's)"},
      {"--throttle", "N",
       "for tests: each FTP data connection moves at most N bytes a second"},
      {"--hold", "MS",
       "for tests: the FTP greeting and the reply that ends a transfer go\n"
       "out MS milliseconds late"},
      {"--trace", "ftp",
       "for tests: print a line for each FTP connection and its end,\n"
       "command (the password masked), first data bytes and closed\n"
       "data connection"},
      {"--roms", "DIR",
       "your own C64 ROM images, read from DIR: kernal (8 KiB), basic\n"
       "(8 KiB) and chargen (4 KiB), each also as NAME.rom or NAME.bin.\n"
       "Memory reads then see BASIC, KERNAL, I/O and the character ROM\n"
       "as the processor port ($01) banks them; without them (the\n"
       "default: kelvo-sim ships no ROMs) they see RAM at $A000-$BFFF\n"
       "and $E000-$FFFF"},
  };
  return kFlags;
}

std::string Usage() {
  // The help texts start in one column; their continuation lines too.
  constexpr std::size_t kColumn = 20;
  std::string flags;
  for (const FlagHelp& flag : FlagHelps()) {
    // The flag and its value are padded to column 20, or one space past them when longer. "
    // --listen ADDR" has 15 characters and gets 5 spaces; "  --ident-port N" has 16 and gets 4.
    std::string start = fmt::format("  {} {}", flag.name, flag.value);
    start.resize(std::max(kColumn, start.size() + 1), ' ');
    std::string help = flag.help;
    // Twenty spaces go after each newline so continuation lines line up with the first. The next
    // search starts inside the inserted spaces, which hold no newline.
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
      help.insert(at + 1, kColumn, ' ');
    }
    flags += start + help + "\n";
  }
  return fmt::format(
      "kelvo-sim: {}.\n"
      "\n"
      "Usage:\n"
      "  kelvo-sim [--listen ADDR] [--http-port N] [--ftp-port N] [--ident-port N|off]\n"
      "            [--root DIR] [--password PW] [--unique-id ID] [--firmware 3.14|3.15]\n"
      "            [--without PARTS] [--settings FILE] [--roms DIR]\n"
      "            [--throttle N] [--hold MS] [--trace ftp]\n"
      "\n"
      "Flags:\n"
      "{}"
      "  -h, --help        show this help\n"
      "\n"
      "Stop it with Ctrl-C.\n",
      kSummary, flags);
}

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    // Help is noted and parsing goes on, so a later bad argument still fails.
    if (flag == "-h" || flag == "--help") {
      options.help = true;
      continue;
    }
    // Anything not starting with "--" is refused as a stray argument, apart from -h handled above.
    if (flag.rfind("--", 0) != 0) return Fail(fmt::format("unexpected argument \"{}\"", flag));
    std::optional<std::string> value;
    // "--root=DIR" splits at the first '='. "--root=" gives an empty value, which the flags
    // checked below refuse.
    if (const std::size_t equals = flag.find('='); equals != std::string::npos) {
      value = flag.substr(equals + 1);
      flag.resize(equals);
    }
    const std::vector<FlagHelp>& known = FlagHelps();
    // The name is checked before the value, so "--lisen x" fails as an unknown flag rather than as
    // a bad value.
    if (std::none_of(known.begin(), known.end(),
                     [&](const FlagHelp& help) { return help.name == flag; })) {
      return Fail(fmt::format("unknown flag {}", flag));
    }
    if (!value) {
      // The next argument is taken as the value whatever it looks like, e.g. "--root --listen"
      // sets the root to "--listen".
      if (i + 1 >= args.size()) return Fail(fmt::format("flag {} needs a value", flag));
      value = args[++i];
    }
    if (flag == "--listen") {
      if (value->empty()) return Fail("flag --listen needs an address");
      options.listen = *value;
    } else if (flag == "--http-port" || flag == "--ftp-port") {
      Result<std::uint16_t> port = ParsePort(flag, *value);
      // The port error is passed on unchanged.
      if (!port) return tl::unexpected(port.error());
      (flag == "--http-port" ? options.http_port : options.ftp_port) = *port;
    } else if (flag == "--ident-port") {
      // Assigned on every --ident-port, so of several the last one decides. off skips the port
      // parse.
      options.ident_off = *value == "off";
      if (options.ident_off) continue;
      Result<std::uint16_t> port = ParsePort(flag, *value);
      if (!port) return Fail(port.error() + ", or off");
      options.ident_port = *port;
    } else if (flag == "--unique-id") {
      // An empty value passes this check and sets an empty id, which the help calls none.
      const bool hex = std::all_of(value->begin(), value->end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
      });
      if (!hex || value->size() > 8) {
        return Fail(
            fmt::format("invalid value \"{}\" for --unique-id: up to 8 hex digits", *value));
      }
      options.unique_id = *value;
    } else if (flag == "--throttle" || flag == "--hold") {
      std::uint64_t number = 0;
      // The same parse as ParsePort but into 64 bits, and with no upper limit for --throttle.
      auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), number);
      if (ec != std::errc() || end != value->data() + value->size() || value->empty()) {
        return Fail(fmt::format("invalid value \"{}\" for {}: a whole number", *value, flag));
      }
      if (flag == "--throttle") {
        options.throttle = number;
      } else {
        // The hold is capped at one hour, e.g. 5000000 becomes 3600000 ms.
        options.hold = std::chrono::milliseconds(std::min<std::uint64_t>(number, 3'600'000));
      }
    } else if (flag == "--trace") {
      // ftp is the only traceable service.
      if (*value != "ftp") {
        return Fail(fmt::format("invalid value \"{}\" for --trace: ftp", *value));
      }
      options.trace_ftp = true;
    } else if (flag == "--settings") {
      if (value->empty()) return Fail("flag --settings needs a file");
      options.settings = *value;
    } else if (flag == "--roms") {
      if (value->empty()) return Fail("flag --roms needs a folder");
      options.roms = *value;
    } else if (flag == "--root") {
      if (value->empty()) return Fail("flag --root needs a folder");
      options.root = *value;
    } else if (flag == "--firmware") {
      // Only the versions that ParseFirmwareVersion knows are accepted, and the error names 3.14
      // and 3.15.
      std::optional<sim::FirmwareVersion> version = sim::ParseFirmwareVersion(*value);
      if (!version) {
        return Fail(fmt::format("invalid value \"{}\" for --firmware: one of 3.14, 3.15", *value));
      }
      options.firmware = *version;
    } else if (flag == "--without") {
      // The whole comma-separated list is judged by sim::HardwareWithout; on failure the error
      // lists the parts kHardwareParts names.
      std::optional<sim::Hardware> hardware = sim::HardwareWithout(*value);
      if (!hardware) {
        return Fail(fmt::format("invalid value \"{}\" for --without: a list of {}", *value,
                                sim::kHardwareParts));
      }
      options.hardware = *hardware;
    } else {
      // The device's own setting takes 3 to 31 characters.
      if (value->size() < 3 || value->size() > 31) {
        return Fail("a network password has 3 to 31 characters");
      }
      options.password = *value;
    }
  }
  // Flags not given keep the defaults that Options holds.
  return options;
}

}  // namespace kelvo::simapp
