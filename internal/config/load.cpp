#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>

#include "internal/config/config.h"
#include "internal/config/config_file.h"
#include "internal/config/convert.h"
#include "internal/config/keys.h"
#include "internal/config/search.h"
#include "internal/platform/env.h"
#include "internal/platform/home.h"

namespace kelvo::config {
namespace {

// The configuration file found, if any, with its values and where each one stands.
struct FileLayer {
  std::string path;
  FileValues values;
  KeyLines lines;
  DeviceTables devices;
};

// Which layer chose the named device; its values stand just below that layer.
enum class ChosenBy { kFlag, kEnvironment, kFile };

struct DeviceChoice {
  std::string name;
  ChosenBy by = ChosenBy::kFile;
  const DeviceTable* table = nullptr;
};

// The layers a value can come from, highest first.
enum class Layer { kFlag, kDeviceByFlag, kEnvironment, kDevice, kFile, kDefault };

// A raw value and where it came from: for messages ("from KELVO_PORT", "in <path>, line 3")
// and for Config::Origins ("KELVO_PORT", "<path>", "[devices.lab] in <path>").
struct Found {
  RawValue value;
  std::string where;
  std::string origin;
  Layer layer = Layer::kFile;
};

std::string EnvName(std::string_view key) {
  std::string name = "KELVO_";
  for (char c : key) name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return name;
}

std::string InFile(const std::string& path, const KeyLines& lines, std::string_view key) {
  std::string where = "in " + path;
  if (auto line = lines.find(key); line != lines.end())
    where += fmt::format(", line {}", line->second);
  return where;
}

std::optional<Found> FromDevice(std::string_view key, const FileLayer& file,
                                const DeviceChoice& device) {
  auto it = device.table->values.find(key);
  if (it == device.table->values.end()) return std::nullopt;
  return Found{it->second, InFile(file.path, device.table->lines, key),
               fmt::format("[devices.{}] in {}", device.name, file.path),
               device.by == ChosenBy::kFlag ? Layer::kDeviceByFlag : Layer::kDevice};
}

// The value of `key` from the highest layer below the flags that has one, looking no higher
// than `top`.
std::optional<Found> Lookup(std::string_view key, const FileLayer& file,
                            const std::optional<DeviceChoice>& device,
                            Layer top = Layer::kDeviceByFlag) {
  if (device && device->by == ChosenBy::kFlag && top <= Layer::kDeviceByFlag) {
    if (std::optional<Found> found = FromDevice(key, file, *device)) return found;
  }
  const std::string variable = EnvName(key);
  std::optional<std::string> env = platform::LookupEnv(variable);
  if (env && !env->empty() && top <= Layer::kEnvironment) {
    return Found{RawValue(std::move(*env)), "from " + variable, variable, Layer::kEnvironment};
  }
  if (device && device->by != ChosenBy::kFlag && top <= Layer::kDevice) {
    if (std::optional<Found> found = FromDevice(key, file, *device)) return found;
  }
  auto it = file.values.find(key);
  if (it == file.values.end()) return std::nullopt;
  return Found{it->second, InFile(file.path, file.lines, key), file.path, Layer::kFile};
}

// The settings being resolved and what they are resolved from.
struct Resolution {
  const FileLayer& file;
  const std::optional<DeviceChoice>& device;
  Config& config;
};

// Sets `field` from the flag, else from the lower layers; leaves the default when no layer
// has the key.
template <typename T>
Status Resolve(std::string_view key, const std::optional<T>& flag, const Resolution& from,
               Result<T> (*convert)(std::string_view, const RawValue&), T& field) {
  auto& origins = from.config.Origins;
  if (flag) {
    field = *flag;
    origins[std::string(key)] = "--" + std::string(key);
    return {};
  }
  std::optional<Found> raw = Lookup(key, from.file, from.device);
  if (!raw) return {};
  origins[std::string(key)] = raw->origin;
  Result<T> value = convert(key, raw->value);
  if (!value) {
    return Wrap("error unmarshaling config", fmt::format("{} ({})", value.error(), raw->where));
  }
  field = std::move(*value);
  return {};
}

std::string DeviceList(const FileLayer& file) {
  std::string names;
  for (const auto& [name, table] : file.devices) names += (names.empty() ? "" : ", ") + name;
  return names;
}

// The named device chosen by the flag, the environment or the file, if any.
Result<std::optional<DeviceChoice>> ChooseDevice(const FlagOverrides& flags, const FileLayer& file,
                                                 Config& config) {
  DeviceChoice choice;
  std::string origin;
  std::string where;
  if (flags.Device) {
    // An empty --device "" asks for no device, whatever the lower layers say.
    choice.name = *flags.Device;
    choice.by = ChosenBy::kFlag;
    origin = "--device";
    where = "from --device";
  } else if (std::optional<std::string> env = platform::LookupEnv("KELVO_DEVICE");
             env && !env->empty()) {
    choice.name = *env;
    choice.by = ChosenBy::kEnvironment;
    origin = "KELVO_DEVICE";
    where = "from KELVO_DEVICE";
  } else if (auto it = file.values.find("default_device"); it != file.values.end()) {
    Result<std::string> name = ToText("default_device", it->second);
    where = InFile(file.path, file.lines, "default_device");
    if (!name)
      return Wrap("error unmarshaling config", fmt::format("{} ({})", name.error(), where));
    choice.name = *name;
    choice.by = ChosenBy::kFile;
    origin = file.path;
  }
  if (choice.name.empty()) return std::nullopt;
  auto table = file.devices.find(choice.name);
  if (table == file.devices.end()) {
    if (file.devices.empty()) {
      return Fail(fmt::format(
          "unknown device \"{}\" ({}): {}; add a [devices.{}] table with host = \"...\" "
          "(kelvo discover --save {} writes one)",
          choice.name, where,
          file.path.empty() ? "there is no configuration file" : file.path + " names no devices",
          choice.name, choice.name));
    }
    return Fail(fmt::format("unknown device \"{}\" ({}): {} names {}", choice.name, where,
                            file.path, DeviceList(file)));
  }
  choice.table = &table->second;
  config.Device = choice.name;
  config.Origins["device"] = origin;
  return choice;
}

// A password goes into a header line of every request: a line break in it would add lines
// of its own. The value itself is never shown.
Status CheckPassword(const std::string& password, const FileLayer& file,
                     const std::optional<DeviceChoice>& device) {
  auto bad = std::find_if(password.begin(), password.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  if (bad == password.end()) return {};
  std::optional<Found> raw = Lookup("password", file, device);
  return Wrap("error unmarshaling config",
              fmt::format("invalid password ({}): it holds the control character \\x{:02x}; a "
                          "password may hold printable characters only",
                          raw ? raw->where : "", static_cast<unsigned char>(*bad)));
}

bool SameHostName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// A password belongs to the device it was set for: it goes only to the host that its own
// layer and those below it give. A higher layer that names another host (--host or KELVO_HOST
// over a device table's password) gets no password unless it brings its own. The port plays
// no part: the same host on another port is the same device.
void KeepPasswordToItsHost(const Resolution& from) {
  Config& config = from.config;
  if (config.Password.empty()) return;
  std::optional<Found> password = Lookup("password", from.file, from.device);
  if (!password) return;
  std::string own = Config{}.Host;
  if (std::optional<Found> raw = Lookup("host", from.file, from.device, password->layer)) {
    Result<std::string> host = ToText("host", raw->value);
    own = host ? *host : "";
  }
  if (!own.empty() && SameHostName(own, config.Host)) return;
  config.Password.clear();
  config.Origins.erase("password");
  config.WithheldPassword = PasswordBinding{password->origin, own};
}

// One warning per key of a table that sets nothing, naming the known key nearest to it.
template <std::size_t N>
void WarnUnknownKeys(const FileValues& values, const KeyLines& lines,
                     const std::array<std::string_view, N>& known, std::string_view table,
                     const std::string& path, std::vector<std::string>& warnings) {
  for (const auto& [key, value] : values) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    const std::string_view nearest = NearestKey(key, known);
    warnings.push_back(fmt::format("unknown key '{}'{} {} is ignored; did you mean '{}'?", key,
                                   table, InFile(path, lines, key), nearest));
  }
}

std::vector<std::string> UnknownKeyWarnings(const FileLayer& file) {
  std::vector<std::string> warnings;
  WarnUnknownKeys(file.values, file.lines, kKnownKeys, "", file.path, warnings);
  for (const auto& [name, table] : file.devices) {
    WarnUnknownKeys(table.values, table.lines, kDeviceKeys, fmt::format(" of [devices.{}]", name),
                    file.path, warnings);
  }
  return warnings;
}

Result<FileLayer> LoadFile() {
  Result<std::string> home = platform::HomeDir();
  Result<std::string> cwd = platform::CurrentDir();
  const std::vector<std::string> folders = SearchFolders(home ? std::optional(*home) : std::nullopt,
                                                         cwd ? std::optional(*cwd) : std::nullopt);
  std::optional<std::string> path = FindConfigFile(folders);
  if (!path) return FileLayer{};
  FileLayer layer{*path, {}, {}, {}};
  Result<FileValues> values = ReadConfigFile(*path, &layer.lines, &layer.devices);
  if (!values) return Wrap("error reading config file", values.error());
  layer.values = std::move(*values);
  return layer;
}

Result<Config> LoadFrom(const FlagOverrides& flags, const Result<FileLayer>& file) {
  if (!file) return tl::unexpected(file.error());
  Config config;
  Result<std::optional<DeviceChoice>> device = ChooseDevice(flags, *file, config);
  if (!device) return tl::unexpected(device.error());
  const Resolution from{*file, *device, config};
  const std::optional<std::string> no_flag;
  const std::optional<std::uint16_t> no_port_flag;
  Status status = Resolve("host", flags.Host, from, ToText, config.Host);
  if (status) status = Resolve("port", flags.Port, from, ToInt, config.Port);
  if (status) status = Resolve("verbose", flags.Verbose, from, ToSwitch, config.Verbose);
  if (status) status = Resolve("json", flags.JSON, from, ToSwitch, config.JSON);
  if (status) status = Resolve("password", no_flag, from, ToText, config.Password);
  if (status) status = CheckPassword(config.Password, *file, *device);
  if (status) KeepPasswordToItsHost(from);
  if (status) status = Resolve("ftp_port", no_port_flag, from, ToPortNumber, config.FTPPort);
  if (!status) return tl::unexpected(status.error());
  config.Warnings = UnknownKeyWarnings(*file);
  return config;
}

}  // namespace

Result<Config> Load(const FlagOverrides& flags) { return LoadFrom(flags, LoadFile()); }

Result<Config> LoadWithoutFile(const FlagOverrides& flags) {
  return LoadFrom(flags, FileLayer{});
}

Result<std::vector<std::string>> DeviceNames() {
  Result<FileLayer> file = LoadFile();
  if (!file) return tl::unexpected(file.error());
  std::vector<std::string> names;
  for (const auto& [name, table] : file->devices) names.push_back(name);
  return names;
}

}  // namespace kelvo::config
