// kelvo-sim: a simulated C64 Ultimate. It answers the device's REST routes and FTP commands
// over a storage folder, so that kelvo runs, demos and is tested without the hardware.

#include <utility>  // Boost 1.74 Asio needs it before its headers under C++20

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo-sim/options.h"
#include "internal/platform/console.h"
#include "internal/platform/env.h"
#include "internal/platform/file_io.h"
#include "internal/platform/fs_path.h"
#include "internal/platform/privileges.h"
#include "internal/sim/device.h"
#include "internal/sim/ftp_server.h"
#include "internal/sim/ident.h"
#include "internal/sim/rest_server.h"
#include "internal/sim/rom_images.h"
#include "internal/sim/storage.h"

namespace {

namespace fs = std::filesystem;

// Flushes at once so each line shows even when standard output is a pipe; after the banner the
// program blocks in io.run.
void Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void PrintError(const std::string& text) {
  std::fputs(fmt::format("kelvo-sim: {}\n", text).c_str(), stderr);
}

// A new, empty folder in the system's temporary folder.
kelvo::Result<fs::path> MakeFreshRoot() {
  // A failed lookup of the temporary folder ends the search before any name is tried.
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return kelvo::Wrap("cannot find the temporary folder", ec.message());
  std::random_device random;
  // Up to 100 random names of the form kelvo-sim- plus eight hex digits. create_directory returns
  // false with no error when the name exists, so the loop simply tries another name. ec keeps the
  // outcome of the last try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / fmt::format("kelvo-sim-{:08x}", random());
    if (fs::create_directory(candidate, ec)) return candidate;
  }
  // With no error left in ec, every try hit an existing name, and the message says so.
  return kelvo::Wrap("cannot create a storage folder in " + kelvo::platform::FromFsPath(base),
                     ec ? ec.message() : "every name tried exists");
}

// Removes the storage folder on every way out, when kelvo-sim made it itself.
class FreshRoot {
 public:
  // Gets nullopt when --root named the folder, so a folder the user chose is never removed.
  explicit FreshRoot(std::optional<fs::path> path) : path_(std::move(path)) {}
  ~FreshRoot() {
    if (!path_) return;
    // Errors during removal are ignored, because a destructor has no way to report them.
    std::error_code ignored;
    fs::remove_all(*path_, ignored);
  }
  // Not copyable, so the folder is removed at most once.
  FreshRoot(const FreshRoot&) = delete;
  FreshRoot& operator=(const FreshRoot&) = delete;

 private:
  std::optional<fs::path> path_;
};

// Where the FTP service's trace goes: standard output, a line at a time, when asked for.
std::function<void(const std::string&)> TraceTo(bool on) {
  // An empty function when tracing is off; otherwise each trace line is printed with the program's
  // prefix.
  if (!on) return {};
  return [](const std::string& line) { Print("kelvo-sim: " + line + "\n"); };
}

