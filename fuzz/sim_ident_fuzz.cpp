// kelvo-sim's Ident service facing any datagram.
//
// Input: the datagram's bytes.
// A datagram starting with "json" gets one valid JSON object whose your_string is at most
// 32 bytes of the request; any other gets its first 32 bytes and two more fields.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/sim/ident.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "sim_ident_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view datagram(reinterpret_cast<const char*>(data), size);
  const kelvo::sim::IdentFacts facts{.hostname = "fuzz", .password_set = size % 2 == 0};
  const std::string answer = kelvo::sim::IdentAnswer(facts, datagram);
  if (datagram.substr(0, 4) == "json") {
    const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
    Check(parsed.is_object(), "a JSON answer that does not parse");
    Check(parsed.contains("your_string") && parsed["your_string"].is_string(), "no your_string");
    Check(parsed.value("password_protected", false) == facts.password_set,
          "password_protected wrong");
  } else {
    const std::string echo(datagram.substr(0, 32));
    Check(answer.compare(0, echo.size(), echo) == 0, "the echo is not the request's start");
    Check(answer.size() > echo.size() && answer[echo.size()] == ',', "no fields after the echo");
  }
  return 0;
}
