#pragma once

// A scripted device with a C64's memory behind it, for the commands that read the screen and
// type: readmem and writemem work on 64 KiB of memory, the other routes answer from a small
// script, and a hook that the test sets runs after each request, so that the screen can change
// as the machine would (a reset, keys taken from the buffer, a program loading).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/kelvo/harness_for_test.h"
#include "internal/api/links.h"

namespace kelvo::app::testing {

class MemoryMachine final : public api::HTTPTransport {
 public:
  using Hook = std::function<void(MemoryMachine&, const SentRequest&)>;

  // The machine after power-on: video bank 0, the screen at $0400 with the upper case and
  // graphics set, light blue on blue, nothing typed.
  MemoryMachine();

  std::array<std::uint8_t, 65536> memory{};
  // Replies by "METHOD path"; readmem and writemem use the memory unless scripted here.
  std::map<std::string, Reply> replies;
  Hook after;  // runs after each request has reached the memory, before the reply

  // Writes `text` (ASCII, letters in either case) as screen codes of the upper case set at
  // the start of screen row `row`.
  void PutLine(int row, std::string_view text, std::uint16_t screen = 0x0400);
  // Every screen row back as ASCII (screen codes of letters, digits and punctuation; "#"
  // for anything else), without trailing blanks.
  std::vector<std::string> Lines(std::uint16_t screen = 0x0400) const;

  const std::vector<SentRequest>& Requests() const { return requests_; }
  // "METHOD target" of each request, with runs of the same request shown once as
  // "... (xN)", so that the polls of a wait do not make expectations depend on timing.
  Strings Seen() const;
  void ClearRequests() { requests_.clear(); }

  tl::expected<api::RawReply, api::ExchangeError> RoundTrip(
      const api::ExchangeRequest& request) const override;

 private:
  api::RawReply Apply(const SentRequest& sent) const;
  mutable std::vector<SentRequest> requests_;
};

// The query of a request target as key and value.
std::map<std::string, std::string> QueryOf(const std::string& target);

// A command test against a MemoryMachine instead of the scripted device.
class MachineCommandTest : public CommandTest {
 protected:
  MachineCommandTest();
  MemoryMachine& machine() { return *machine_; }

 private:
  std::shared_ptr<MemoryMachine> machine_ = std::make_shared<MemoryMachine>();
};

}  // namespace kelvo::app::testing
