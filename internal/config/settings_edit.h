#pragma once

// Changing the configuration file from the command line (`config set`, `unset`, `use`): the
// key and value checked as Load checks them, the file found as Load finds it, edited as text
// (comments, order and its mode kept) and written only when the whole file still loads.

#include <functional>
#include <string>
#include <string_view>

#include "internal/config/text_edit.h"
#include "internal/util/result.h"

namespace kelvo::config {

// The key as `config set` and `unset` take it: a top-level key ("port", any case), a key of a
// named device ("devices.lab.host"), and with `whole_device` a device's table
// ("devices.lab"). An unknown key fails naming the nearest known one ("device": did you mean
// 'default_device'?).
Result<KeyPath> ParseSettingKey(std::string_view key, bool whole_device = false);

// The value as the file will hold it, converted from the text typed as Load converts a value
// from the environment: a port a number (ftp_port 1 to 65535), a switch true or false, a
// password without control characters.
Result<FileValue> ParseSettingValue(const KeyPath& path, std::string_view text);

// Applies `edit` to the configuration file that Load reads (without one, first creates the
// home directory's as `config init` does, when `create` is set), checks the result as Load
// would read it, and replaces the file only once the new content is complete, keeping its
// mode. Returns the path of the file written. Errors name the file.
Result<std::string> EditConfigFile(
    const std::function<Result<std::string>(std::string_view)>& edit, bool create = true);

// `config set`, `config unset` and `config use` on the configuration file; each returns the
// path written.
Result<std::string> SetSetting(const KeyPath& path, const FileValue& value);
Result<std::string> UnsetSetting(const KeyPath& path);
Result<std::string> UseDevice(std::string_view name);

}  // namespace kelvo::config
