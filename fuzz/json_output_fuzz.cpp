// Output of values: the JSON writer and the display form over arbitrary values (every kind,
// NaN and infinities, bytes that are not UTF-8, records). What the writer prints must parse
// back (nlohmann, keeping member order) to the same value: map keys ascending, record fields
// in declared order, strings with each broken byte as U+FFFD.
//
// Input: bytes that FuzzedDataProvider turns into one value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "internal/output/json_writer.h"
#include "internal/output/value.h"

namespace {

using kelvo::output::List;
using kelvo::output::Map;
using kelvo::output::Record;
using kelvo::output::Value;
using JSON = nlohmann::ordered_json;

constexpr int kMaxDepth = 24;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "json_output_fuzz: %s\n", what);
  std::abort();
}

// `s` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string Repaired(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b(0) < 0x80) {
      n = 1;
    } else if (b(0) >= 0xC2 && b(0) <= 0xDF) {
      n = 2;
    } else if (b(0) >= 0xE0 && b(0) <= 0xEF) {
      n = 3;
      lo = b(0) == 0xE0 ? 0xA0 : 0x80;
      hi = b(0) == 0xED ? 0x9F : 0xBF;
    } else if (b(0) >= 0xF0 && b(0) <= 0xF4) {
      n = 4;
      lo = b(0) == 0xF0 ? 0x90 : 0x80;
      hi = b(0) == 0xF4 ? 0x8F : 0xBF;
    }
    bool valid = n > 0 && i + n <= s.size();
    if (valid && n > 1) valid = b(1) >= lo && b(1) <= hi;
    for (std::size_t k = 2; valid && k < n; ++k) valid = b(k) >= 0x80 && b(k) <= 0xBF;
    if (valid) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

Value MakeValue(FuzzedDataProvider& in, int depth) {
  const int last_kind = depth >= kMaxDepth ? 6 : 9;
  switch (in.ConsumeIntegralInRange(0, last_kind)) {
    case 0:
      return Value();
    case 1:
      return Value(in.ConsumeBool());
    case 2:
      return Value(in.ConsumeIntegral<std::int64_t>());
    case 3:
      return Value(in.ConsumeIntegral<std::uint64_t>());
    case 4: {
      // Any bit pattern: NaNs, infinities, subnormals and negative zero included.
      const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return Value(d);
    }
    case 5:
      return Value(static_cast<double>(in.ConsumeIntegral<std::int32_t>()) /
                   static_cast<double>(in.ConsumeIntegralInRange<std::int32_t>(1, 1 << 20)));
    case 6:
      return Value(in.ConsumeRandomLengthString(64));
    case 7: {
      List list(in.ConsumeIntegralInRange(0, 6));
      for (Value& item : list) item = MakeValue(in, depth + 1);
      return Value(std::move(list));
    }
    case 8: {
      Map map;
      for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
        std::string key = in.ConsumeRandomLengthString(16);
        map[std::move(key)] = MakeValue(in, depth + 1);
      }
      return Value(std::move(map));
    }
    default: {
      // Field names are the program's own, never two alike.
      Record record;
      std::set<std::string> names;
      for (int n = in.ConsumeIntegralInRange(0, 5); n > 0; --n) {
        std::string name = in.ConsumeRandomLengthString(12);
        if (!names.insert(Repaired(name)).second) continue;
        record.fields.emplace_back(std::move(name), MakeValue(in, depth + 1));
      }
      return Value(std::move(record));
    }
  }
}

bool HasNonFinite(const Value& value) {
  if (const double* d = value.Get<double>()) return !std::isfinite(*d);
  if (const List* list = value.Get<List>()) {
    for (const Value& item : *list) {
      if (HasNonFinite(item)) return true;
    }
  }
  if (const Map* map = value.Get<Map>()) {
    for (const auto& [key, item] : *map) {
      if (HasNonFinite(item)) return true;
    }
  }
  if (const Record* record = value.Get<Record>()) {
    for (const auto& [name, item] : record->fields) {
      if (HasNonFinite(item)) return true;
    }
  }
  return false;
}

// Members in the order the writer must have put them.
template <typename Members>
bool SameMembers(const Members& members, const JSON& doc);

bool Same(const Value& value, const JSON& doc) {
  if (value.IsNull()) return doc.is_null();
  if (const bool* b = value.Get<bool>()) return doc.is_boolean() && doc.get<bool>() == *b;
  if (const std::int64_t* i = value.Get<std::int64_t>()) {
    return doc.is_number_integer() && doc.get<std::int64_t>() == *i;
  }
  if (const std::uint64_t* u = value.Get<std::uint64_t>()) {
    return doc.is_number_unsigned() && doc.get<std::uint64_t>() == *u;
  }
  if (const double* d = value.Get<double>()) return doc.is_number() && doc.get<double>() == *d;
  if (const std::string* s = value.Get<std::string>()) {
    return doc.is_string() && doc.get<std::string>() == Repaired(*s);
  }
  if (const List* list = value.Get<List>()) {
    if (!doc.is_array() || doc.size() != list->size()) return false;
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (!Same((*list)[i], doc[i])) return false;
    }
    return true;
  }
  if (const Map* map = value.Get<Map>()) return SameMembers(*map, doc);
  return SameMembers(value.As<Record>().fields, doc);
}

template <typename Members>
bool SameMembers(const Members& members, const JSON& doc) {
  if (!doc.is_object()) return false;
  // Keys that differ only in broken bytes print alike; the parser keeps one of them.
  std::set<std::string> keys;
  for (const auto& member : members) keys.insert(Repaired(member.first));
  if (keys.size() != members.size()) return true;
  if (doc.size() != members.size()) return false;
  auto it = doc.begin();
  for (const auto& [key, item] : members) {
    if (it.key() != Repaired(key) || !Same(item, it.value())) return false;
    ++it;
  }
  return true;
}

void CheckDisplayForm(const Value& value) {
  std::string shown = kelvo::output::DisplayForm(value);
  if (const std::string* s = value.Get<std::string>()) Check(shown == *s, "text shown changed");
  if (const double* d = value.Get<double>(); d != nullptr && std::isfinite(*d)) {
    Check(std::strtod(shown.c_str(), nullptr) == *d, "display form of a number reads back wrong");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Value value = MakeValue(in, 0);
  CheckDisplayForm(value);

  kelvo::Result<std::string> doc = kelvo::output::EncodeJSON(value);
  if (HasNonFinite(value)) {
    Check(!doc && doc.error().starts_with("json: unsupported value: "),
          "NaN or an infinity was written");
    return 0;
  }
  Check(doc.has_value(), "a finite value was refused");
  // Safe to embed in HTML and JavaScript: no raw "<", ">", "&", U+2028 or U+2029.
  Check(doc->find_first_of("<>&") == std::string::npos, "an HTML character went out raw");
  Check(doc->find("\xE2\x80\xA8") == std::string::npos &&
            doc->find("\xE2\x80\xA9") == std::string::npos,
        "a JavaScript line end went out raw");
  for (unsigned char c : *doc) Check(c >= 0x20 || c == '\n', "a raw control byte");

  JSON parsed = JSON::parse(*doc, nullptr, /*allow_exceptions=*/false);
  Check(!parsed.is_discarded(), "the document does not parse");
  Check(Same(value, parsed), "the document parses to another value");
  return 0;
}
