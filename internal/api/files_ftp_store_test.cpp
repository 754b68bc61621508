// Uploads that replace a file on the device only once the new one is whole, against the
// scripted FTP server: the order of commands, and what stays behind when a store fails,
// reads back wrong, cannot take the target's name, or is interrupted.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/api/client.h"
#include "internal/api/files_ftp_internal.h"
#include "internal/api/files_ftp_store.h"
#include "internal/platform/scratch_for_test.h"
#include "internal/util/stop.h"
#include "tests/ftpfake/fake_ftp_server.h"
#include "tests/support/temporary_names.h"

namespace kelvo::api {
namespace {

using kelvo::testing::FakeFTPServer;
using kelvo::testing::MaskTemporaryName;
using kelvo::testing::MaskTemporaryNames;
using platform::testing::ScratchDir;
using Strings = std::vector<std::string>;

constexpr char kTarget[] = "/SD/a.prg";

// The stop request of a test, withdrawn again at its end: the flag is process-wide.
class StopForTest {
 public:
  StopForTest() = default;
  // Stores 0 into the flag directly, clearing a stop that RequestStop set inside the test.
  ~StopForTest() { stop_internal::requested.store(0); }
  StopForTest(const StopForTest&) = delete;
  StopForTest& operator=(const StopForTest&) = delete;
};

bool HasCommand(const Strings& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class StoreTest : public ::testing::Test {
 protected:
  // /SD exists from the start; uploads still send MKD /SD first, as the expected commands show.
  StoreTest() : server_(Partial()) { server_.AddDir("/SD"); }

  static FakeFTPServer::Options Partial() {
    FakeFTPServer::Options options;
    options.keep_partial_stores = true;  // as the device does
    return options;
  }

  Client ClientForServer() const {
    Client client = NewClient(server_.host(), 80, false);
    client.FTPPort = server_.port();
    return client;
  }

  // Writes content to a local a.prg and uploads it to kTarget, reading it back when verify is set.
  Result<std::uint64_t> Upload(const std::string& content, bool verify = false) {
    local_ = scratch_.Write("a.prg", content);
    return ClientForServer().FTPUpload(local_, kTarget, verify);
  }

  // What the server was asked to do, without log-in and data-connection set-up, with the
  // temporary name masked.
  Strings Operations() const {
    // Commands are matched by their verb, the text before the first space.
    static const std::set<std::string> kSetUp = {"USER", "PASS", "FEAT", "TYPE", "EPSV", "PASV"};
    Strings operations;
    for (const std::string& line : server_.Commands()) {
      if (!kSetUp.contains(line.substr(0, line.find(' ')))) operations.push_back(line);
    }
    return MaskTemporaryNames(operations);
  }

  // The temporary path the last store used, as the server saw it.
  std::string TemporaryUsed() const {
    // The first STOR's argument, or "" when nothing was stored.
    for (const std::string& line : server_.Commands()) {
      if (line.starts_with("STOR ")) return line.substr(5);
    }
    return "";
  }

  FakeFTPServer server_;
  ScratchDir scratch_;
  std::string local_;
};

TEST(TemporaryPathTest, BesideTheTargetHiddenAndWithinTheDeviceNameLimit) {
  const std::string long_name(63, 'n');
  struct Case {
    std::string remote;
    std::string starts;
  };
  for (const Case& c : std::vector<Case>{{"/SD/game.prg", "/SD/.game.prg.kelvo-"},
                                         {"game.prg", ".game.prg.kelvo-"},
                                         {"/x", "/.x.kelvo-"},
                                         {"/SD/" + long_name, "/SD/." + long_name.substr(0, 47)}}) {
    const std::string temp = internal::TemporaryPathFor(c.remote);
    EXPECT_TRUE(temp.starts_with(c.starts)) << temp;
    EXPECT_EQ(MaskTemporaryName(temp).size() + 13, temp.size()) << temp;  // 8 random hex digits
    EXPECT_LE(temp.substr(temp.rfind('/') + 1).size(), 63u) << temp;
    // The leading "." and the 15-character tag add at most 16 bytes, which is kTemporaryNameExtra.
    EXPECT_LE(temp.size(), c.remote.size() + internal::kTemporaryNameExtra) << temp;
  }
  // Two calls for the same target differ by their random digits.
  EXPECT_NE(internal::TemporaryPathFor("/SD/a"), internal::TemporaryPathFor("/SD/a"));
  // A long name of two-byte characters is cut between characters, never inside one.
  std::string accented;
  // 30 two-byte characters are 60 bytes; the cut at 47 would fall on a continuation byte, so it
  // backs up to 46, keeping 23 whole characters.
  for (int i = 0; i < 30; ++i) accented += "\xc3\xa9";
  const std::string temp = internal::TemporaryPathFor("/SD/" + accented);
  EXPECT_EQ(temp.substr(0, temp.find(".kelvo-")), "/SD/." + accented.substr(0, 46));
}

// Without a target, one RNFR/RNTO pair finishes the store; with "old" present, the fake server
// refuses the first RNTO as the device does, and the target is deleted and the rename repeated.
TEST_F(StoreTest, ReplacesTheTargetOnlyOnceTheCopyIsWhole) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    server_.ClearCommands();
    if (existing) server_.AddFile(kTarget, "old");
    Result<std::uint64_t> sent = Upload("new bytes");
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(*sent, 9u);
    EXPECT_EQ(server_.File(kTarget), "new bytes");
    // The temporary name is gone once it has taken the target's name.
    EXPECT_EQ(server_.File(TemporaryUsed()), std::nullopt);
    Strings expected = {"MKD /SD", "STOR /SD/.a.prg.~", "SIZE /SD/.a.prg.~", "RNFR /SD/.a.prg.~",
                        "RNTO /SD/a.prg"};
    // A server that renames onto no existing file (as the device) sees the old one go only
    // now, just before the rename that brings the new one.
    if (existing) {
      for (const char* more : {"DELE /SD/a.prg", "RNFR /SD/.a.prg.~", "RNTO /SD/a.prg"}) {
        expected.push_back(more);
      }
    }
    expected.push_back("QUIT");
    EXPECT_EQ(Operations(), expected);
  }
}

// Each case breaks the store at a different step, on a fresh server that keeps partial stores; in
// all of them the target keeps "old", its temporary copy is deleted, and the target is neither
// deleted nor renamed onto.
TEST_F(StoreTest, FailuresLeaveTheTargetAsItWasAndRemoveTheCopy) {
  const std::string content(100000, 'n');
  struct Case {
    std::string name;
    std::function<void(FakeFTPServer&)> arrange;
    bool verify;
    std::string error;  // how the error ends, with the local path as {}
  };
  const std::vector<Case> cases = {
      // The reset may be noticed while sending too, which adds an error before this one.
      {"ResetAfterPartialData", [](FakeFTPServer& s) { s.DropNextTransfer(1000); }, false,
       "\t* 426 Connection closed; transfer aborted.\n\n"},
      {"ClosingReplyRefused",
       [](FakeFTPServer& s) { s.ScriptClosingReply("STOR", "451 Failure writing."); }, false,
       "FTP upload failed: 1 error occurred:\n\t* 451 Failure writing.\n\n"},
      {"DeviceHoldsLess", [](FakeFTPServer& s) { s.ScriptReply("SIZE", "213 4"); }, false,
       "FTP upload failed: the device holds 4 bytes of the 100000 sent; /SD/a.prg was left as "
       "it was"},
      {"ReadBackDiffers", [](FakeFTPServer& s) { s.CorruptStores("a.prg", 5); }, true,
       "verify failed: the copy stored for /SD/a.prg differs from {} at offset 5; /SD/a.prg "
       "was left as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFTPServer server(Partial());
    server.AddDir("/SD");
    server.AddFile(kTarget, "old");
    c.arrange(server);
    const std::string local = scratch_.Write("a.prg", content);
    Client client = NewClient(server.host(), 80, false);
    client.FTPPort = server.port();
    Result<std::uint64_t> sent = client.FTPUpload(local, kTarget, c.verify);
    ASSERT_FALSE(sent);
    // The expected ending is a runtime format string whose {} becomes the local file's path.
    EXPECT_TRUE(sent.error().ends_with(fmt::format(fmt::runtime(c.error), local))) << sent.error();
    EXPECT_EQ(server.File(kTarget), "old");
    const Strings commands = MaskTemporaryNames(server.Commands());
    EXPECT_FALSE(HasCommand(commands, "DELE /SD/a.prg"));
    EXPECT_TRUE(HasCommand(commands, "DELE /SD/.a.prg.~"));
    EXPECT_FALSE(HasCommand(commands, "RNTO /SD/a.prg"));
    // Every temporary path stored to is absent afterwards, even though the server keeps partial
    // data.
    for (const std::string& line : server.Commands()) {
      if (line.starts_with("STOR ")) {
        EXPECT_EQ(server.File(line.substr(5)), std::nullopt);
      }
    }
  }
}

// After a reset at 1000 bytes, the DELE of the copy is refused; SIZE then finds it, so the error
// names the copy as remaining, on a new line because the transfer error spans several lines.
TEST_F(StoreTest, ACopyThatCannotBeRemovedIsNamed) {
  server_.AddFile(kTarget, "old");
  server_.DropNextTransfer(1000);
  server_.ScriptReply("DELE", "550 Permission denied.");
  Result<std::uint64_t> sent = Upload(std::string(100000, 'n'));
  ASSERT_FALSE(sent);
  EXPECT_TRUE(MaskTemporaryName(sent.error())
                  .ends_with("\nthe unfinished copy /SD/.a.prg.~ remains on the device"))
      << sent.error();
  // The 1000 bytes sent before the reset stay under the temporary name.
  EXPECT_EQ(server_.File(TemporaryUsed()), std::string(1000, 'n'));
  EXPECT_EQ(server_.File(kTarget), "old");
}

// In NoTarget the single refused RNTO leads to a DELE of a target that is not there, so only the
// copy is removed and the refusal is reported. In TargetDeletedThenRefused the second refusal
// comes after the target is deleted, so no file keeps the target's name and the new bytes stay
// under the temporary name.
TEST_F(StoreTest, RenameRefusals) {
  struct Case {
    std::string name;
    bool existing;
    int refusals;
    std::string error;
    std::optional<std::string> target;
    bool copy_stays;
  };
  for (const Case& c : std::vector<Case>{
           // Refused for another reason than an existing file: nothing is deleted but the copy.
           {"NoTarget", false, 1,
            "FTP upload failed: the new copy could not take the name /SD/a.prg: 450 Rename "
            "failed.",
            std::nullopt, false},
           {"TargetDeletedThenRefused", true, 2,
            "FTP upload failed: /SD/a.prg was deleted to make way for the new copy, which could "
            "not take its name (450 Rename failed.); the new copy is on the device as "
            "/SD/.a.prg.~",
            std::nullopt, true},
       }) {
    SCOPED_TRACE(c.name);
    FakeFTPServer server(Partial());
    server.AddDir("/SD");
    if (c.existing) server.AddFile(kTarget, "old");
    // One scripted 450 for each RNTO that is to be refused.
    for (int i = 0; i < c.refusals; ++i) server.ScriptReply("RNTO", "450 Rename failed.");
    const std::string local = scratch_.Write("a.prg", "new");
    Client client = NewClient(server.host(), 80, false);
    client.FTPPort = server.port();
    Result<std::uint64_t> sent = client.FTPUpload(local, kTarget);
    ASSERT_FALSE(sent);
    EXPECT_EQ(MaskTemporaryName(sent.error()), c.error);
    EXPECT_EQ(server.File(kTarget), c.target);
    std::string temp;
    // The temporary path is taken from the STOR the server saw.
    for (const std::string& line : server.Commands()) {
      if (line.starts_with("STOR ")) temp = line.substr(5);
    }
    EXPECT_EQ(server.File(temp), c.copy_stays ? std::optional<std::string>("new") : std::nullopt);
  }
}

// The store is driven directly, with a source that requests a stop at once when before_stop is 0
// and after 70000 bytes otherwise; either way only the copy is deleted and the target keeps "old".
TEST_F(StoreTest, InterruptedDeletesOnlyItsOwnCopy) {
  server_.AddFile(kTarget, "old");
  for (std::size_t before_stop : {std::size_t{0}, std::size_t{70000}}) {
    SCOPED_TRACE(before_stop);
    server_.ClearCommands();
    Result<std::unique_ptr<ftp::Conn>> conn = internal::DialFTP(ClientForServer());
    ASSERT_TRUE(conn) << conn.error();
    // Clears the stop flag at the end of each pass, so the second pass starts without a stop.
    StopForTest stop;
    std::size_t handed = 0;
    internal::StoreRequest request{
        .remote = kTarget,
        .source = [&](std::span<char> buffer) -> Result<std::size_t> {
          // Once before_stop bytes are handed out, a stop is requested and a return of 0 ends the
          // data.
          if (handed >= before_stop) {
            RequestStop(SIGINT);
            return 0;
          }
          // Never hands out more than the bytes left before the stop.
          const std::size_t n = std::min(buffer.size(), before_stop - handed);
          std::fill_n(buffer.begin(), n, 'n');
          handed += n;
          return n;
        },
        .sent = [&] { return std::uint64_t{handed}; },
        .check = {},
    };
    Status stored = internal::StoreReplacing(**conn, request);
    // The connection is closed before the server's files and commands are inspected.
    conn->reset();
    ASSERT_FALSE(stored);
    // An interrupted store reports the target as untouched and carries no upload prefix.
    EXPECT_EQ(stored.error(), "interrupted; /SD/a.prg on the device was left as it was");
    EXPECT_EQ(server_.File(kTarget), "old");
    const Strings operations = Operations();
    EXPECT_TRUE(HasCommand(operations, "DELE /SD/.a.prg.~"));
    EXPECT_FALSE(HasCommand(operations, "DELE /SD/a.prg"));
    EXPECT_FALSE(HasCommand(operations, "RNTO /SD/a.prg"));
    EXPECT_EQ(server_.File(TemporaryUsed()), std::nullopt);
  }
}

}  // namespace
}  // namespace kelvo::api
