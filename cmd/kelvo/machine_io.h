#pragma once

// What the screen and typing commands (and `run`) ask of the machine: its screen read from
// memory, and keys typed into it, by key events where the firmware takes them and through
// the KERNAL's keyboard buffer otherwise.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cmd/kelvo/screen_view.h"
#include "internal/api/client.h"
#include "internal/cbm/keys.h"
#include "internal/util/result.h"

namespace kelvo::app {

// The reply's failure as one text (the transport's error, or the device's errors joined by
// "; "), or nothing when the device did what was asked.
std::optional<std::string> ReplyFailure(const Result<api::Response>& reply);

// Two requests: the video chip's registers with colour memory and CIA 2's port (where the
// screen is), then in the text modes the screen itself.
Result<Screen> ReadScreen(const api::Client& client);

// How keys went to the machine.
struct TypeReport {
  std::string method;  // "key events" or "keyboard buffer"
  std::string reason;  // why the keyboard buffer was used, when it was
  std::size_t keys = 0;
  std::size_t batches = 0;
};

// The most keys sent at once: the KERNAL's keyboard buffer holds ten.
inline constexpr std::size_t kKeysPerBatch = 10;

// Types `keys` in batches of kKeysPerBatch. The first batch goes as key events
// (machine:input); a device without them (no such route before firmware 3.15, or
// hardware that cannot inject keys) gets the keys written into the keyboard buffer instead.
// After each batch the machine must have taken it from its buffer within `limit`; key events
// are first given the time the device takes to play them (100 ms a key).
Result<TypeReport> TypeKeys(const api::Client& client, const std::vector<cbm::TypedKey>& keys,
                            std::chrono::milliseconds limit);

}  // namespace kelvo::app
