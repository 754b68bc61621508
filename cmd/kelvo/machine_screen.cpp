/*
 * Shows the machine's text screen and the firmware menu's screen on the terminal, as plain text,
 * coloured text or JSON. `screen` reads the screen through ReadScreen once, or with --wait-for
 * keeps re-reading it every kScreenPoll until ScreenShows finds the text or --timeout runs out.
 * Each try gets a device client bounded by the same deadline. `menu` makes a single request for
 * the menu screen. It tells a missing route (firmware before 3.15) from a closed menu by the shape
 * of the 404 reply, then decodes it with DecodeMenuScreen. AddMachineScreenCommands registers both
 * commands with their flags and help texts.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/machine_io.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/root.h"
#include "cmd/kelvo/screen_view.h"
#include "cmd/kelvo/wait.h"
#include "internal/api/endpoints.h"
#include "internal/output/formatter.h"
#include "internal/output/stream.h"
#include "internal/output/style.h"

namespace kelvo::app {
namespace {

constexpr char kScreenLong[] =
    "Show the machine's text screen, read from its memory where the video chip looks:\n"
    "the video bank from CIA 2 ($DD00), the screen and character set from $D018, the\n"
    "display mode from $D011 and $D016. Two memory reads: the chip's registers with colour\n"
    "memory, then the screen. PETSCII graphics are drawn with the closest Unicode symbols;\n"
    "a colour terminal shows the machine's colours, --no-color and pipes get plain text.\n"
    "Bitmap modes are reported as such.\n"
    "\n"
    "With --wait-for the screen is read a few times a second until the text appears on it\n"
    "(letters in either case; a line may run on into the next). The last screen is shown\n"
    "either way; the exit status is 1 when the text did not appear within --timeout.\n"
    "\n"
    "Examples:\n"
    "  kelvo machine screen\n"
    "  kelvo machine screen --json\n"
    "  kelvo machine screen --wait-for \"PRESS FIRE\" --timeout 1m";

constexpr char kMenuLong[] =
    "Show the screen of the firmware's own menu while it is open on the machine (firmware\n"
    "3.15 and later). Open the menu with `kelvo machine menu-button`.\n"
    "\n"
    "Example:\n"
    "  kelvo machine menu";

constexpr std::chrono::milliseconds kScreenPoll{250};

// Colour needs both: no --no-color, and a standard output that takes colour, so pipes get plain
// text.
bool ColorOutput() { return !Out().NoColor() && output::ColorActive(output::Stream::kStdout); }

void ShowScreen(const Screen& screen, const std::string& wait_for, bool found) {
  // In JSON the wait_for object is added only when --wait-for was given, so a plain read gives the
  // bare screen document.
  if (Out().IsJSON()) {
    Map doc = ScreenDocument(screen);
    if (!wait_for.empty()) doc["wait_for"] = Map{{"text", wait_for}, {"found", found}};
    Out().PrintData(doc);
    return;
  }
  // In the bitmap modes the address shown for the colours is setup.screen, the same address the
  // text modes read characters from.
  if (!screen.setup.text()) {
    Out().Info(
        fmt::format("The machine shows a {} screen (bitmap at ${:04X}, colours at ${:04X}): "
                    "there is no text to show",
                    DisplayModeName(screen.setup.mode), screen.setup.bitmap, screen.setup.screen));
    return;
  }
  output::WriteStdout(ColorOutput() ? ColorScreenText(screen)
                                    : PlainScreenText(ScreenLines(screen)));
}

Screen ReadOrFail(const api::Client& client) {
  Result<Screen> screen = ReadScreen(client);
  if (!screen) Out().Error("Failed to read the screen", {screen.error()});
  return std::move(*screen);
}

// The timeout is parsed and checked before --wait-for is looked at, so a bad --timeout fails even
// a single read.
void ScreenCommand(const cli::Context& ctx) {
  const std::string wait_for = ctx.GetString("wait-for");
  Result<std::chrono::milliseconds> timeout = ParseWaitTime(ctx.GetString("timeout"));
  if (!timeout) Out().Error("Invalid --timeout", {timeout.error()});
  if (wait_for.empty()) {
    ShowScreen(ReadOrFail(Device()), wait_for, false);
    return;
  }
  // With --timeout 300ms and reads every 250 ms plus their own time, about two screens are read
  // before the deadline.
  const auto until = std::chrono::steady_clock::now() + *timeout;
  std::optional<Screen> last;
  for (;;) {
    // --timeout bounds the whole wait: a device that answers slowly gets only what is left.
    Result<Screen> read = ReadScreen(DeviceUntil(until));
    // The deadline is checked after the read, so a read the deadline cut short is judged as the
    // time running out, not as a device failure.
    const bool over = std::chrono::steady_clock::now() >= until;
    if (read) {
      last = std::move(*read);
      if (ScreenShows(ScreenLines(*last), wait_for)) {
        ShowScreen(*last, wait_for, true);
        return;
      }
    } else if (!over || !last) {
      Out().Error("Failed to read the screen", {read.error()});
    }
    // A read the end of --timeout cut short leaves the answer to the last screen read.
    if (over) {
      ShowScreen(*last, wait_for, false);
      // JSON output has already carried found: false in the document, so only the exit status 1 is
      // added, without the error text.
      if (Out().IsJSON()) throw output::ExitRequest{1};
      Out().Error("Text did not appear on the screen",
                  {fmt::format("\"{}\" was not on the screen within {}", wait_for,
                               ShowWaitTime(*timeout))});
    }
    if (!PauseFor(kScreenPoll)) Out().Error("Waiting for the screen", {"interrupted"});
  }
}

void MenuCommand(const cli::Context&) {
  Result<api::Response> reply = Device().Call(api::endpoints::kMachineMenuScreen);
  // A bare 404 whose single error starts with "HTTP 404" means the route itself is missing; a 404
  // with the device's own errors means the route exists but the menu is closed.
  if (reply && reply->StatusCode == 404) {
    if (reply->Errors.size() == 1 && reply->Errors.front().starts_with("HTTP 404")) {
      Out().Error("This firmware cannot show its menu screen",
                  {"the menu screen came with firmware 3.15"});
    }
    Out().Error("The menu is not open on the machine", reply->Errors);
  }
  // Any other failure, such as a 403, goes through CheckReply with its general error.
  const api::Response response = CheckReply(std::move(reply), "Failed to read the menu screen");
  Result<MenuScreen> menu = DecodeMenuScreen(response.RawBody);
  if (!menu) Out().Error("Failed to read the menu screen", {menu.error()});
  if (Out().IsJSON()) {
    List lines;
    List colors;
    List backgrounds;
    for (const std::string& line : menu->lines) lines.emplace_back(line);
    // ColorRows gives one text row for each screen row, one character for each cell's colour
    // nibble.
    for (std::string& row : ColorRows(menu->colors)) colors.emplace_back(std::move(row));
    for (std::string& row : ColorRows(menu->backgrounds)) backgrounds.emplace_back(std::move(row));
    Out().PrintData(Map{{"lines", std::move(lines)},
                        {"colors", std::move(colors)},
                        {"backgrounds", std::move(backgrounds)}});
    return;
  }
  output::WriteStdout(ColorOutput() ? ColorMenuText(*menu) : PlainScreenText(menu->lines));
}

}  // namespace

// Both commands hang under the `machine` command; --timeout defaults to 30s and only matters with
// --wait-for.
void AddMachineScreenCommands(cli::Command& machine) {
  machine.AddCommand({
      .use = "screen [--wait-for TEXT] [--timeout 30s]",
      .summary = "Show the machine's text screen",
      .long_description = kScreenLong,
      .flags = {cli::StringFlag("wait-for", "", "Read the screen until TEXT appears on it"),
                cli::StringFlag("timeout", "30s", "How long --wait-for waits (ms, s or m)")},
      .run = ScreenCommand,
  });
  machine.AddCommand({
      .use = "menu",
      .summary = "Show the firmware menu's screen (firmware 3.15)",
      .long_description = kMenuLong,
      .run = MenuCommand,
  });
}

}  // namespace kelvo::app
