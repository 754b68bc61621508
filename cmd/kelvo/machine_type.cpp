/*
 * Implements `machine type`, which types text on the machine's keyboard. TextToType takes the text
 * from the arguments (joined with spaces) or from the file or standard input named by --file or a
 * lone "-". Type turns that text into keys with cbm::ParseTypedText and reads --timeout with
 * ParseWaitTime. It hands both to TypeKeys on the device, then reports how many keys went, by
 * which method and why. Every refusal is raised before TypeKeys is reached, so a bad text, file or
 * timeout sends nothing to the device.
 */
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/machine_io.h"
#include "cmd/kelvo/root.h"
#include "cmd/kelvo/wait.h"
#include "internal/cbm/keys.h"
#include "internal/platform/console.h"
#include "internal/platform/file_io.h"

namespace kelvo::app {
namespace {

constexpr char kTypeLong[] =
    "Type text into the machine as if on its keyboard.\n"
    "\n"
    "Letters type as the machine shows them after power-on (upper case), digits and\n"
    "punctuation as on the C64 keyboard, and \\n (or a line break) is RETURN. PETSCII\n"
    "graphics characters (♠, ┌, π, £, ←, ...) type the key combinations that draw them.\n"
    "Keys without a character go in braces: {return}, {clr}, {home}, {del}, {inst},\n"
    "{up}, {down}, {left}, {right}, {f1}...{f8}, {stop}, the colours ({black}, {white},\n"
    "{red}, {cyan}, {purple}, {green}, {blue}, {yellow}, {orange}, {brown}, {light red},\n"
    "{dark gray}, {gray}, {light green}, {light blue}, {light gray}) and {rvs on},\n"
    "{rvs off}. Several arguments are typed with a space between them.\n"
    "\n"
    "To type a listing, give --file FILE, or - as the only argument (or --file -) for\n"
    "standard input: the text is read as an argument is, each line ending in RETURN.\n"
    "\n"
    "Firmware 3.15 on Ultimate 64 class hardware takes the keys as key events; elsewhere\n"
    "they are written into the KERNAL's keyboard buffer, ten at a time, each batch once\n"
    "the machine has taken the one before (--timeout limits that wait).\n"
    "\n"
    "Examples:\n"
    "  kelvo machine type 'list\\n'\n"
    "  kelvo machine type '{clr}10 print \"hello\"\\nrun\\n'\n"
    "  kelvo machine type --json 'load\"*\",8,1\\n'\n"
    "  kelvo machine type --file hello.bas\n"
    "  cat hello.bas | kelvo machine type -";

// More than a C64 can hold as a BASIC listing, many times over: a longer file is no listing.
constexpr std::size_t kMaxTypedFile = 256 * 1024;

// Joins the arguments with one space and adds no leading space; for example {"ab", "c~"} gives "ab
// c~", so a parse error on '~' reports position 5.
std::string JoinArgs(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// The text of a file, or of standard input for "-", with its line ends as "\n".
std::string ReadTypedFile(const std::string& path) {
  std::string text;
  // Standard input is read in 4096-byte chunks. The loop runs while a full chunk arrives or a last
  // partial read returned bytes, and it stops as soon as the text passes the limit, so a very
  // large pipe is not read whole.
  if (path == "-") {
    std::istream& in = platform::BinaryStandardInput();
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      text.append(buffer, static_cast<std::size_t>(in.gcount()));
      if (text.size() > kMaxTypedFile) break;
    }
    // bad() is checked rather than fail(), because fail() is also set by the short read at end of
    // input that ends the loop normally.
    if (in.bad()) Out().Error("Cannot read the text to type", {"standard input: read error"});
  } else {
    Result<std::string> read = platform::ReadFile(path);
    if (!read) Out().Error("Cannot read the text to type", {read.error()});
    text = std::move(*read);
  }
  // The same limit applies to files and standard input: 256 * 1024 = 262144 bytes, reported as
  // "256 KiB".
  if (text.size() > kMaxTypedFile) {
    Out().Error("Cannot read the text to type",
                {fmt::format("{} holds more than {} KiB, too much to type",
                             path == "-" ? "standard input" : path, kMaxTypedFile / 1024)});
  }
  std::string lines;
  // Only a CR directly followed by LF is dropped, and a lone CR is kept. For example, "10
  // print\r\n20 run\n" becomes "10 print\n20 run\n": 8 keys, RETURN, 6 keys, RETURN, or 16 keys in
  // all.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

// The text to type: the arguments, or the file that --file or a lone "-" names.
std::string TextToType(const cli::Context& ctx) {
  const std::string& file = ctx.GetString("file");
  // Changed() is true when --file was given on the command line, so it is the flag's presence, not
  // its value, that selects file input. Arguments given alongside it are refused rather than
  // ignored.
  if (ctx.Changed("file")) {
    if (!ctx.Args().empty()) {
      Out().Error("Too much to type", {"give the text as arguments or with --file, not both"});
    }
    return ReadTypedFile(file);
  }
  // A "-" is read as standard input only when it is the sole argument; among other arguments it is
  // typed as a literal character.
  if (ctx.Args().size() == 1 && ctx.Args()[0] == "-") return ReadTypedFile("-");
  // Only an empty argument list is refused here. An argument that is an empty string passes this
  // check and is refused later in Type, because it yields no keys.
  if (ctx.Args().empty()) {
    Out().Error("Nothing to type", {"give the text to type, e.g. kelvo machine type 'list\\n'"});
  }
  return JoinArgs(ctx.Args());
}

void Type(const cli::Context& ctx) {
  const std::string text = TextToType(ctx);
  Result<std::vector<cbm::TypedKey>> keys = cbm::ParseTypedText(text);
  if (!keys) Out().Error("Cannot type this text", {keys.error()});
  // Text that parses cleanly can still hold no keys, as with an empty argument; this check catches
  // that case.
  if (keys->empty()) Out().Error("Nothing to type", {"the text holds no key"});
  Result<std::chrono::milliseconds> limit = ParseWaitTime(ctx.GetString("timeout"));
  if (!limit) Out().Error("Invalid --timeout", {limit.error()});

  // The device, the keys and the timeout are handed to TypeKeys. The report it returns carries the
  // key count, the method used, the number of batches and any reason for the method.
  Result<TypeReport> report = TypeKeys(Device(), *keys, *limit);
  if (!report) Out().Error("Failed to type", {report.error()});

  // The wording follows report->method: only "key events" is described as key events, and any
  // other method is described as the keyboard buffer. "key" gets an "s" for any count other than
  // 1.
  std::string message =
      fmt::format("Typed {} key{} {}", report->keys, report->keys == 1 ? "" : "s",
                  report->method == "key events" ? "as key events" : "through the keyboard buffer");
  if (!report->reason.empty()) message += " (" + report->reason + ")";
  std::string petscii;
  // Each key's PETSCII code is written as two lower-case hex digits, so {clr} gives "93".
  for (const cbm::TypedKey& key : *keys) petscii += fmt::format("{:02x}", key.petscii);
  Map data{{"text", text},
           {"keys", static_cast<std::int64_t>(report->keys)},
           {"petscii", petscii},
           {"method", report->method},
           {"batches", static_cast<std::int64_t>(report->batches)}};
  // The "reason" field is added only when TypeKeys gave one, which matches the parenthesis in the
  // text message.
  if (!report->reason.empty()) data["reason"] = report->reason;
  // The data map goes to Success only in JSON mode; text mode prints the message alone.
  Out().Success(message, Out().IsJSON() ? std::optional<Map>(std::move(data)) : std::nullopt);
}

cli::FlagDef TypeFileFlag() {
  // The default is empty, but TextToType tests Changed("file") rather than the value, so an empty
  // default never selects a file.
  cli::FlagDef flag = cli::StringFlag("file", "", "Type the text of FILE (- for standard input)");
  flag.completion = cli::LocalFiles();
  return flag;
}

}  // namespace

// Registers `type` under the machine command. --timeout defaults to "5s" and is parsed only when
// the command runs, so a bad value is reported as "Invalid --timeout".
void AddMachineTypeCommand(cli::Command& machine) {
  machine.AddCommand({
      .use = "type [<text>...] [--file FILE]",
      .summary = "Type text on the machine's keyboard",
      .long_description = kTypeLong,
      .flags = {TypeFileFlag(),
                cli::StringFlag("timeout", "5s",
                                "How long the machine may take to read each batch of keys")},
      .run = Type,
  });
}

}  // namespace kelvo::app
