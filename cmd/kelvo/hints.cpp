/*
 * Turns a failed command's error strings into advice lines. HintsFor scans the errors in order and
 * returns the hints for the first one that matches a known pattern: an HTTP or FTP failure that
 * looks unreachable, a refused password, or an unknown drive. The unreachable and password hints
 * name where the host, port and password came from, using the origins recorded in the settings.
 * The drive hint makes a fresh call to the device for its drive list. The message argument is not
 * used.
 */
#include "cmd/kelvo/hints.h"

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_fields.h"
#include "internal/api/client.h"
#include "internal/api/endpoints.h"
#include "internal/config/config.h"

namespace kelvo::app {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A stored origin as a phrase: "the --host flag", "KELVO_PORT", "the device table
// [devices.lab] in <path>", "the configuration file /home/u/.config/kelvo/config.toml".
std::string OriginPhrase(const std::string& origin) {
  // Origins are told apart by prefix alone; anything that is not a flag, a KELVO_ variable or a
  // device table is taken to be a file path.
  if (origin.rfind("--", 0) == 0) return "the " + origin + " flag";
  if (origin.rfind("KELVO_", 0) == 0) return origin;
  if (origin.rfind("[devices.", 0) == 0) return "the device table " + origin;
  return "the configuration file " + origin;
}

// Where a setting came from, as a phrase; "the default" for none.
std::string Origin(std::string_view key) {
  const auto& origins = Settings().Origins;
  auto found = origins.find(std::string(key));
  // A key with no recorded origin was never set by the user, so it reads "the default".
  return found == origins.end() ? "the default" : OriginPhrase(found->second);
}

bool Unreachable(std::string_view error) {
  // Both capitalisations of "connection refused" and both timeout wordings match. Any other
  // transport error, such as a closed connection, gets no reachability hint.
  return Contains(error, "Connection refused") || Contains(error, "connection refused") ||
         Contains(error, "timeout") || Contains(error, "timed out");
}

std::vector<std::string> UnreachableHints(bool ftp) {
  const config::Config& settings = Settings();
  const std::string port_key = ftp ? "ftp_port" : "port";
  // FTP failures report FTPPort and the origin of ftp_port, HTTP ones Port and port, so the
  // address shown is the one dialled for the failing service.
  const std::string port = ftp ? std::to_string(settings.FTPPort) : std::to_string(settings.Port);
  return {fmt::format("kelvo tried {}:{} (host from {}, port from {}).", settings.Host, port,
                      Origin("host"), Origin(port_key)),
          fmt::format("A C64 Ultimate ships with its network services switched off: in the device "
                      "menu, under Network Settings, enable \"{}\".",
                      ftp ? "FTP File Service" : "Web Remote Control Service")};
}

std::string PasswordHint() {
  const config::Config& settings = Settings();
  // Three cases, checked in order: a password withheld because it belongs to another host, no
  // password at all, and a password that was sent and refused.
  if (const auto& withheld = settings.WithheldPassword) {
    return fmt::format(
        "The device asks for its network password: kelvo sent none, as the password from {} "
        "is for {} and the host is {} (from {}). For this host, set KELVO_HOST with "
        "KELVO_PASSWORD, or name it: kelvo config set devices.NAME.host {}, then kelvo config "
        "set devices.NAME.password.",
        OriginPhrase(withheld->Origin), withheld->Host, settings.Host, Origin("host"),
        settings.Host);
  }
  if (settings.Password.empty()) {
    return fmt::format(
        "The device asks for its network password: set it as password in {} or in "
        "KELVO_PASSWORD.",
        config::GetConfigPath().empty() ? "the configuration file" : config::GetConfigPath());
  }
  return fmt::format(
      "The device refused the network password from {}: check the password setting "
      "(KELVO_PASSWORD).",
      Origin("password"));
}

// "The device has these drives: a (bus 8), IEC Drive (bus 11)", or nothing when the list
// cannot be had.
std::vector<std::string> DriveHint() {
  Result<api::Response> reply = Device().Call(api::endpoints::kDrivesList);
  // A failed list call, or one that returns device errors, yields no hint rather than a second
  // error on top of the first.
  if (!reply || !reply->Errors.empty()) return {};
  const output::List* list = FieldAs<output::List>(reply->Data, "drives");
  if (list == nullptr) return {};
  std::vector<std::string> names;
  for (const output::Value& element : *list) {
    const output::Map* entry = element.Get<output::Map>();
    if (entry == nullptr) continue;
    // Each list element maps drive names to their fields; a numeric bus_id is appended, so {"a":
    // {"bus_id": 8}} gives "a (bus 8)", and a drive without one shows its bare name.
    for (const auto& [name, drive] : *entry) {
      const output::Map* fields = drive.Get<output::Map>();
      const double* number = fields != nullptr ? FieldAs<double>(*fields, "bus_id") : nullptr;
      names.push_back(number != nullptr ? fmt::format("{} (bus {})", name, *number) : name);
    }
  }
  // A list that was read but held no drives still earns a hint.
  if (names.empty()) return {"The device has no drives."};
  return {fmt::format("The device has these drives: {}.", fmt::join(names, ", "))};
}

}  // namespace

std::vector<std::string> HintsFor(std::string_view /*message*/,
                                  const std::vector<std::string>& errors) {
  // The first error that matches decides; the errors after it are not looked at.
  for (const std::string& error : errors) {
    if (Contains(error, "HTTP request failed") && Unreachable(error)) {
      return UnreachableHints(false);
    }
    if (Contains(error, "FTP dial failed") && Unreachable(error)) return UnreachableHints(true);
    // "Forbidden." must match exactly: it is the device's whole 403 error text. The FTP refusal
    // may appear anywhere in the error.
    if (error == "Forbidden." || Contains(error, api::kFTPLoginRefused)) return {PasswordHint()};
    if (error.rfind("Invalid Drive '", 0) == 0) return DriveHint();
  }
  return {};
}

}  // namespace kelvo::app
