/*
 * Builds the kelvo command tree. The root command holds its own version flag, the persistent flags
 * shared by its subcommands, a styled help and the pre-run hook. Each command group then attaches
 * itself beneath it through its Add function.
 */
#include "cmd/kelvo/root.h"

#include <string>
#include <vector>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/help.h"
#include "internal/cli/completion.h"
#include "internal/config/config.h"

namespace kelvo::app {
namespace {

// This text is shown as the root's long help. Its priority list is only text and is not read by
// any code here.
constexpr char kRootLong[] =
    "kelvo is a command-line interface for the Commodore C64 Ultimate REST API.\n"
    "\n"
    "It allows you to control your C64 Ultimate hardware from the command line,\n"
    "including uploading and running programs, managing disk images, controlling\n"
    "the machine state, and more.\n"
    "\n"
    "Configuration Priority:\n"
    "  1. CLI flags (--host, --port, --device)\n"
    "  2. Environment variables (KELVO_HOST, KELVO_PORT, KELVO_DEVICE)\n"
    "  3. Config file (~/.config/kelvo/config.toml, [devices.NAME] tables)\n"
    "  4. Defaults (host=localhost, port=80)";

}  // namespace

std::unique_ptr<cli::Command> NewRootCommand() {
  // Only --version is defined on the root alone; every flag added below is persistent and reaches
  // the subcommands.
  auto root = std::make_unique<cli::Command>(cli::CommandDef{
      .use = "kelvo",
      .summary = "CLI tool for controlling the Commodore C64 Ultimate",
      .long_description = kRootLong,
      .flags = {cli::BoolFlag("version", false, "Show version information")},
  });
  // The styled help keeps the parser's own for --no-color.
  root->SetHelpFunc(NewStyledHelp(root->Help()));

  root->AddPersistentFlag(cli::StringFlag("host", "", "C64 Ultimate hostname or IP address"));
  root->AddPersistentFlag(cli::IntFlag("port", 80, "HTTP port"));
  root->AddPersistentFlag(cli::BoolFlag("verbose", false, "Enable verbose output"));
  root->AddPersistentFlag(cli::BoolFlag("json", false, "Output in JSON format"));
  root->AddPersistentFlag(cli::BoolFlag("no-color", false, "Disable colored output"));
  root->AddPersistentFlag(cli::BoolFlag("quiet", false, "Show no progress line during transfers"));
  cli::FlagDef device =
      cli::StringFlag("device", "", "Named device from the config file ([devices.NAME])");
  // Completion for --device lists the device names from the config file. When the file cannot be
  // read, nothing is offered instead of an error.
  device.completion = cli::LookedUp([] {
    Result<std::vector<std::string>> names = config::DeviceNames();
    return names ? *names : std::vector<std::string>{};
  });
  root->AddPersistentFlag(device);
  // Prepare is set as the persistent pre-run hook shared by all the groups added below.
  root->SetPersistentPreRun(Prepare);

  // The order of addition is the order of suggestions for a mistyped command.
  AddVersionCommand(*root);
  AddInfoCommands(*root);
  AddConfigCommands(*root);
  AddDiscoverCommand(*root);
  AddRunnersCommands(*root);
  AddRunCommand(*root);
  AddMachineCommands(*root);
  AddBasicCommands(*root);
  AddDrivesCommands(*root);
  AddStreamsCommands(*root);
  AddFilesCommands(*root);
  AddFsCommands(*root);
  AddSettingsCommands(*root);
  cli::AddCompletionCommands(*root);
  return root;
}

}  // namespace kelvo::app
