#include "internal/sim/ready_prompt.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "internal/cbm/basic_tokens.h"
#include "internal/sim/basic_line.h"
#include "internal/sim/device.h"
#include "internal/sim/disk_load.h"
#include "internal/sim/screen_editor.h"

namespace kelvo::sim {
namespace {

constexpr std::uint32_t kKeyQueue = 0x0277;
constexpr std::uint32_t kKeyQueueCount = 0x00C6;
constexpr std::size_t kKeyQueueSize = 10;
constexpr std::uint32_t kBasicStart = 0x002B;
constexpr std::uint32_t kBasicVariables = 0x002D;
constexpr std::uint32_t kBasicArrays = 0x002F;
constexpr std::uint32_t kBasicArraysEnd = 0x0031;
constexpr std::uint32_t kLoadEnd = 0x00AE;
constexpr std::string_view kReady = "\rREADY.\r";
// A program loaded over the keyboard buffer can type its own LOAD again and again; the
// keys beyond this many wait for the next request rather than hold this one forever.
constexpr int kMostKeysAtOnce = 256;

std::uint16_t PeekWord(const MachineState& machine, std::uint32_t address) {
  return static_cast<std::uint16_t>(machine.Peek(address) | machine.Peek(address + 1) << 8);
}

void PromptPokeWord(MachineState& machine, std::uint32_t address, std::uint16_t value) {
  machine.Poke(address, static_cast<std::uint8_t>(value & 0xFF));
  machine.Poke(address + 1, static_cast<std::uint8_t>(value >> 8));
}

// BASIC's error report in direct mode: the message, then READY.
void PrintError(ScreenEditor& editor, std::string_view message) {
  editor.Print("?" + std::string(message) + "  ERROR" + std::string(kReady));
}

std::string_view FaultMessage(LoadFault fault) {
  switch (fault) {
    case LoadFault::kMissingFileName:
      return "MISSING FILE NAME";
    case LoadFault::kIllegalDevice:
      return "ILLEGAL DEVICE NUMBER";
    case LoadFault::kDeviceNotPresent:
      return "DEVICE NOT PRESENT";
    default:
      return "FILE NOT FOUND";
  }
}

// The bytes go where the file says (secondary address 1) or to the start of BASIC; the
// end becomes the end of the BASIC program, as LOAD in direct mode leaves it.
void PlaceProgram(MachineState& machine, const std::string& file, int secondary) {
  std::uint32_t address = PeekWord(machine, kBasicStart);
  std::string_view data;
  if (file.size() >= 2) {
    if (secondary != 0) {
      address = static_cast<std::uint8_t>(file[0]) | static_cast<std::uint8_t>(file[1]) << 8;
    }
    data = std::string_view(file).substr(2);
  }
  data = data.substr(0, kMemorySize - address);  // the rest would pass $FFFF
  for (std::size_t i = 0; i < data.size(); ++i) {
    machine.Poke(address + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(data[i]));
  }
  const std::uint16_t end = static_cast<std::uint16_t>(address + data.size());
  for (const std::uint32_t pointer : {kLoadEnd, kBasicVariables, kBasicArrays, kBasicArraysEnd}) {
    PromptPokeWord(machine, pointer, end);
  }
}

void LoadFromDisk(Device& device, ScreenEditor& editor, const DirectLine& line) {
  const DiskFile file = FindDiskFile(device.drives, line.device, line.file_name);
  if (file.fault == LoadFault::kMissingFileName || file.fault == LoadFault::kIllegalDevice) {
    PrintError(editor, FaultMessage(file.fault));
    return;
  }
  editor.Print("\rSEARCHING FOR " + line.file_name);
  if (file.fault != LoadFault::kNone) {
    editor.Print("\r");
    PrintError(editor, FaultMessage(file.fault));
    return;
  }
  editor.Print("\rLOADING");
  PlaceProgram(device.machine, file.bytes, line.secondary);
  editor.Print(kReady);
}

// Without a BASIC program (the first line link is zero) RUN only says READY.
void RunProgram(MachineState& machine, ScreenEditor& editor) {
  const std::uint16_t start = PeekWord(machine, kBasicStart);
  if (PeekWord(machine, start) == 0) {
    editor.Print(kReady);
    return;
  }
  machine.at_ready_prompt = false;
  machine.started = "program in memory";
}

// One line as LIST prints it: the number, a space, the tokens spelled out except between
// quotes.
std::string ListedLine(const MachineState& machine, std::uint32_t at, std::uint32_t end) {
  std::string text = std::to_string(PeekWord(machine, at + 2)) + " ";
  const std::span<const std::string_view> keywords = cbm::basic::Keywords();
  bool quoted = false;
  for (std::uint32_t address = at + 4; address < end && machine.Peek(address) != 0; ++address) {
    const std::uint8_t byte = machine.Peek(address);
    if (byte == '"') quoted = !quoted;
    const std::size_t token = static_cast<std::size_t>(byte - cbm::basic::kFirstToken);
    if (!quoted && byte >= cbm::basic::kFirstToken && token < keywords.size()) {
      text += keywords[token];
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

// LIST: the lines in range, each on a line of its own, by the links from the start of BASIC.
// A link that does not lead forward ends the listing, as the end of memory does.
void ListProgram(MachineState& machine, ScreenEditor& editor, const DirectLine& line) {
  std::uint32_t at = PeekWord(machine, kBasicStart);
  while (at + 4 <= kMemorySize && (machine.Peek(at + 1)) != 0) {
    const std::uint32_t next = PeekWord(machine, at);
    const int number = PeekWord(machine, at + 2);
    if (number > line.list_to) break;
    if (number >= line.list_from)
      editor.Print("\r" + ListedLine(machine, at, next > at ? next : kMemorySize));
    if (next <= at) break;
    at = next;
  }
  editor.Print(kReady);
}

// NEW: an empty program at the start of BASIC, its variables right behind it.
void NewProgram(MachineState& machine, ScreenEditor& editor) {
  const std::uint16_t start = PeekWord(machine, kBasicStart);
  PromptPokeWord(machine, start, 0x0000);
  for (const std::uint32_t pointer : {kBasicVariables, kBasicArrays, kBasicArraysEnd}) {
    PromptPokeWord(machine, pointer, static_cast<std::uint16_t>(start + 2));
  }
  editor.Print(kReady);
}

void ExecuteLine(Device& device, ScreenEditor& editor, std::string_view text) {
  const DirectLine line = ParseDirectLine(text);
  switch (line.kind) {
    case DirectLine::Kind::kEmpty:
      return;
    case DirectLine::Kind::kLoad:
      LoadFromDisk(device, editor, line);
      return;
    case DirectLine::Kind::kRun:
      RunProgram(device.machine, editor);
      return;
    case DirectLine::Kind::kList:
      ListProgram(device.machine, editor, line);
      return;
    case DirectLine::Kind::kNew:
      NewProgram(device.machine, editor);
      return;
    case DirectLine::Kind::kIllegalQuantity:
      PrintError(editor, "ILLEGAL QUANTITY");
      return;
    case DirectLine::Kind::kSyntaxError:
      PrintError(editor, "SYNTAX");
      return;
  }
}

// The first waiting key, the rest moved up, as the KERNAL's GETIN does.
std::uint8_t NextKey(MachineState& machine) {
  const std::size_t count = std::min<std::size_t>(machine.Peek(kKeyQueueCount), kKeyQueueSize);
  const std::uint8_t key = machine.Peek(kKeyQueue);
  for (std::size_t i = 1; i < count; ++i) {
    machine.Poke(kKeyQueue + i - 1, machine.Peek(kKeyQueue + i));
  }
  machine.Poke(kKeyQueueCount, static_cast<std::uint8_t>(count - 1));
  return key;
}

}  // namespace

void TakeTypedKeys(Device& device) {
  MachineState& machine = device.machine;
  ScreenEditor editor(machine);
  for (int taken = 0;
       taken < kMostKeysAtOnce && machine.TakesKeys() && machine.Peek(kKeyQueueCount) != 0;
       ++taken) {
    if (const std::optional<std::string> line = editor.Type(NextKey(machine))) {
      ExecuteLine(device, editor, *line);
    }
  }
}

void CatchUpWithKeys(Device& device) {
  PlayDueTaps(device.machine, device.Now(), [&device] { TakeTypedKeys(device); });
  TakeTypedKeys(device);
}

}  // namespace kelvo::sim
