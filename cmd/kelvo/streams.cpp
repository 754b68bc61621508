/*
 * Adds the streams command group, whose start and stop subcommands ask the device to begin or end
 * sending one of three named streams. Each run checks the stream name against kStreams before any
 * request and sends the request through Device(). It then passes the reply to CheckReply with a
 * failure message and reports success through Out().
 */
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cmd/kelvo/app.h"
#include "cmd/kelvo/reply_check.h"
#include "cmd/kelvo/root.h"
#include "internal/api/client.h"

namespace kelvo::app {
namespace {

constexpr char kStreamsLong[] =
    "Start and stop video, audio, and debug streams on Ultimate 64.\n"
    "\n"
    "Streams are sent to the specified IP address on default ports:\n"
    "- video: port 11000\n"
    "- audio: port 11001\n"
    "- debug: port 11002\n"
    "\n"
    "This feature is only available on Ultimate 64 hardware.";

struct Stream {
  std::string_view name;
  int port;  // where the device sends it unless the address names a port
};

// The names are sent to the device as spelled here. The ports are never sent; they appear only in
// the start report.
constexpr Stream kStreams[] = {{"video", 11000}, {"audio", 11001}, {"debug", 11002}};

// The stream names, for shell completion.
cli::ValueCompletion StreamNames() {
  std::vector<std::string_view> names;
  for (const Stream& stream : kStreams) names.push_back(stream.name);
  return cli::Choices(names);
}

// The stream named exactly `name` (case matters); anything else is refused before a
// request is sent.
const Stream& CheckStream(const std::string& name) {
  for (const Stream& stream : kStreams) {
    if (stream.name == name) return stream;
  }
  // A refusal: as the tests expect, the command exits with status 1 and no request goes out.
  Out().Error("Invalid stream type", {fmt::format("Stream '{}' is not valid", name),
                                      "Valid streams: video, audio, debug"});
}

void Start(const cli::Context& ctx) {
  const Stream& stream = CheckStream(ctx.Args()[0]);
  const std::string& ip = ctx.Args()[1];
  // The address goes to the device exactly as typed, even when it names a port of its own.
  CheckReply(Device().StreamsStart(stream.name, ip), "Failed to start stream");
  Out().Success(
      "Stream started",
      output::Map{{"stream", stream.name}, {"destination", fmt::format("{}:{}", ip, stream.port)}});
}

void Stop(const cli::Context& ctx) {
  const Stream& stream = CheckStream(ctx.Args()[0]);
  CheckReply(Device().StreamsStop(stream.name), "Failed to stop stream");
  Out().Success(fmt::format("Stream '{}' stopped", stream.name));
}

}  // namespace

void AddStreamsCommands(cli::Command& root) {
  cli::Command& streams = root.AddCommand({
      .use = "streams",
      .summary = "Data streams control (U64 only)",
      .long_description = kStreamsLong,
  });
  // ExactArgs(2) has the command tree refuse any other count, so Start can index both arguments
  // without a check.
  streams.AddCommand({
      .use = "start <stream> <ip>",
      .summary = "Start a stream",
      .long_description = "Start a video, audio, or debug stream to the specified IP address.\n"
                          "\n"
                          "Streams: video, audio, debug\n"
                          "\n"
                          "Example:\n"
                          "  kelvo streams start video 192.168.1.100",
      .args = cli::ExactArgs(2),
      .arg_completions = {StreamNames()},
      .run = Start,
  });
  // ExactArgs(1) lets Stop read its one argument without a check.
  streams.AddCommand({
      .use = "stop <stream>",
      .summary = "Stop a stream",
      .long_description = "Stop the specified video, audio, or debug stream.\n"
                          "\n"
                          "Streams: video, audio, debug\n"
                          "\n"
                          "Example:\n"
                          "  kelvo streams stop video",
      .args = cli::ExactArgs(1),
      .arg_completions = {StreamNames()},
      .run = Stop,
  });
}

}  // namespace kelvo::app
