/*
 * Registers the "basic" subcommands that move BASIC programs between text or PRG files and the
 * machine's memory. load reads the text, tokenises it with cbm::TokenizeProgram, streams the bytes
 * to kBasicStart in one POST, then sets four zero-page pointers in one PUT, and can then type RUN.
 * list and save first read TXTTAB and VARTAB, then the bytes between them; list turns them back
 * into text and save puts the load address in front of them. The code after each Out().Error and
 * CheckReply call assumes that the call ends the command on failure.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/machine_io.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/root.h"
#include "internal/api/download_target.h"
#include "internal/api/endpoints.h"
#include "internal/api/machine_args.h"
#include "internal/cbm/basic.h"
#include "internal/cbm/keys.h"
#include "internal/output/stream.h"
#include "internal/platform/console.h"
#include "internal/platform/file_io.h"

namespace kelvo::app {
namespace {

// The text `kelvo basic --help` shows; the token and name rules it states are enforced in cbm, not
// here.
constexpr char kBasicLong[] =
    "Move BASIC V2 programs between text files and the machine's memory.\n"
    "\n"
    "A program file holds one BASIC line a line: its number, then the statements, with\n"
    "keywords written out (PRINT, GOTO, ...; either case). Strings and REM show the\n"
    "characters of the machine's power-on character set (graphics such as ♠ or π as\n"
    "those symbols), control codes as the names machine type takes ({clr}, {red},\n"
    "{rvs on}, ...) and any other byte as {$xx}. basic list writes this form and\n"
    "basic load reads it, byte for byte.";

constexpr char kLoadLong[] =
    "Tokenise a BASIC program on this computer and write it into the machine's memory\n"
    "at $0801, setting BASIC's pointers as LOAD does, so that LIST, RUN and SAVE work on\n"
    "it there. A line that cannot be tokenised (no line number, a number out of order\n"
    "or over 63999, more than 255 bytes tokenised, an unknown {name}) is refused before\n"
    "anything is written. FILE - reads standard input; --run types RUN afterwards.\n"
    "\n"
    "Examples:\n"
    "  kelvo basic load hello.bas\n"
    "  kelvo basic load hello.bas --run\n"
    "  cat hello.bas | kelvo basic load -";

constexpr char kListLong[] =
    "List the BASIC program in the machine's memory as text, in the form basic load\n"
    "reads, to standard output or to FILE (- is standard output). With --json, each\n"
    "line's number and text.\n"
    "\n"
    "Examples:\n"
    "  kelvo basic list\n"
    "  kelvo basic list hello.bas\n"
    "  kelvo basic list --json";

constexpr char kSaveLong[] =
    "Save the BASIC program in the machine's memory as a PRG file: its load address,\n"
    "then the bytes from the start of the program to its end pointer.\n"
    "\n"
    "Example:\n"
    "  kelvo basic save hello.prg";

// Far more than BASIC's 38911 bytes can hold as text: a longer file is no program.
constexpr std::size_t kMaxProgramText = 1024 * 1024;
// TXTTAB, VARTAB, ARYTAB and STREND: where the program starts and where its variables go.
constexpr std::uint16_t kPointers = 0x002B;
// How long TypeKeys may spend getting RUN into the machine after the program is written.
constexpr std::chrono::milliseconds kRunTypingLimit{5000};

// Standard input is read in 4 KiB blocks until a read returns nothing or the text has passed the
// limit. This caps memory for an endless pipe. Tracing the 1 MiB limit: after 256 blocks the text
// is exactly 1 MiB and reading goes on; the 257th block pushes it over, one more block is read and
// dropped, and the size check below reports the error. A final partial block sets failbit, but
// gcount is still above zero, so it is appended.
std::string ReadProgramText(const std::string& path) {
  const std::string shown = path == "-" ? "standard input" : path;
  std::string text;
  if (path == "-") {
    std::istream& in = platform::BinaryStandardInput();
    char buffer[4096];
    while ((in.read(buffer, sizeof buffer) || in.gcount() > 0) && text.size() <= kMaxProgramText) {
      text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) Out().Error("Cannot read the program", {"standard input: read error"});
  } else {
    RequireLocalFile(path);
    Result<std::string> read = platform::ReadFile(path);
    if (!read) Out().Error("Cannot read the program", {read.error()});
    text = std::move(*read);
  }
  if (text.size() > kMaxProgramText) {
    Out().Error("Cannot read the program",
                {fmt::format("{} holds more than {} KiB, too much for a BASIC program", shown,
                             kMaxProgramText / 1024)});
  }
  return text;
}

// Four hex digits with a dollar sign, as addresses are written on the machine: 0x0801 gives
// "$0801".
std::string DollarHex(std::size_t address) { return fmt::format("${:04X}", address); }

// The program in one request, then the pointers in another: the zero page lies far below.
void WriteProgram(const std::vector<std::uint8_t>& program) {
  // `sent` carries across the transport's calls to the callback. Each call copies the next slice
  // that fits the buffer, and calls after the last byte return 0.
  std::size_t sent = 0;
  CheckReply(Device().PostBody(api::endpoints::kMachineWriteMemFile.route,
                               [&program, &sent](std::span<char> buffer) -> Result<std::size_t> {
                                 const std::size_t n =
                                     std::min(buffer.size(), program.size() - sent);
                                 std::memcpy(buffer.data(), program.data() + sent, n);
                                 sent += n;
                                 return n;
                               },
                               {{"address", api::AddressHex(cbm::kBasicStart)}}),
             "Failed to write the program");
  // One past the last program byte. For a 28-byte program: $0801 + 28 = $081D.
  const std::size_t end = cbm::kBasicStart + program.size();
  // TXTTAB, then the same end address for VARTAB, ARYTAB and STREND, each low byte first. This
  // leaves no variables or arrays, as after LOAD: for 28 bytes the data is "01081D081D081D08".
  std::string pointers =
      fmt::format("{:02X}{:02X}", cbm::kBasicStart & 0xFF, cbm::kBasicStart >> 8);
  for (int i = 0; i < 3; ++i) pointers += fmt::format("{:02X}{:02X}", end & 0xFF, end >> 8);
  // Sent only after the program write succeeded, so a failed write leaves BASIC's pointers on the
  // old program.
  CheckReply(Device().MachineWriteMem(api::AddressHex(kPointers), pointers),
             "Failed to set BASIC's pointers");
}

// Tokenising comes before any request, so a file that cannot be tokenised leaves the machine
// untouched.
void BasicLoad(const cli::Context& ctx) {
  const std::string& path = ctx.Args()[0];
  const std::string text = ReadProgramText(path);
  Result<std::vector<std::uint8_t>> program = cbm::TokenizeProgram(text);
  if (!program) {
    Out().Error("Cannot tokenise the program",
                {fmt::format("{}: {}", path == "-" ? "standard input" : path, program.error())});
  }
  // Lines are counted by listing the tokenised bytes back; if that listing fails, the count is 0
  // and does not stop the load.
  const std::size_t lines =
      cbm::ListProgram(*program).value_or(std::vector<cbm::BasicLine>{}).size();
  WriteProgram(*program);
  const bool run = ctx.GetBool("run");
  if (run) {
    // A failure to parse the keys and a failure to type them both end in the same error, after the
    // program is already in memory.
    Result<std::vector<cbm::TypedKey>> keys = cbm::ParseTypedText("RUN\n");
    Result<TypeReport> typed = keys ? TypeKeys(Device(), *keys, kRunTypingLimit)
                                    : Result<TypeReport>(tl::unexpected(keys.error()));
    if (!typed) Out().Error("Loaded the program but failed to type RUN", {typed.error()});
  }
  // Shown as "end" in the report: for 28 bytes, $081D.
  const std::size_t end = cbm::kBasicStart + program->size();
  Out().Success(
      fmt::format("Loaded {} line{} ({} bytes) at {}{}", lines, lines == 1 ? "" : "s",
                  program->size(), DollarHex(cbm::kBasicStart), run ? " and typed RUN" : ""),
      Map{{"file", path},
          {"lines", static_cast<std::int64_t>(lines)},
          {"bytes", static_cast<std::int64_t>(program->size())},
          {"start", DollarHex(cbm::kBasicStart)},
          {"end", DollarHex(end)},
          {"run", run}});
}

// `start` is TXTTAB as read from the machine, and `bytes` runs up to VARTAB, so it includes the
// two-zero end marker.
struct ProgramMemory {
  std::uint16_t start = 0;
  std::string bytes;
};

// A reply whose length differs from the request is an error, so the callers can index the bytes
// without a bounds check.
std::string ReadProgramBytes(std::uint16_t address, std::size_t length) {
  const api::Response reply = CheckReply(
      Device().MachineReadMem(api::AddressHex(address), static_cast<std::int64_t>(length)),
      "Failed to read memory");
  if (reply.RawBody.size() != length) {
    Out().Error("Failed to read memory",
                {fmt::format("asked for {} bytes at {}, the device sent {}", length,
                             DollarHex(address), reply.RawBody.size())});
  }
  return reply.RawBody;
}

// The program from TXTTAB up to VARTAB, as BASIC's pointers place it.
ProgramMemory ReadProgram() {
  // Four bytes at $002B: TXTTAB at offsets 0–1 and VARTAB at 2–3, each low byte first, so word(0)
  // is pointers[0] | pointers[1] << 8.
  const std::string pointers = ReadProgramBytes(kPointers, 4);
  const auto word = [&pointers](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(pointers[at]) |
                                      static_cast<std::uint8_t>(pointers[at + 1]) << 8);
  };
  ProgramMemory program{word(0), {}};
  const std::uint16_t end = word(2);
  // The sum is done in int, so a start near $FFFF does not wrap. An empty program after NEW holds
  // just its two-byte end marker, so end == start + 2 passes and lists no lines; an end of $0700
  // with start $0801 is refused here before the bytes are read.
  if (end < program.start + 2) {
    Out().Error("No BASIC program in memory",
                {fmt::format("the program starts at {} and ends at {}", DollarHex(program.start),
                             DollarHex(end))});
  }
  program.bytes = ReadProgramBytes(program.start, end - program.start);
  return program;
}

// Opening the target, writing it and finishing it stop at the first failure, and its error is the
// one reported; Finish runs only after a successful write.
void WriteTarget(const std::string& target, std::string_view bytes, const char* failure) {
  Result<api::DownloadTarget> file = api::DownloadTarget::Open(target);
  Status saved = file ? file->Write(bytes) : Status(tl::unexpected(file.error()));
  if (saved) saved = file->Finish();
  if (!saved) Out().Error(failure, {saved.error()});
}

// Without an argument the listing goes to standard output. JSON form is used only there; a file
// always gets the text that basic load reads.
void BasicList(const cli::Context& ctx) {
  const std::string target = ctx.Args().empty() ? "-" : ctx.Args()[0];
  const ProgramMemory program = ReadProgram();
  // The program's own start is passed so that its line links resolve even when TXTTAB is not
  // $0801.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.bytes.data());
  Result<std::vector<cbm::BasicLine>> lines =
      cbm::ListProgram({bytes, program.bytes.size()}, program.start);
  if (!lines) Out().Error("Cannot list the program", {lines.error()});
  if (target == "-" && Out().IsJSON()) {
    List listed;
    for (const cbm::BasicLine& line : *lines) {
      listed.emplace_back(
          Map{{"line", static_cast<std::int64_t>(line.number)}, {"text", line.text}});
    }
    Out().PrintData(listed);
    return;
  }
  const std::string text = cbm::ProgramText(*lines);
  if (target == "-") {
    output::WriteStdout(text);
    return;
  }
  WriteTarget(target, text, "Failed to save the listing");
  Out().Success(
      fmt::format("Listed {} line{} to {}", lines->size(), lines->size() == 1 ? "" : "s", target),
      Map{{"file", target}, {"lines", static_cast<std::int64_t>(lines->size())}});
}

// A PRG file is the load address, low byte first, then the program bytes: for $0801 the file
// begins 01 08.
void BasicSave(const cli::Context& ctx) {
  const std::string& target = ctx.Args()[0];
  const ProgramMemory program = ReadProgram();
  std::string prg;
  prg += static_cast<char>(program.start & 0xFF);
  prg += static_cast<char>(program.start >> 8);
  prg += program.bytes;
  WriteTarget(target, prg, "Failed to save the program");
  // On standard output the PRG bytes stand alone, with no success message after them.
  if (target == "-") return;
  const std::size_t end = program.start + program.bytes.size();
  Out().Success(fmt::format("Saved the program ({} bytes from {} to {}) to {}",
                            program.bytes.size(), DollarHex(program.start), DollarHex(end), target),
                Map{{"file", target},
                    {"start", DollarHex(program.start)},
                    {"end", DollarHex(end)},
                    {"bytes", static_cast<std::int64_t>(program.bytes.size())}});
}

cli::FlagDef RunFlag() {
  return cli::BoolFlag("run", false, "Type RUN once the program is in memory");
}

}  // namespace

// ExactArgs(1) is what lets load and save index Args()[0] without a check; list allows none, hence
// its empty() test.
void AddBasicCommands(cli::Command& root) {
  cli::Command& basic = root.AddCommand({
      .use = "basic",
      .summary = "BASIC programs as text in and out of memory",
      .long_description = kBasicLong,
  });
  basic.AddCommand({
      .use = "load <file.bas> [--run]",
      .summary = "Tokenise a BASIC text file into memory",
      .long_description = kLoadLong,
      .args = cli::ExactArgs(1),
      .arg_completions = {cli::LocalFiles()},
      .flags = {RunFlag()},
      .run = BasicLoad,
  });
  basic.AddCommand({
      .use = "list [<file>]",
      .summary = "List the BASIC program in memory as text",
      .long_description = kListLong,
      .args = cli::RangeArgs(0, 1),
      .arg_completions = {cli::LocalFiles()},
      .run = BasicList,
  });
  basic.AddCommand({
      .use = "save <file.prg>",
      .summary = "Save the BASIC program in memory as a PRG file",
      .long_description = kSaveLong,
      .args = cli::ExactArgs(1),
      .arg_completions = {cli::LocalFiles()},
      .run = BasicSave,
  });
}

}  // namespace kelvo::app