std::string HostForURL(const std::string& address) {
  // An address containing ':' is IPv6 and is bracketed for a URL, e.g. "::1" becomes "[::1]".
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// Where a client on this machine reaches a service that listens on `address`.
std::string HostForClients(const std::string& address) {
  // The wildcard addresses listen on every interface but are not a place to connect to, so clients
  // are pointed at the loopback address of the same family.
  if (address == "0.0.0.0") return "127.0.0.1";
  if (address == "::") return "::1";
  return address;
}

// The settings table --settings names; null for the built-in one.
kelvo::Result<std::shared_ptr<const kelvo::sim::SettingsTable>> LoadSettingsTable(
    const kelvo::simapp::Options& options) {
  // No --settings gives a null table, which stands for the built-in settings.
  if (!options.settings) return nullptr;
  kelvo::Result<std::string> text = kelvo::platform::ReadFile(*options.settings);
  if (!text) return kelvo::Wrap("cannot read the settings table", text.error());
  // A parse error is prefixed with the file name, e.g. "settings table FILE: ...".
  return kelvo::sim::ReadSettingsTable(*text).map_error([&](const std::string& error) {
    return fmt::format("settings table {}: {}", *options.settings, error);
  });
}

int Run(const kelvo::simapp::Options& options) {
  std::optional<fs::path> fresh;
  fs::path root;
  if (options.root) {
    root = kelvo::platform::ToFsPath(*options.root);
  } else {
    kelvo::Result<fs::path> made = MakeFreshRoot();
    if (!made) {
      PrintError(made.error());
      return 1;
    }
    root = *made;
    fresh = root;
  }
  // Declared before storage, the device and the servers, so it is destroyed after them. The folder
  // therefore goes only once nothing uses it, and it also goes on every early return 1 below.
  FreshRoot cleanup(fresh);
  kelvo::Result<kelvo::sim::Storage> storage = kelvo::sim::Storage::Open(root);
  if (!storage) {
    PrintError(storage.error());
    return 1;
  }
  const std::string root_text = kelvo::platform::FromFsPath(storage->root());

  kelvo::Result<std::shared_ptr<const kelvo::sim::SettingsTable>> table =
      LoadSettingsTable(options);
  if (!table) {
    PrintError(table.error());
    return 1;
  }

  std::shared_ptr<const kelvo::sim::RomImages> roms;
  if (options.roms) {
    kelvo::Result<std::shared_ptr<const kelvo::sim::RomImages>> read =
        kelvo::sim::ReadRomImages(*options.roms);
    if (!read) {
      PrintError(read.error());
      return 1;
    }
    roms = *read;
  }

  boost::asio::io_context io;
  // One Firmware value is shared by the device and the FTP server, so both imitate the same
  // release.
  const kelvo::sim::Firmware firmware{options.firmware};
  kelvo::sim::Device device(std::move(*storage), {.password = options.password,
                                                  .hostname = "kelvo-sim",
                                                  .unique_id = options.unique_id,
                                                  .firmware = firmware,
                                                  .hardware = options.hardware,
                                                  .settings_table = *table,
                                                  .roms = roms});
  // The REST server and the FTP server share the one io_context, so io.run below drives both.
  kelvo::sim::RestServer rest(io, device, {options.listen, options.http_port});
  // The FTP server gets only the device's storage, plus the live_password callback below for the
  // password.
  kelvo::sim::FTPServer ftp(io, device.storage,
                            {.address = options.listen,
                             .port = options.ftp_port,
                             .password = options.password,
                             .live_password =
                                 [&device] {
                                   // Reads the password under the device's mutex on each call, so
                                   // it returns the device's current value rather than the startup
                                   // value passed as .password.
                                   std::lock_guard lock(device.mutex);
                                   return device.options.password;
                                 },
                             .firmware = firmware,
                             .throttle = options.throttle,
                             .hold = options.hold,
                             .trace = TraceTo(options.trace_ftp)});
  // Start returns the port actually bound, which differs from the option when port 0 asked for a
  // free one; the banner prints it.
  kelvo::Result<std::uint16_t> http_port = rest.Start();
  if (!http_port) {
    PrintError(fmt::format("REST service: {}", http_port.error()));
    return 1;
  }
  kelvo::Result<std::uint16_t> ftp_port = ftp.Start();
  if (!ftp_port) {
    // Ports below 1024 usually need privileges, hence the hint of a higher port.
    PrintError(fmt::format("FTP service: {}{}", ftp_port.error(),
                           options.ftp_port < 1024 ? " (try --ftp-port 2121)" : ""));
    return 1;
  }

  // The device's port 64 needs privileges; without them the service stays off unless a
  // port is given.
  std::optional<std::uint16_t> ident_port = options.ident_port;
  // An explicit --ident-port wins. Without one, port 64 is used only where privileged ports may be
  // bound. --ident-port off removes either choice.
  if (!ident_port && kelvo::platform::MayBindPrivilegedPorts()) ident_port = 64;
  if (options.ident_off) ident_port.reset();
  // Built even when the service stays off, so the signal handler below can stop all three servers
  // alike.
  kelvo::sim::IdentServer ident(io, device, {options.listen, ident_port.value_or(0)});
  std::string ident_line;
  if (ident_port) {
    kelvo::Result<std::uint16_t> bound = ident.Start();
    if (!bound) {
      PrintError(fmt::format("Ident service: {}{}", bound.error(),
                             *ident_port < 1024 ? " (try --ident-port 6400, or off)" : ""));
      return 1;
    }
    ident_line = fmt::format("  Ident:   udp://{}:{}\n", HostForURL(options.listen), *bound);
  }

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  // ec is set when the wait is cancelled rather than a signal arriving, and then nothing is
  // stopped. Otherwise the servers are stopped and io.stop makes io.run return.
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    rest.Stop();
    ftp.Stop();
    ident.Stop();
    io.stop();
  });

  const std::string host = HostForURL(options.listen);
  Print(fmt::format(
      "kelvo-sim: a simulated C64 Ultimate, firmware {7}\n"
      "  REST:    http://{0}:{1}\n"
      "  FTP:     ftp://{0}:{2}\n"
      "{8}"
      "  Storage: {3}{4}\n"
      "  ROMs:    {9}\n"
      "  Use it:  KELVO_HOST={5} KELVO_PORT={1} KELVO_FTP_PORT={2}{6} kelvo info\n"
      "Stop it with Ctrl-C.\n",
      host, *http_port, *ftp_port, root_text, fresh ? " (removed on exit)" : "",
      HostForClients(options.listen), options.password.empty() ? "" : " KELVO_PASSWORD=...",
      kelvo::sim::FirmwareVersionName(options.firmware), ident_line,
      options.roms ? *options.roms
                   : "none (memory reads see RAM where BASIC and KERNAL would be; --roms DIR)"));
  // Blocks until the signal handler calls io.stop.
  io.run();
  Print("kelvo-sim: stopped\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kelvo::platform::SetUpStandardStreams();
  // Exit status 2 on a bad command line, as the kelvo-sim page says.
  kelvo::Result<kelvo::simapp::Options> options =
      kelvo::simapp::ParseOptions(kelvo::platform::CommandLineArguments(argc, argv));
  if (!options) {
    PrintError(options.error());
    std::fputs("Run 'kelvo-sim --help' for usage.\n", stderr);
    return 2;
  }
  // Help is acted on only after the whole line parses, so --help with a bad flag still exits with
  // 2.
  if (options->help) {
    Print(kelvo::simapp::Usage());
    return 0;
  }
  return Run(*options);
}
