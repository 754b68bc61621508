/*
 * Reads the device's settings replies and checks new values against them. SettingsData parses a
 * reply body into ordered JSON without its errors member. FoundItems flattens that
 * category-to-item map into FoundItem records whose detail objects carry what the device allows.
 * CheckedValue picks a check from that detail: a list of allowed values, an integer range, or
 * none. ToValue, DisplayText, ShownAs and ChoiceListText turn the same JSON into the formatter's
 * values and into display text, and NotKeptText compares what was sent with what the device
 * reports holding afterwards.
 */
#include "cmd/kelvo/settings_value.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "internal/util/ascii.h"

namespace kelvo::app {
namespace {

using Ordered = nlohmann::ordered_json;

// Trims only spaces, not tabs or other blanks, from both ends; it serves just the loose comparison
// of choices.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A whole number as typed: decimal with an optional sign, or hex after "0x".
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  // The sign comes off first, then the hex prefix: "-0x1F" gives base 16 on "1F", which is 31,
  // negated to -31. A bare "0x" is too short for the prefix and fails as decimal, since parsing
  // stops after the "0".
  int base = 10;
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::int64_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  // Rejects an empty digit string (a lone sign), an int64 overflow, and any trailing characters
  // such as "12 " or "5k".
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -number : number;
}

// An exact match, ignoring case, returns at once in the device's spelling. A match after trimming
// spaces counts only when exactly one choice gives it, so two choices that differ only in blanks
// get the value refused rather than guessed. Choices that are not strings never match.
Result<std::string> CheckedChoice(const FoundItem& item, const Ordered& choices,
                                  std::string_view value) {
  std::optional<std::string> loose;
  int loose_count = 0;
  for (const Ordered& choice : choices) {
    if (!choice.is_string()) continue;
    const std::string text = choice.get<std::string>();
    if (EqualsIgnoringAsciiCase(text, value)) return text;
    // "0 dB" for the device's " 0 dB": the blanks that align its menu are easy to miss.
    if (EqualsIgnoringAsciiCase(TrimBlanks(text), TrimBlanks(value))) {
      loose = text;
      ++loose_count;
    }
  }
  if (loose_count == 1) return *loose;
  return tl::unexpected(fmt::format("'{}' is not an allowed value of {}; allowed values: {}", value,
                                    item.item, ChoiceListText(choices)));
}

// Called only after CheckedValue has seen integer min and max in the detail. The bounds are
// inclusive, and the result is formatted again in decimal, so "0x10" is sent as "16".
Result<std::string> CheckedNumber(const FoundItem& item, std::string_view value) {
  const std::int64_t min = item.detail["min"].get<std::int64_t>();
  const std::int64_t max = item.detail["max"].get<std::int64_t>();
  const std::optional<std::int64_t> number = WholeNumber(value);
  if (!number) {
    return tl::unexpected(
        fmt::format("'{}' is not a whole number; {} takes {} to {}", value, item.item, min, max));
  }
  if (*number < min || *number > max) {
    return tl::unexpected(
        fmt::format("{} is outside the range of {}: {} to {}", *number, item.item, min, max));
  }
  return fmt::format("{}", *number);
}

}  // namespace

// Parsing without exceptions yields a discarded value for a malformed body, which fails is_object
// and becomes an empty object.
Ordered SettingsData(const api::Response& reply) {
  Ordered data = Ordered::parse(reply.RawBody, nullptr, false);
  if (!data.is_object()) return Ordered::object();
  data.erase("errors");
  return data;
}

// Takes the data by value, so the masking happens in place on this copy and the argument passed in
// keeps its values.
Ordered HideSecrets(Ordered data) {
  api::HideSecretValues(data);
  return data;
}

