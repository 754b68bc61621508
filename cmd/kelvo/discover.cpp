// `discover`: finding devices on the network through their Ident service, and naming one of
// them in the configuration file.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/root.h"
#include "internal/api/discover.h"
#include "internal/config/device_edit.h"
#include "internal/platform/interfaces.h"

namespace kelvo::app {
namespace {

// The upper bound of the timeouts ParseWait accepts.
constexpr std::chrono::milliseconds kLongestWait{60000};

constexpr char kDiscoverLong[] =
    "Ask the network which devices are there: send the device's discovery request (its Ident\n"
    "service, UDP port 64) to the broadcast address of every IPv4 network this computer is on,\n"
    "or to each --address, and list the devices that answer within the timeout.\n"
    "\n"
    "A device answers only while its \"Ultimate Ident Service\" is enabled (Network Settings in\n"
    "the device menu; a C64 Ultimate ships with it off). Broadcasts stay within one subnet: ask\n"
    "a device behind a router by its address.\n"
    "\n"
    "--save NAME writes the device found as [devices.NAME] into the configuration file (the\n"
    "rest of the file stays as it was); then --device NAME, KELVO_DEVICE=NAME or\n"
    "default_device = \"NAME\" in the file selects it.\n"
    "\n"
    "Examples:\n"
    "  kelvo discover\n"
    "  kelvo discover --timeout 3s\n"
    "  kelvo discover --address 192.168.1.64 --address 10.0.0.255\n"
    "  kelvo discover --address 192.168.1.64 --save lab\n"
    "  kelvo --device lab info";

// "1s", "500ms", "1.5s", "2m" or a bare number of seconds, from 1 ms to a minute.
Result<std::chrono::milliseconds> ParseWait(std::string_view text) {
  std::string_view number = text;
  double scale = 1000;
  // "ms" is tested before "s", since "500ms" also ends in s; with no suffix the number counts as
  // seconds.
  if (text.ends_with("ms")) {
    number.remove_suffix(2);
    scale = 1;
  } else if (text.ends_with("s")) {
    number.remove_suffix(1);
  } else if (text.ends_with("m")) {
    number.remove_suffix(1);
    scale = 60000;
  }
  const std::string digits(number);
  char* end = nullptr;
  const double value = digits.empty() ? NAN : std::strtod(digits.c_str(), &end);
  // Only digits and dots pass, so a sign, an exponent, spaces or "inf" fail here even where strtod
  // would take them; strtod must also use up the whole text, which rejects "1.2.3", and an empty
  // number becomes NaN. So "-1s" and "1h" fail as syntax, and so does "s".
  const bool plain = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.';
  });
  if (!plain || end != digits.c_str() + digits.size() || !std::isfinite(value)) {
    return Fail(fmt::format("invalid timeout \"{}\": write it as 1s, 500ms or 2.5s", text));
  }
  // llround rounds to whole milliseconds: "1.5s" gives 1500, while "0.4ms" gives 0 and fails the
  // range check below, as do "0s" and "2m" (120000).
  const auto wait = std::chrono::milliseconds(std::llround(value * scale));
  if (wait.count() < 1 || wait > kLongestWait) {
    return Fail(fmt::format("invalid timeout \"{}\": between 1ms and 60s", text));
  }
  return wait;
}

// targets and shown are filled together, one label per target, in the order asked.
struct Asked {
  std::vector<api::IdentTarget> targets;
  std::vector<std::string> shown;  // "192.168.1.255:64 (eth0)" for the no-answer message
};

