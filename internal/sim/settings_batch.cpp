#include "internal/sim/settings_batch.h"

#include <optional>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/util/ascii.h"
#include "internal/util/result.h"

namespace kelvo::sim {
namespace {

using BatchJSON = nlohmann::ordered_json;

// The device's JSON parser hands out at most this many tokens (every object, list, key,
// string and other value is one).
constexpr std::size_t kMaxBatchTokens = 1024;

// Walks the body as the device's tokenizer does, front to back: the first of too many tokens
// or a bad character decides the error, before any value is built.
class BatchTokenCounter : public nlohmann::json_sax<BatchJSON> {
 public:
  int error = 0;

  bool null() override { return Count(); }
  bool boolean(bool) override { return Count(); }
  bool number_integer(number_integer_t) override { return Count(); }
  bool number_unsigned(number_unsigned_t) override { return Count(); }
  bool number_float(number_float_t, const string_t&) override { return Count(); }
  bool string(string_t&) override { return Count(); }
  bool binary(binary_t&) override { return Count(); }
  bool start_object(std::size_t) override { return Count(); }
  bool key(string_t&) override { return Count(); }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return Count(); }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    // Running out of input is "incomplete"; anything else a bad character.
    error = position > size_ ? -3 : -2;
    return false;
  }

  explicit BatchTokenCounter(std::size_t size) : size_(size) {}

 private:
  bool Count() {
    if (++tokens_ <= kMaxBatchTokens) return true;
    error = -1;
    return false;
  }
  std::size_t size_;
  std::size_t tokens_ = 0;
};

bool OnlyBlanks(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The body parsed, or the device's parser error number.
std::variant<BatchJSON, int> ParseBatch(std::string_view body) {
  if (OnlyBlanks(body)) return -4;
  BatchTokenCounter counter(body.size());
  if (!BatchJSON::sax_parse(body, &counter) || counter.error != 0) {
    return counter.error != 0 ? counter.error : -2;
  }
  return BatchJSON::parse(body);
}

// A batch names a category by its name or its other name, in any case.
std::optional<std::size_t> FindCategoryByName(const Settings& settings, std::string_view name) {
  const std::span<const CategoryDef> categories = settings.Categories();
  for (std::size_t c = 0; c < categories.size(); ++c) {
    if (EqualsIgnoringAsciiCase(categories[c].name, name)) return c;
    if (!categories[c].alt_name.empty() && EqualsIgnoringAsciiCase(categories[c].alt_name, name)) {
      return c;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> FindItemByName(const Settings& settings, std::size_t category,
                                          std::string_view name) {
  const std::span<const SettingDef> items = settings.Categories()[category].items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (EqualsIgnoringAsciiCase(items[i].name, name)) return i;
  }
  return std::nullopt;
}

// The text the device sets an item from, or its refusal.
Result<std::string> LiteralText(const std::string& item, const BatchJSON& value) {
  if (value.is_boolean()) {
    return tl::unexpected(fmt::format("Value given for '{}' cannot be of type boolean.", item));
  }
  if (value.is_object() || value.is_array()) {
    return tl::unexpected(fmt::format("Value given for '{}' should be a literal.", item));
  }
  if (value.is_null()) return std::string("0");
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

void ApplyCategory(Settings& settings, std::size_t category, const BatchJSON& items,
                   BatchOutcome& outcome) {
  const std::string_view category_name = settings.Categories()[category].name;
  for (const auto& [name, value] : items.items()) {
    const std::optional<std::size_t> item = FindItemByName(settings, category, name);
    if (!item) {
      outcome.errors.push_back(
          fmt::format("'{}' is not a valid item name in category '{}'.", name, category_name));
      continue;
    }
    Result<std::string> text = LiteralText(name, value);
    if (!text) {
      outcome.errors.push_back(std::move(text.error()));
      continue;
    }
    if (std::optional<std::string> refused = settings.Set(category, *item, *text)) {
      outcome.errors.push_back(std::move(*refused));
      continue;
    }
    outcome.changed = true;
  }
}

}  // namespace

BatchOutcome ApplySettingsBatch(Settings& settings, std::string_view body) {
  BatchOutcome outcome;
  std::variant<BatchJSON, int> parsed = ParseBatch(body);
  if (parsed.index() == 1) {
    outcome.parse_error = std::get<1>(parsed);
    return outcome;
  }
  const BatchJSON& root = std::get<0>(parsed);
  if (!root.is_object()) {
    outcome.errors.emplace_back("Root is not an object.");
    return outcome;
  }
  for (const auto& [name, items] : root.items()) {
    const std::optional<std::size_t> category = FindCategoryByName(settings, name);
    if (!category) {
      outcome.errors.push_back(
          fmt::format("'{}' is not a valid configuration category name.", name));
    } else if (!items.is_object()) {
      outcome.errors.push_back(fmt::format("Element '{}' should be an object.", name));
    } else {
      ApplyCategory(settings, *category, items, outcome);
    }
  }
  return outcome;
}

}  // namespace kelvo::sim
