#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>

#include "internal/config/config.h"
#include "internal/config/config_file.h"
#include "internal/config/convert.h"
#include "internal/config/search.h"
#include "internal/platform/env.h"
#include "internal/platform/home.h"

namespace kelvo::config {
namespace {

constexpr std::array<std::string_view, 6> kKnownKeys = {"host", "port",     "verbose",
                                                        "json", "password", "ftp_port"};

// The configuration file found, if any, with its values and where each one stands.
struct FileLayer {
  std::string path;
  FileValues values;
  KeyLines lines;
};

// A raw value and where it came from, for messages: "from KELVO_PORT", "in <path>, line 3".
struct Found {
  RawValue value;
  std::string where;
};

std::string EnvName(std::string_view key) {
  std::string name = "KELVO_";
  for (char c : key) name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return name;
}

// The value of `key` from the highest layer below the flags that has one.
std::optional<Found> Lookup(std::string_view key, const FileLayer& file) {
  const std::string variable = EnvName(key);
  std::optional<std::string> env = platform::LookupEnv(variable);
  if (env && !env->empty()) return Found{RawValue(std::move(*env)), "from " + variable};
  auto it = file.values.find(key);
  if (it == file.values.end()) return std::nullopt;
  auto line = file.lines.find(key);
  std::string where = "in " + file.path;
  if (line != file.lines.end()) where += fmt::format(", line {}", line->second);
  return Found{it->second, std::move(where)};
}

// Sets `field` from the flag, else from the environment or the file; leaves the default
// when no layer has the key.
template <typename T>
Status Resolve(std::string_view key, const std::optional<T>& flag, const FileLayer& file,
               Result<T> (*convert)(std::string_view, const RawValue&), T& field,
               std::map<std::string, std::string>& origins) {
  if (flag) {
    field = *flag;
    origins[std::string(key)] = "--" + std::string(key);
    return {};
  }
  std::optional<Found> raw = Lookup(key, file);
  if (!raw) return {};
  origins[std::string(key)] = raw->where.rfind("from ", 0) == 0 ? raw->where.substr(5) : file.path;
  Result<T> value = convert(key, raw->value);
  if (!value) {
    return Wrap("error unmarshaling config", fmt::format("{} ({})", value.error(), raw->where));
  }
  field = std::move(*value);
  return {};
}

// A password goes into a header line of every request: a line break in it would add lines
// of its own. The value itself is never shown.
Status CheckPassword(const std::string& password, const FileLayer& file) {
  auto bad = std::find_if(password.begin(), password.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  if (bad == password.end()) return {};
  std::optional<Found> raw = Lookup("password", file);
  return Wrap("error unmarshaling config",
              fmt::format("invalid password ({}): it holds the control character \\x{:02x}; a "
                          "password may hold printable characters only",
                          raw ? raw->where : "", static_cast<unsigned char>(*bad)));
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// One warning per key of the file that sets nothing, naming the known key nearest to it.
std::vector<std::string> UnknownKeyWarnings(const FileLayer& file) {
  std::vector<std::string> warnings;
  for (const auto& [key, value] : file.values) {
    if (std::find(kKnownKeys.begin(), kKnownKeys.end(), key) != kKnownKeys.end()) continue;
    std::string_view nearest = kKnownKeys.front();
    for (std::string_view known : kKnownKeys) {
      if (EditDistance(key, known) < EditDistance(key, nearest)) nearest = known;
    }
    std::string where = file.path;
    if (auto line = file.lines.find(key); line != file.lines.end()) {
      where += fmt::format(", line {}", line->second);
    }
    warnings.push_back(
        fmt::format("unknown key '{}' in {} is ignored; did you mean '{}'?", key, where, nearest));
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
  FileLayer layer{*path, {}, {}};
  Result<FileValues> values = ReadConfigFile(*path, &layer.lines);
  if (!values) return Wrap("error reading config file", values.error());
  layer.values = std::move(*values);
  return layer;
}

}  // namespace

Result<Config> Load(const FlagOverrides& flags) {
  Result<FileLayer> file = LoadFile();
  if (!file) return tl::unexpected(file.error());

  Config config;
  auto& origins = config.Origins;
  const std::optional<std::string> no_flag;
  Status status = Resolve("host", flags.Host, *file, ToText, config.Host, origins);
  if (status) status = Resolve("port", flags.Port, *file, ToInt, config.Port, origins);
  if (status) status = Resolve("verbose", flags.Verbose, *file, ToSwitch, config.Verbose, origins);
  if (status) status = Resolve("json", flags.JSON, *file, ToSwitch, config.JSON, origins);
  if (status) status = Resolve("password", no_flag, *file, ToText, config.Password, origins);
  if (status) status = CheckPassword(config.Password, *file);
  const std::optional<std::uint16_t> no_port_flag;
  if (status) {
    status = Resolve("ftp_port", no_port_flag, *file, ToPortNumber, config.FTPPort, origins);
  }
  if (!status) return tl::unexpected(status.error());
  config.Warnings = UnknownKeyWarnings(*file);
  return config;
}

}  // namespace kelvo::config