// The addresses given, or the broadcast address of every network that is up.
Asked Targets(const std::vector<std::string>& addresses) {
  Asked asked;
  // Repeated addresses are dropped so a device is not asked twice; any invalid address ends the
  // run before anything is sent.
  for (const std::string& text : addresses) {
    Result<api::IdentTarget> target = api::ParseIdentTarget(text);
    if (!target) Out().Error("Invalid address", {target.error()});
    if (std::find(asked.targets.begin(), asked.targets.end(), *target) != asked.targets.end()) {
      continue;
    }
    asked.shown.push_back(fmt::format("{}:{}", target->host, target->port));
    asked.targets.push_back(std::move(*target));
  }
  // Given addresses replace broadcasting entirely.
  if (!addresses.empty()) return asked;
  Result<std::vector<platform::IPv4Interface>> interfaces = platform::ListIPv4Interfaces();
  if (!interfaces) Out().Error("Discovery failed", {interfaces.error()});
  for (const platform::IPv4Interface& network : *interfaces) {
    // An interface whose broadcast address comes back empty is skipped, and interfaces that share
    // a broadcast address give one target.
    api::IdentTarget target{platform::BroadcastAddress(network), api::kIdentPort};
    if (target.host.empty()) continue;
    const auto same = std::find(asked.targets.begin(), asked.targets.end(), target);
    if (same != asked.targets.end()) continue;
    asked.shown.push_back(fmt::format("{}:{} ({})", target.host, target.port, network.name));
    asked.targets.push_back(std::move(target));
  }
  if (asked.targets.empty()) {
    Out().Error("Discovery failed",
                {"no IPv4 network interface that can broadcast is up",
                 "ask a device by its address: kelvo discover --address 192.168.1.64"});
  }
  return asked;
}

// The details say what was asked and how long the wait was, then each target the send did not
// reach, then the hints. Error does not return, so neither does this.
[[noreturn]] void NoAnswer(const Asked& asked, const api::DiscoverResult& result,
                           std::chrono::milliseconds wait) {
  std::vector<std::string> details;
  details.push_back(
      fmt::format("asked {} and waited {} ms", fmt::join(asked.shown, ", "), wait.count()));
  for (const std::string& unsent : result.unsent) details.push_back("not sent to " + unsent);
  details.push_back(
      "a device answers only while its \"Ultimate Ident Service\" is enabled (device menu, "
      "Network Settings); a C64 Ultimate ships with it off");
  details.push_back(
      "broadcasts stay within one subnet: ask a device elsewhere by its address with --address");
  Out().Error("No devices answered", details);
}

output::Value DeviceValue(const api::FoundDevice& device) {
  const api::IdentReply& r = device.reply;
  output::List addresses(device.addresses.begin(), device.addresses.end());
  // A Record keeps fields in the order they are added, so JSON lists them in this order;
  // core_version appears only when the reply has one.
  output::Record record;
  record.fields = {{"hostname", r.hostname},
                   {"addresses", std::move(addresses)},
                   {"product", r.product},
                   {"firmware_version", r.firmware_version},
                   {"fpga_version", r.fpga_version}};
  if (!r.core_version.empty()) record.fields.emplace_back("core_version", r.core_version);
  record.fields.emplace_back("menu_header", r.menu_header);
  record.fields.emplace_back("unique_id", r.unique_id);
  record.fields.emplace_back("password_protected", r.password_protected);
  return record;
}

void PrintDevices(const std::vector<api::FoundDevice>& devices) {
  // JSON prints a list of records; text prints one table row per device, with its addresses joined
  // by commas.
  if (Out().IsJSON()) {
    output::List list;
    for (const api::FoundDevice& device : devices) list.push_back(DeviceValue(device));
    Out().PrintData(output::Value(std::move(list)));
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const api::FoundDevice& device : devices) {
    const api::IdentReply& r = device.reply;
    rows.push_back({r.hostname, fmt::format("{}", fmt::join(device.addresses, ", ")), r.product,
                    r.firmware_version, r.unique_id, r.password_protected ? "yes" : "no"});
  }
  Out().PrintTable({"Host Name", "IP Address", "Product", "Firmware", "Unique ID", "Password"},
                   rows);
}

