#pragma once

// The C64 at its READY prompt, between two requests: the screen editor takes the keys
// waiting in the KERNAL's keyboard buffer ($0277, count at $00C6) one by one, and RETURN
// hands the line to what stands in for BASIC: LOAD from a mounted disk, RUN, or an error.

namespace kelvo::sim {

class Device;

// Takes every waiting key while the machine reads the keyboard. A RUN that starts a
// program stops the taking; the keys after it stay in the buffer, as they would for a
// program that never reads the keyboard.
void TakeTypedKeys(Device& device);

// The machine as it is by now: the key taps due by the device's clock played, each key taken
// as it comes, and then whatever else waits in the buffer.
void CatchUpWithKeys(Device& device);

}  // namespace kelvo::sim
