/*
 * Turns command-line text into a checked key and value, then rewrites the configuration file
 * through an edit supplied by the caller. ParseSettingKey and ParseSettingValue validate the input
 * first. SetSetting, UnsetSetting and UseDevice each wrap one text edit for EditConfigFile.
 * EditConfigFile finds the file the way Load does, applies the edit, and checks that the result
 * would still load. Only after that check does it write the file through an atomic writer, so a
 * failure at any earlier step leaves the file untouched.
 */
#include "internal/config/settings_edit.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "internal/config/config.h"
#include "internal/config/convert.h"
#include "internal/config/device_edit.h"
#include "internal/config/file_check.h"
#include "internal/config/keys.h"
#include "internal/config/search.h"
#include "internal/platform/atomic_file.h"
#include "internal/platform/env.h"
#include "internal/platform/file_io.h"
#include "internal/platform/home.h"

namespace kelvo::config {
namespace {

// Lowers A to Z only. Every other byte, including UTF-8, passes through unchanged, so key matching
// ignores case for ASCII letters alone.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

template <std::size_t N>
bool Known(const std::array<std::string_view, N>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Used for the unknown-key message. It lists the top-level keys, then the four device keys in
// their devices.NAME form.
std::string KeyList() {
  std::string list;
  for (std::string_view key : kKnownKeys) list += fmt::format("{}, ", key);
  return list + "devices.NAME.host, devices.NAME.port, devices.NAME.ftp_port, "
                "devices.NAME.password";
}

// A home or working directory that cannot be read counts as unknown, which drops that folder from
// the search instead of failing.
std::optional<std::string> FindFile() {
  Result<std::string> home = platform::HomeDir();
  Result<std::string> cwd = platform::CurrentDir();
  return FindConfigFile(SearchFolders(home ? std::optional(*home) : std::nullopt,
                                      cwd ? std::optional(*cwd) : std::nullopt));
}

}  // namespace

Result<KeyPath> ParseSettingKey(std::string_view key, bool whole_device) {
  const std::string lower = Lower(key);
  // The prefix is matched on the lowered text, but the device name is cut from the original key,
  // so names keep their case. For example, "devices.Lab-1.HOST" gives device "Lab-1" and key
  // "host".
  if (lower.rfind("devices.", 0) == 0) {
    // Eight is the length of "devices.".
    const std::string_view rest = key.substr(8);
    const std::size_t dot = rest.find('.');
    // With no dot, npos takes the whole rest as the name. "devices..host" yields an empty name,
    // which fails the name check.
    const std::string name(rest.substr(0, dot));
    if (!IsDeviceName(name)) {
      return Fail(fmt::format("invalid device name \"{}\" in '{}': use letters, digits, '-' and '_'",
                              name, key));
    }
    if (dot == std::string_view::npos) {
      // A whole-device path has an empty key; UnsetSetting takes it to remove the device's table.
      if (whole_device) return KeyPath{name, ""};
      return Fail(fmt::format("'{}' is a device, not a key: give one of its keys, such as "
                              "devices.{}.host",
                              key, name));
    }
    const std::string device_key = Lower(rest.substr(dot + 1));
    if (Known(kDeviceKeys, device_key)) return KeyPath{name, device_key};
    // A top-level key under a device, such as devices.lab.verbose, lands here and gets the nearest
    // device key suggested.
    return Fail(fmt::format("unknown key '{}'; did you mean 'devices.{}.{}'? A device takes {}",
                            key, name, NearestKey(device_key, kDeviceKeys),
                            "host, port, ftp_port and password"));
  }
  if (Known(kKnownKeys, lower)) return KeyPath{"", lower};
  return Fail(fmt::format("unknown key '{}'; did you mean '{}'? The keys: {}", key,
                          NearestKey(lower, kKnownKeys), KeyList()));
}

Result<FileValue> ParseSettingValue(const KeyPath& path, std::string_view text) {
  const RawValue raw{std::string(text)};
  auto failed = [&](const std::string& error) {
    return Fail(fmt::format("{} (for {})", error, path.Name()));
  };
  // The port goes through ToInt, so any integer form it accepts is kept; "0x1F90" is stored as
  // 8080. ftp_port, in contrast, is limited to a port number.
  if (path.key == "port") {
    Result<std::int64_t> port = ToInt(path.key, raw);
    if (!port) return failed(port.error());
    return FileValue(*port);
  }
  if (path.key == "ftp_port") {
    Result<std::uint16_t> port = ToPortNumber(path.key, raw);
    if (!port) return failed(port.error());
    // Widened to int64 so that both port keys store the same FileValue type.
    return FileValue(static_cast<std::int64_t>(*port));
  }
  if (path.key == "verbose" || path.key == "json") {
    Result<bool> on = ToSwitch(path.key, raw);
    if (!on) return failed(on.error());
    return FileValue(*on);
  }
  if (path.key == "password") {
    // Rejects bytes below 0x20 and DEL. The unsigned cast keeps bytes above 0x7F, such as UTF-8,
    // from reading as negative and being refused.
    auto bad = std::find_if(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (bad != text.end()) {
      return failed(fmt::format(
          "invalid password: it holds the control character \\x{:02x}; a password may hold "
          "printable characters only",
          static_cast<unsigned char>(*bad)));
    }
  }
  // Every other key, and a password that passed the check, is stored exactly as typed.
  return FileValue(std::string(text));
}

Result<std::string> EditConfigFile(
    const std::function<Result<std::string>(std::string_view)>& edit, bool create) {
  std::optional<std::string> path = FindFile();
  if (!path) {
    // Unset passes create=false, so removing a key never makes a file.
    if (!create) return Fail("there is no configuration file (kelvo config init makes one)");
    if (Status created = CreateDefaultConfig(); !created) return tl::unexpected(created.error());
    // After the default file is created, its path is taken from GetConfigPath rather than found by
    // searching again.
    path = GetConfigPath();
  }
  Result<std::string> text = platform::ReadFile(*path);
  if (!text) return Wrap("error reading config file", text.error());
  Result<std::string> edited = edit(*text);
  if (!edited) return Wrap(*path, edited.error());
  // The edited text is checked as Load would read it before anything is written. An edit that
  // leaves an unknown default device, for example, fails here with the file unchanged.
  if (Status checked = CheckConfigText(*edited, *path); !checked) {
    return Wrap("the file would not load after the change", checked.error());
  }
  Result<platform::AtomicFileWriter> writer = platform::AtomicFileWriter::Open(*path);
  if (!writer) return Wrap("failed to write config file", writer.error());
  Status written = writer->Write(*edited);
  // Commit runs only after Write succeeds, and the first failing step's error is the one returned.
  if (written) written = writer->Commit();
  if (!written) return Wrap("failed to write config file", written.error());
  return *path;
}

Result<std::string> SetSetting(const KeyPath& path, const FileValue& value) {
  // Relies on the default create=true, so setting a key with no file present first creates the
  // home directory's default file.
  return EditConfigFile(
      [&](std::string_view text) { return SetFileValue(text, path, value); });
}

Result<std::string> UnsetSetting(const KeyPath& path) {
  return EditConfigFile([&](std::string_view text) { return UnsetFileValue(text, path); },
                        /*create=*/false);
}

Result<std::string> UseDevice(std::string_view name) {
  if (!IsDeviceName(name)) {
    return Fail(fmt::format("invalid device name \"{}\": use letters, digits, '-' and '_'", name));
  }
  // Only the name's form is checked here. Whether the device exists is left to the load check in
  // EditConfigFile.
  return SetSetting(KeyPath{"", "default_device"}, std::string(name));
}

}  // namespace kelvo::config