// Of the device's addresses, the one that was asked directly, else the first.
std::string AddressToSave(const api::FoundDevice& device, const Asked& asked) {
  // The device's addresses are tried in order against every target, and the first one that was
  // itself a target wins, so an address given with --address is saved over others the device
  // reported.
  for (const std::string& address : device.addresses) {
    for (const api::IdentTarget& target : asked.targets) {
      if (target.host == address) return address;
    }
  }
  return device.addresses.front();
}

void Save(const std::string& name, const std::vector<api::FoundDevice>& devices,
          const Asked& asked) {
  // Error does not return, so only a single device gets past here; RunDiscover has already stopped
  // when none answered, so front() exists.
  if (devices.size() > 1) {
    Out().Error("Device not saved",
                {fmt::format("{} devices answered; pick one with --address and run again",
                             devices.size())});
  }
  const api::FoundDevice& device = devices.front();
  const std::string host = AddressToSave(device, asked);
  // The note handed to SaveDevice holds the product and, when known, the unique id.
  std::string note = device.reply.product;
  if (!device.reply.unique_id.empty()) note += ", unique id " + device.reply.unique_id;
  // The ident reply has no HTTP port: the one given for this run is the device's, if any.
  std::optional<std::int64_t> port;
  // Only a port set by --port or KELVO_PORT is saved; one from the file or the default is left
  // out.
  const std::string port_origin = Settings().Origins.count("port") ? Settings().Origins.at("port") : "";
  if (port_origin == "--port" || port_origin == "KELVO_PORT") port = Settings().Port;
  Result<std::string> path = config::SaveDevice(name, host, port, note);
  if (!path) Out().Error("Failed to save device", {path.error()});
  output::Map saved{{"device", name}, {"host", host}, {"path", *path}};
  if (port) saved.emplace("port", *port);
  Out().Success(fmt::format("Saved device {}", name), std::move(saved));
}

void RunDiscover(const cli::Context& ctx) {
  // The timeout and the save name are checked before Targets and Discover, so these mistakes end
  // the run before any packet is sent.
  Result<std::chrono::milliseconds> wait = ParseWait(ctx.GetString("timeout"));
  if (!wait) Out().Error("Invalid timeout", {wait.error()});
  const std::string save = ctx.GetString("save");
  if (ctx.Changed("save") && !config::IsDeviceName(save)) {
    Out().Error("Invalid device name",
                {fmt::format("\"{}\": use letters, digits, '-' and '_'", save)});
  }
  const Asked asked = Targets(ctx.GetStrings("address"));
  Result<api::DiscoverResult> result =
      api::Discover({.targets = asked.targets, .wait = *wait, .token = api::NewIdentToken()});
  if (!result) Out().Error("Discovery failed", {result.error()});
  // NoAnswer ends the run, so from here on devices is non-empty.
  if (result->devices.empty()) NoAnswer(asked, *result, *wait);
  // JSON with --save prints the one status document.
  if (!(ctx.Changed("save") && Out().IsJSON())) PrintDevices(result->devices);
  // In text mode Save runs after the table is printed, so the user sees the devices that answered
  // even when more than one stops the save.
  if (ctx.Changed("save")) Save(save, result->devices, asked);
}

}  // namespace

// timeout defaults to "1s"; address may be repeated, and each use adds a target.
void AddDiscoverCommand(cli::Command& root) {
  root.AddCommand({
      .use = "discover",
      .summary = "Find devices on the network",
      .long_description = kDiscoverLong,
      .args = cli::ExactArgs(0),
      .flags = {cli::StringFlag("timeout", "1s", "How long to wait for answers"),
                cli::StringArrayFlag(
                    "address", "Ask this address (ADDR or ADDR:PORT) instead of broadcasting"),
                cli::StringFlag("save", "", "Save the device found as [devices.NAME]")},
      .run = RunDiscover,
  });
}

}  // namespace kelvo::app
