/*
 * Builds every manual page as roff text: the kelvo page from the root command tree plus the
 * hand-written ENVIRONMENT, FILES and EXIT STATUS sections, one page per command group from the
 * same tree, and the kelvo-sim page from its flag table. HeaderFor comes first; its result is
 * handed to AllPages or SimPage, and every page builder stamps it on its page. The sections here
 * are plain cli::ManSection values that the cli builders render. The FILES text takes its file
 * names from config::CandidateNames rather than spelling them out.
 */
#include "cmd/kelvo-manpages/pages.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "cmd/kelvo-sim/options.h"
#include "cmd/kelvo/root.h"
#include "internal/cli/command.h"
#include "internal/config/config.h"
#include "internal/config/search.h"

namespace kelvo::manpages {
namespace {

// Turns each newline into a space, so a text wrapped for the help screen becomes one line on the
// page, e.g. "...REST and FTP services\nover a storage folder" reads "...services over a storage
// folder".
std::string Unbroken(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Each entry names the configuration key the variable stands for. The kelvo page test looks for
// KELVO_HOST, KELVO_PORT, KELVO_FTP_PORT, KELVO_PASSWORD and KELVO_DEVICE set in bold, so renaming
// one here means changing that test too.
cli::ManSection Environment() {
  return {
      .title = "ENVIRONMENT",
      .text =
          "A variable that is set but empty counts as unset. A flag given on the command line\n"
          "wins over the variable, and the variable over the configuration file.",
      .entries =
          {
              {"KELVO_HOST", "The device's host name or IP address (key host)."},
              {"KELVO_PORT", "The device's HTTP port (key port)."},
              {"KELVO_FTP_PORT", "The device's FTP port, for the fs commands (key ftp_port)."},
              {"KELVO_PASSWORD",
               "The device's network password, sent with every request (key password)."},
              {"KELVO_VERBOSE", "true to show each request and reply (key verbose)."},
              {"KELVO_JSON", "true for JSON output (key json)."},
              {"KELVO_DEVICE",
               "The named device to use, a [devices.NAME] table of the configuration file "
               "(key default_device); --device wins over it."},
              {"NO_COLOR", "Not empty: no colours."},
              {"CLICOLOR", "0: no colours, unless CLICOLOR_FORCE asks for them."},
              {"CLICOLOR_FORCE", "Not empty and not 0: colours even when not on a terminal."},
              {"CI", "Not empty: standard output counts as no terminal, so no colours."},
          },
  };
}

cli::ManSection Files() {
  // Joined with ", " into the text below, so with names a and b the entry reads "trying the names
  // a, b in this order".
  const std::vector<std::string>& names = config::CandidateNames();
  return {
      .title = "FILES",
      .entries =
          {
              {"~/.config/kelvo/config.toml",
               fmt::format("The configuration file, as `kelvo config init` writes it. kelvo "
                           "reads the first file it finds in ~/.config/kelvo, then in the "
                           "working directory, trying the names {} in this order; whatever its "
                           "name, the file is read as TOML. Its keys are named under "
                           "ENVIRONMENT; `kelvo config set KEY VALUE`, `config unset KEY` and "
                           "`config use NAME` change them.",
                           fmt::join(names, ", "))},
              {"default_device",
               "A key of the configuration file: the name of the [devices.NAME] table to use "
               "when neither --device nor KELVO_DEVICE names one."},
              {"[devices.NAME]",
               "A table of the configuration file naming one device, with the keys host, "
               "port, ftp_port and password. Its values stand just below the layer that chose "
               "it: --device NAME beats KELVO_HOST, default_device does not. A password is "
               "sent only to the host it was set beside: a --host or KELVO_HOST that names "
               "another host gets no password but KELVO_PASSWORD beside KELVO_HOST."},
          },
  };
}

// 130 and 143 follow the shell's 128-plus-signal convention: SIGINT is 2 and SIGTERM is 15.
cli::ManSection ExitStatus() {
  return {
      .title = "EXIT STATUS",
      .entries =
          {
              {"0", "The command succeeded."},
              {"1", "The command failed, or the command line or the configuration was wrong."},
              {"130", "Interrupted by Ctrl-C (SIGINT)."},
              {"143", "Stopped by SIGTERM."},
          },
  };
}

}  // namespace

// The date keeps the first ten characters of the ISO 8601 build time, e.g. "2026-12-17T10:20:30Z"
// gives "2026-12-17"; a shorter string is kept whole. The source becomes "kelvo " plus the
// version, e.g. "kelvo 9.8.7".
cli::ManPageHeader HeaderFor(const std::string& version, const std::string& build_time) {
  return {build_time.substr(0, 10), "kelvo " + version, "kelvo Manual"};
}

// Synopsis and OPTIONS both come from FlagHelps, the table ParseOptions and Usage also read, so a
// flag added there appears here with no change to this function.
cli::ManPage SimPage(const cli::ManPageHeader& header) {
  std::string use_line = "kelvo-sim";
  std::vector<cli::ManEntry> flags;
  for (const simapp::FlagHelp& flag : simapp::FlagHelps()) {
    // Each flag is appended as " [NAME VALUE]", e.g. " [--listen ADDR]", giving the whole command
    // line on one synopsis line.
    use_line += fmt::format(" [{} {}]", flag.name, flag.value);
    flags.push_back({flag.name + " " + flag.value, flag.help});
  }
  // -h and --help are not in the flag table, so their entry is added by hand after the table's
  // flags.
  flags.push_back({"-h, --help", "show this help"});
  return cli::SimpleManPage(
      "kelvo-sim", Unbroken(simapp::kSummary), use_line, header,
      {
          {.title = "DESCRIPTION",
           .text = "kelvo-sim answers the REST routes and the FTP commands of a C64 Ultimate\n"
                   "over a storage folder, so that kelvo can run, be shown and be tested\n"
                   "without the hardware. It prints the addresses of both services and the\n"
                   "settings that point kelvo at them, then serves until Ctrl-C or SIGTERM.\n"
                   "\n"
                   "The storage folder holds the device's drives as folders (USB0, SD).\n"
                   "A folder kelvo-sim made itself is removed when it stops.\n"
                   "\n"
                   "kelvo-sim ships no C64 ROMs: its memory reads see RAM where BASIC and\n"
                   "the KERNAL would be, unless --roms names a folder of your own images."},
          {.title = "OPTIONS", .entries = flags},
          {.title = "EXIT STATUS",
           .entries = {{"0", "Stopped by Ctrl-C or SIGTERM, or the help was shown."},
                       {"1", "A service or the storage folder could not be set up."},
                       {"2", "The command line was wrong."}}},
      },
      {"kelvo"});
}

// The order is fixed: the kelvo page first, then one page per group in the order ManPageGroups
// returns them, and the kelvo-sim page last. The root command tree is built fresh for this call
// and freed when it returns.
std::vector<cli::ManPage> AllPages(const cli::ManPageHeader& header) {
  std::unique_ptr<cli::Command> root = app::NewRootCommand();
  std::vector<cli::ManPage> pages = {
      cli::RootManPage(*root, header, {Environment(), Files(), ExitStatus()}, {"kelvo-sim"})};
  for (const cli::Command* group : cli::ManPageGroups(*root)) {
    pages.push_back(cli::GroupManPage(*group, header));
  }
  pages.push_back(SimPage(header));
  return pages;
}

}  // namespace kelvo::manpages
