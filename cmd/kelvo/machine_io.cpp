#include "cmd/kelvo/machine_io.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "cmd/kelvo/wait.h"
#include "internal/api/endpoints.h"

namespace kelvo::app {
namespace {

constexpr std::uint16_t kKeyCount = 0x00C6;   // the keys waiting in the buffer
constexpr std::uint16_t kKeyBuffer = 0x0277;  // the buffer itself
constexpr std::chrono::milliseconds kDrainPoll{100};
// The device plays the taps of a batch after its reply, one after another, each held 60 ms
// and then let go for 40 ms. Until the first is scanned the buffer's count reads 0 as if all
// were taken, so the buffer is looked at only once the last has played.
constexpr std::chrono::milliseconds kTapPlayTime{100};

Result<std::string> ReadMemory(const api::Client& client, std::uint16_t address,
                               std::size_t length) {
  Result<api::Response> reply =
      client.MachineReadMem(fmt::format("{:04X}", address), static_cast<std::int64_t>(length));
  if (std::optional<std::string> failed = ReplyFailure(reply)) {
    return tl::unexpected(fmt::format("reading ${:04X}: {}", address, *failed));
  }
  return std::move(reply->RawBody);
}

// Waits until the keyboard buffer is empty, looking every kDrainPoll.
Status WaitForEmptyBuffer(const api::Client& client, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Result<std::string> count = ReadMemory(client, kKeyCount, 1);
    if (!count) return tl::unexpected(count.error());
    const auto waiting = static_cast<std::uint8_t>((*count)[0]);
    if (waiting == 0) return {};
    if (std::chrono::steady_clock::now() >= until) {
      return tl::unexpected(fmt::format(
          "the machine did not take the typed keys within {}: {} still wait in its keyboard "
          "buffer (a program that does not read the keyboard never takes them)",
          ShowWaitTime(limit), waiting));
    }
    if (!PauseFor(kDrainPoll)) return tl::unexpected(std::string("interrupted"));
  }
}

std::string EventsJSON(std::span<const cbm::TypedKey> keys) {
  std::string events;
  for (const cbm::TypedKey& key : keys) {
    std::string inputs;
    for (const std::string_view name : key.keys) {
      inputs += fmt::format("{}\"{}\"", inputs.empty() ? "" : ", ", name);
    }
    events += fmt::format(R"({}{{"kind": "keyboard", "transition": "tap", "inputs": [{}]}})",
                          events.empty() ? "" : ", ", inputs);
  }
  return fmt::format(R"({{"events": [{}]}})", events);
}

// Why the device cannot take key events, when its reply to the first batch says so: the route
// is missing (a bare 404 before firmware 3.15) or the hardware has no way to inject keys.
std::optional<std::string> NoKeyEvents(const api::Response& reply) {
  if (reply.StatusCode == 501) {
    return "the hardware takes no key events" +
           (reply.Errors.empty() ? std::string() : " (" + reply.Errors.front() + ")");
  }
  if (reply.StatusCode == 404 && reply.Errors.size() == 1 &&
      reply.Errors.front().starts_with("HTTP 404")) {
    return std::string("the firmware takes no key events (they came with 3.15)");
  }
  return std::nullopt;
}

Status WriteBatch(const api::Client& client, std::span<const cbm::TypedKey> keys) {
  std::string hex;
  for (const cbm::TypedKey& key : keys) hex += fmt::format("{:02X}", key.petscii);
  // The keys first, then their count: the KERNAL takes keys as soon as the count says so.
  Result<api::Response> data = client.MachineWriteMem(fmt::format("{:04X}", kKeyBuffer), hex);
  if (std::optional<std::string> failed = ReplyFailure(data)) {
    return tl::unexpected("writing the keyboard buffer: " + *failed);
  }
  Result<api::Response> count =
      client.MachineWriteMem(fmt::format("{:04X}", kKeyCount), fmt::format("{:02X}", keys.size()));
  if (std::optional<std::string> failed = ReplyFailure(count)) {
    return tl::unexpected("writing the keyboard buffer: " + *failed);
  }
  return {};
}

Result<TypeReport> TypeIntoBuffer(const api::Client& client, const std::vector<cbm::TypedKey>& keys,
                                  std::chrono::milliseconds limit, TypeReport report) {
  report.method = "keyboard buffer";
  // Keys still waiting from before would be written over.
  if (Status empty = WaitForEmptyBuffer(client, limit); !empty)
    return tl::unexpected(empty.error());
  for (std::size_t start = 0; start < keys.size(); start += kKeysPerBatch) {
    const std::span<const cbm::TypedKey> batch(keys.data() + start,
                                               std::min(kKeysPerBatch, keys.size() - start));
    if (Status written = WriteBatch(client, batch); !written) {
      return tl::unexpected(written.error());
    }
    ++report.batches;
    report.keys += batch.size();
    if (Status taken = WaitForEmptyBuffer(client, limit); !taken) {
      return tl::unexpected(taken.error());
    }
  }
  return report;
}

}  // namespace

Result<Screen> ReadScreen(const api::Client& client) {
  Result<std::string> registers = ReadMemory(client, kRegistersStart, kRegistersLength);
  if (!registers) return tl::unexpected(registers.error());
  Result<VideoSetup> setup = DecodeVideoSetup(*registers);
  if (!setup) return tl::unexpected(setup.error());
  Screen screen{*setup, {}, ColorMemory(*registers)};
  if (!setup->text()) return screen;
  Result<std::string> codes = ReadMemory(client, setup->screen, kScreenCells);
  if (!codes) return tl::unexpected(codes.error());
  screen.codes.assign(codes->begin(), codes->begin() + kScreenCells);
  return screen;
}

Result<TypeReport> TypeKeys(const api::Client& client, const std::vector<cbm::TypedKey>& keys,
                            std::chrono::milliseconds limit) {
  TypeReport report;
  report.method = "key events";
  for (std::size_t start = 0; start < keys.size(); start += kKeysPerBatch) {
    const std::span<const cbm::TypedKey> batch(keys.data() + start,
                                               std::min(kKeysPerBatch, keys.size() - start));
    Result<api::Response> reply =
        client.PostJSON(api::endpoints::kMachineInput.route, EventsJSON(batch));
    if (reply && start == 0) {
      if (std::optional<std::string> why = NoKeyEvents(*reply)) {
        report.reason = *why;
        return TypeIntoBuffer(client, keys, limit, std::move(report));
      }
    }
    if (std::optional<std::string> failed = ReplyFailure(reply)) {
      return tl::unexpected("sending key events: " + *failed);
    }
    ++report.batches;
    report.keys += batch.size();
    // The next batch, or the caller's next look at the screen, comes once the machine has
    // taken these keys.
    if (!PauseFor(kTapPlayTime * static_cast<int>(batch.size()))) {
      return tl::unexpected(std::string("interrupted"));
    }
    if (Status taken = WaitForEmptyBuffer(client, limit); !taken) {
      return tl::unexpected(taken.error());
    }
  }
  return report;
}

std::optional<std::string> ReplyFailure(const Result<api::Response>& reply) {
  if (!reply) return reply.error();
  if (reply->Errors.empty()) return std::nullopt;
  std::string text;
  for (const std::string& error : reply->Errors) text += (text.empty() ? "" : "; ") + error;
  return text;
}

}  // namespace kelvo::app