// Recurses through objects and arrays and keeps member order. Integers stay signed or unsigned as
// parsed, and null or any other kind becomes nullptr.
Value ToValue(const Ordered& json) {
  switch (json.type()) {
    case Ordered::value_t::object: {
      Record record;
      for (const auto& [key, member] : json.items())
        record.fields.emplace_back(key, ToValue(member));
      return record;
    }
    case Ordered::value_t::array: {
      List list;
      for (const Ordered& member : json) list.push_back(ToValue(member));
      return list;
    }
    case Ordered::value_t::string:
      return json.get<std::string>();
    case Ordered::value_t::boolean:
      return json.get<bool>();
    case Ordered::value_t::number_integer:
      return json.get<std::int64_t>();
    case Ordered::value_t::number_unsigned:
      return json.get<std::uint64_t>();
    case Ordered::value_t::number_float:
      return json.get<double>();
    default:
      return nullptr;
  }
}

// Strings lose their JSON quotes; booleans, numbers, arrays and objects show as their compact JSON
// text.
std::string DisplayText(const Ordered& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

// Example: format "%d00 ms" with current 8 gives "800 ms", and "%d%%" with 50 gives "50%". Only an
// integer current value is shown this way.
std::optional<std::string> ShownAs(const Ordered& detail) {
  const Ordered format = detail.value("format", Ordered());
  const Ordered current = detail.value("current", Ordered());
  if (!format.is_string() || !current.is_number_integer()) return std::nullopt;
  const std::string text = format.get<std::string>();
  const std::string number = current.dump();
  std::string shown;
  bool placed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      shown += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '%') {
      shown += '%';
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == 'd' && !placed) {
      shown += number;
      placed = true;
      ++i;
    } else {
      return std::nullopt;  // widths, other conversions: not worth guessing at
    }
  }
  // Without a "%d" there is no number to show, and a format of just "%d" adds nothing, so both
  // cases give nothing.
  if (!placed || shown == number) return std::nullopt;
  return shown;
}

std::string ChoiceListText(const Ordered& choices) {
  std::vector<std::string> texts;
  for (const Ordered& choice : choices) {
    const std::string text = DisplayText(choice);
    // A null choice also shows as "", since DisplayText gives it empty text.
    texts.push_back(text.empty() ? "\"\"" : text);
  }
  return fmt::format("{}", fmt::join(texts, ", "));
}

// Categories that are not objects are passed over, and so are items whose value is not an object,
// that is, a plain value rather than a detail.
std::vector<FoundItem> FoundItems(const Ordered& data) {
  std::vector<FoundItem> found;
  for (const auto& [category, items] : data.items()) {
    if (!items.is_object()) continue;
    for (const auto& [item, detail] : items.items()) {
      if (detail.is_object()) found.push_back({category, item, detail});
    }
  }
  return found;
}

std::string NotFoundText(std::string_view category, std::string_view item) {
  return fmt::format(
      "no setting matches '{}' in a category matching '{}' (`kelvo settings list` shows them)",
      item, category);
}

// A values array takes precedence over min and max; an item with neither passes the text through
// unchecked.
Result<std::string> CheckedValue(const FoundItem& item, std::string_view value) {
  if (item.detail.contains("values") && item.detail["values"].is_array()) {
    return CheckedChoice(item, item.detail["values"], value);
  }
  if (item.detail.contains("min") && item.detail["min"].is_number_integer() &&
      item.detail.contains("max") && item.detail["max"].is_number_integer()) {
    return CheckedNumber(item, value);
  }
  return std::string(value);
}

std::optional<std::string> NotKeptText(std::string_view category, std::string_view item,
                                       std::string_view sent, std::string_view held) {
  if (sent == held) return std::nullopt;
  // For a secret item, kHiddenText takes the place of the held value in either message.
  const std::string shown = IsSecretItem(item) ? std::string(kHiddenText) : fmt::format("'{}'", held);
  // Example: sent "ABCDEFGH" and held "ABCDE*". The held text is six characters, fewer than eight,
  // and "ABCDE" starts the sent text, so the report says at most 6 characters are kept, 8 sent.
  if (!held.empty() && held.back() == '*' && held.size() < sent.size() &&
      sent.starts_with(held.substr(0, held.size() - 1))) {
    return fmt::format(
        "{} / {}: the device keeps at most {} characters of it and holds {} ({} sent, cut "
        "with '*' at the end)",
        category, item, held.size(), shown, sent.size());
  }
  return fmt::format("{} / {}: the device holds {}, not the value sent", category, item, shown);
}

}  // namespace kelvo::app
