/*
 * Constant strings that hold, byte for byte, the help and usage screens the built kelvo prints to
 * a pipe. Two layouts appear: the styled screen and the parser's own usage text. They list the
 * same commands and flags but pad the columns differently, so one space more or less makes a
 * screen unequal. The styled flag lines are kept in separate pieces so that a command's own lines
 * can be set between them.
 */
#pragma once

// Help screens of the finished command tree, as they come out on a pipe.

namespace kelvo::testing {

// The root's long description, including the order in which flags, environment variables, the
// config file and defaults take priority.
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
    "  4. Defaults (host=localhost, port=80)\n";

// The styled root screen gives "kelvo [flags]" as usage and lists no help command. Command names
// are padded to 17 columns and flag names to two spaces after "--device string". The plain usage
// below uses 12 columns and three spaces instead.
constexpr char kRootScreenCommands[] =
    "Usage:\n"
    "  kelvo [flags]\n"
    "\n"
    "Available Commands:\n"
    "  about            Get C64 Ultimate API version\n"
    "  basic            BASIC programs as text in and out of memory\n"
    "  completion       Generate the autocompletion script for the specified shell\n"
    "  config           Manage kelvo configuration\n"
    "  discover         Find devices on the network\n"
    "  drives           Floppy drive operations\n"
    "  files            File operations\n"
    "  fs               Filesystem operations via FTP\n"
    "  info             Get C64 Ultimate device information\n"
    "  machine          Machine control and memory operations\n"
    "  run              Run a program, cartridge, tune or disk image\n"
    "  runners          Media playback and program execution\n"
    "  settings         The device's own settings\n"
    "  streams          Data streams control (U64 only)\n"
    "  version          Show version information\n"
    "\n"
    "Flags:\n"
    "      --device string  Named device from the config file ([devices.NAME])\n"
    "  -h, --help           help for kelvo\n"
    "      --host string    C64 Ultimate hostname or IP address\n"
    "      --json           Output in JSON format\n"
    "      --no-color       Disable colored output\n"
    "      --port int       HTTP port (default 80)\n"
    "      --quiet          Show no progress line during transfers\n"
    "      --verbose        Enable verbose output\n"
    "      --version        Show version information\n"
    "\n"
    "Use \"kelvo [command] --help\" for more information about a command.\n";

// The styled screen sorts a command's own flags among the global ones: --device comes
// before --help, the others after it.
constexpr char kStyledDeviceFlag[] =
    "      --device string  Named device from the config file ([devices.NAME])\n";
// These are the global flags that sort after --help. They are split from kStyledDeviceFlag because
// --help and a command's own flags come between the two in the styled order.
constexpr char kStyledGlobalFlags[] =
    "      --host string    C64 Ultimate hostname or IP address\n"
    "      --json           Output in JSON format\n"
    "      --no-color       Disable colored output\n"
    "      --port int       HTTP port (default 80)\n"
    "      --quiet          Show no progress line during transfers\n"
    "      --verbose        Enable verbose output\n";

// The root's usage text as the parser prints it (under --no-color, and on errors).
constexpr char kRootUsage[] =
    "Usage:\n"
    "  kelvo [command]\n"
    "\n"
    "Available Commands:\n"
    "  about       Get C64 Ultimate API version\n"
    "  basic       BASIC programs as text in and out of memory\n"
    "  completion  Generate the autocompletion script for the specified shell\n"
    "  config      Manage kelvo configuration\n"
    "  discover    Find devices on the network\n"
    "  drives      Floppy drive operations\n"
    "  files       File operations\n"
    "  fs          Filesystem operations via FTP\n"
    "  help        Help about any command\n"
    "  info        Get C64 Ultimate device information\n"
    "  machine     Machine control and memory operations\n"
    "  run         Run a program, cartridge, tune or disk image\n"
    "  runners     Media playback and program execution\n"
    "  settings    The device's own settings\n"
    "  streams     Data streams control (U64 only)\n"
    "  version     Show version information\n"
    "\n"
    "Flags:\n"
    "      --device string   Named device from the config file ([devices.NAME])\n"
    "  -h, --help            help for kelvo\n"
    "      --host string     C64 Ultimate hostname or IP address\n"
    "      --json            Output in JSON format\n"
    "      --no-color        Disable colored output\n"
    "      --port int        HTTP port (default 80)\n"
    "      --quiet           Show no progress line during transfers\n"
    "      --verbose         Enable verbose output\n"
    "      --version         Show version information\n"
    "\n"
    "Use \"kelvo [command] --help\" for more information about a command.\n";

// The plain layout's Global Flags section uses the same three-space flag padding as kRootUsage. It
// has no --help and no --version lines, and --device comes first.
constexpr char kGlobalFlagsUsage[] =
    "Global Flags:\n"
    "      --device string   Named device from the config file ([devices.NAME])\n"
    "      --host string     C64 Ultimate hostname or IP address\n"
    "      --json            Output in JSON format\n"
    "      --no-color        Disable colored output\n"
    "      --port int        HTTP port (default 80)\n"
    "      --quiet           Show no progress line during transfers\n"
    "      --verbose         Enable verbose output\n";

}  // namespace kelvo::testing
