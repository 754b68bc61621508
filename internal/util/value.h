#pragma once

// Value: decoded data as it travels from the device client to the formatter. A JSON-like
// value that also keeps what JSON loses: integers apart from floating-point numbers (every
// number of a device reply is a double), and records, whose fields keep their declared order
// in JSON output.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kelvo {

class Value;
using List = std::vector<Value>;
using Map = std::map<std::string, Value>;  // keys in ascending byte order

// A record's fields in declaration order (a FileEntry gives Name, Size, IsDir, Type).
struct Record {
  std::vector<std::pair<std::string, Value>> fields;
};

class Value {
 public:
  using Null = std::monostate;
  using Storage =
      std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, List, Map, Record>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(long i) : v_(static_cast<std::int64_t>(i)) {}
  Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
  Value(unsigned u) : v_(static_cast<std::uint64_t>(u)) {}
  Value(unsigned long u) : v_(static_cast<std::uint64_t>(u)) {}
  Value(unsigned long long u) : v_(static_cast<std::uint64_t>(u)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(List l) : v_(std::move(l)) {}
  Value(Map m) : v_(std::move(m)) {}
  Value(Record r) : v_(std::move(r)) {}

  bool IsNull() const { return std::holds_alternative<Null>(v_); }
  template <typename T>
  bool Is() const {
    return std::holds_alternative<T>(v_);
  }
  template <typename T>
  const T& As() const {
    return std::get<T>(v_);
  }
  template <typename T>
  T& As() {
    return std::get<T>(v_);
  }
  // The value as T, or nullptr when it holds another kind.
  template <typename T>
  const T* Get() const {
    return std::get_if<T>(&v_);
  }

  const Storage& storage() const { return v_; }

  friend bool operator==(const Value& a, const Value& b);

 private:
  Storage v_;
};

inline bool operator==(const Record& a, const Record& b) { return a.fields == b.fields; }
inline bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

}  // namespace kelvo
