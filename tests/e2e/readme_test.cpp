// Every example of README.md, run as a user would type it against kelvo-sim: each command
// line of a fenced block is a test case of its own, run in a shell after the lines before it
// in the same block, in a fresh home and working folder holding the files the examples
// name. Addresses in the examples are the simulator's. Each must succeed unless a table
// below says otherwise, and why. Each TOML block must load as what it is: a configuration
// file, or a file of the device's settings.

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/readme_examples.h"
#include "tests/e2e/readme_fixtures.h"
#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

using readme::Example;
using readme::TomlBlock;

// Table keys are the command without its comment, "$ " first for a line of a shown session.
std::string KeyOf(const Example& example) {
  return (example.session ? "$ " : "") + example.text;
}

struct Skipped {
  std::string_view command;
  std::string_view why;
};
// Examples that need what no simulator on this machine's loopback can give.
constexpr Skipped kSkipped[] = {
    {"kelvo discover",
     "a broadcast to the device's port 64 on every network: loopback has none (discover's own "
     "tests broadcast to kelvo-sim in a network namespace)"},
    {"kelvo discover --timeout 3s --json", "a broadcast, as above"},
};

struct ExpectedStatus {
  std::string_view command;
  int status;
  std::string_view why;
};
constexpr ExpectedStatus kExpectedStatus[] = {
    {"$ kelvo settings diff c64u.toml", 1,
     "the session shows a file that differs from the device, which is status 1"},
};

struct Typed {
  std::string_view command;
  std::string_view keys;
};
// Examples that ask a question on a terminal, and what the user types.
constexpr Typed kTyped[] = {
    {"kelvo config set devices.desk.password", "s3cret\n"},
    {"kelvo fs rm -r /USB0/old-games", "y\n"},
};

const Skipped* SkipOf(const std::string& key) {
  for (const Skipped& entry : kSkipped) {
    if (entry.command == key) return &entry;
  }
  return nullptr;
}

const ExpectedStatus* ExpectedOf(const std::string& key) {
  for (const ExpectedStatus& entry : kExpectedStatus) {
    if (entry.command == key) return &entry;
  }
  return nullptr;
}

const Typed* TypedOf(const std::string& key) {
  for (const Typed& entry : kTyped) {
    if (entry.command == key) return &entry;
  }
  return nullptr;
}

// One simulator with a storage folder of fixtures, and a sandbox whose shell finds the
// built kelvo and kelvo-sim first on its PATH.
class ReadmeSession {
 public:
  // With the files the examples name, but for those the examples of `block` make.
  explicit ReadmeSession(int block)
      : made_(MakeAll(block, storage_, sandbox_)),
        sim_(KELVO_SIM_BINARY, {"--root", storage_.path()}) {
    std::filesystem::create_symlink(KELVO_BINARY, bin_.Join("kelvo"));
    std::filesystem::create_symlink(KELVO_SIM_BINARY, bin_.Join("kelvo-sim"));
  }

  const Sandbox& sandbox() const { return sandbox_; }
  const SimProcess& sim() const { return sim_; }

  // The line with the simulator's addresses and ports for the examples' own.
  std::string Aimed(const std::string& command) const {
    const std::string http = std::to_string(sim_.http_port());
    const std::string ftp = std::to_string(sim_.ftp_port());
    const std::string ident = "127.0.0.1:" + std::to_string(sim_.ident_port());
    std::string line = std::regex_replace(command, std::regex(R"(--address\s+\S+)"),
                                          "--address " + ident);
    line = std::regex_replace(line, std::regex(R"(--host\s+\S+)"), "--host 127.0.0.1");
    line = std::regex_replace(line, std::regex(R"(\b(?!127\.)\d{1,3}(\.\d{1,3}){3}\b)"),
                              "127.0.0.1");
    line = std::regex_replace(line, std::regex(R"(\b6464\b)"), http);
    return std::regex_replace(line, std::regex(R"(\b2121\b)"), ftp);
  }

  RunResult Run(const Example& example, const std::string& key) const {
    if (example.simulator) return RunSimulator(example);
    RunOptions options;
    options.env = {{"PATH", bin_.path() + ":/usr/local/bin:/usr/bin:/bin"},
                   {"KELVO_HOST", "127.0.0.1"},
                   {"KELVO_PORT", std::to_string(sim_.http_port())},
                   {"KELVO_FTP_PORT", std::to_string(sim_.ftp_port())}};
    if (const Typed* typed = TypedOf(key)) {
      options.input_terminal = true;
      options.stdin_text = std::string(typed->keys);
    }
    return sandbox_.Run({"-c", Aimed(example.command)}, options);
  }

 private:
  static bool MakeAll(int block, const TempDir& storage, const Sandbox& sandbox) {
    readme::MakeFixtures(readme::Load().examples, block, sandbox.work().path(),
                         storage.path());
    return true;
  }

  // A kelvo-sim line starts a simulator of its own (on free ports, whatever the line
  // names), which must come up and announce itself; it then stops as Ctrl-C stops it.
  RunResult RunSimulator(const Example& example) const {
    std::vector<std::string> args = readme::Words(example.text);
    args.erase(args.begin());
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i - 1].ends_with("-port") && args[i] != "off") args[i] = "0";
    }
    RunResult result;
    try {
      SimProcess sim(KELVO_SIM_BINARY, args);
      result.status = sim.Stop();
      result.out = sim.output();
    } catch (const std::exception& e) {
      result.err = e.what();
    }
    return result;
  }

  TempDir storage_;
  TempDir bin_;
  Sandbox sandbox_{"/bin/sh"};
  bool made_;
  SimProcess sim_;
};

std::string Describe(const Example& example, const RunResult& result) {
  std::ostringstream text;
  text << "README.md:" << example.line << ": " << example.command << "\n" << result << "\n";
  return text.str();
}

class ReadmeExampleTest : public ::testing::TestWithParam<Example> {};

TEST_P(ReadmeExampleTest, SucceedsAgainstTheSimulator) {
  const Example& example = GetParam();
  const std::string key = KeyOf(example);
  if (const Skipped* skipped = SkipOf(key)) GTEST_SKIP() << skipped->why;
  ReadmeSession session(example.block);
  // The lines before it in its block, as a user goes through them.
  std::string before;
  for (const Example& earlier : readme::Load().examples) {
    if (earlier.block != example.block || earlier.line >= example.line) continue;
    const std::string earlier_key = KeyOf(earlier);
    if (SkipOf(earlier_key)) continue;
    before += Describe(earlier, session.Run(earlier, earlier_key));
  }
  const ExpectedStatus* expected = ExpectedOf(key);
  const RunResult result = session.Run(example, key);
  EXPECT_EQ(result.status, expected ? expected->status : 0)
      << Describe(example, result) << "ran as: " << session.Aimed(example.command)
      << "\nafter the lines before it in its block:\n"
      << before;
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExampleTest,
                         ::testing::ValuesIn(readme::Load().examples),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           return info.param.name;
                         });

class ReadmeTomlTest : public ::testing::TestWithParam<TomlBlock> {};

// A block with quoted table names holds the device's settings, as `settings export` writes
// them; any other is kelvo's configuration file.
TEST_P(ReadmeTomlTest, Loads) {
  const TomlBlock& block = GetParam();
  if (block.text.find("[\"") != std::string::npos) {
    ReadmeSession session(-1);
    session.sandbox().work().WriteFile("from-readme.toml", block.text);
    Example import;
    import.line = block.line;
    import.command = "kelvo settings import from-readme.toml --dry-run";
    const RunResult result = session.Run(import, "");
    EXPECT_EQ(result.status, 0) << block.text << result;
    return;
  }
  Sandbox sandbox;
  sandbox.home().WriteFile(kConfigPath, block.text);
  const RunResult result = sandbox.Run({"config", "show"});
  EXPECT_EQ(result.status, 0) << block.text << result;
  EXPECT_EQ(result.err, "") << block.text << result;  // no warning about a key
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeTomlTest, ::testing::ValuesIn(readme::Load().toml),
                         [](const ::testing::TestParamInfo<TomlBlock>& info) {
                           return "Line" + std::to_string(info.param.line) + "_toml";
                         });

TEST(ReadmeTest, IsReadAndHoldsExamples) {
  EXPECT_EQ(readme::Load().error, "");
  EXPECT_FALSE(readme::Load().examples.empty());
}

// What counts as an example: command lines of fenced blocks (in a shown session only those
// after the prompt), not synopses, prose, output or lines of other programs.
TEST(ReadmeTest, TakesTheCommandLinesOfFencedBlocks) {
  std::istringstream text(
      "kelvo info is prose\n"
      "```\n"
      "kelvo [<group>] <command>\n"
      "kelvo fs ls '/USB0/a #1'   # a comment\n"
      "make demo\n"
      "echo pw | kelvo config set password\n"
      "```\n"
      "```\n"
      "$ kelvo-sim --ftp-port 2121\n"
      "  Use it:  KELVO_HOST=127.0.0.1 kelvo info\n"
      "```\n"
      "```toml\n"
      "host = \"h\"\n"
      "```\n");
  const readme::Readme parsed = readme::Parse(text);
  ASSERT_EQ(parsed.examples.size(), 3u);
  EXPECT_EQ(parsed.examples[0].text, "kelvo fs ls '/USB0/a #1'");
  EXPECT_EQ(parsed.examples[0].name, "Line0004_fs_ls_usb0_a_1");
  EXPECT_EQ(parsed.examples[1].text, "echo pw | kelvo config set password");
  EXPECT_EQ(parsed.examples[1].block, parsed.examples[0].block);
  EXPECT_EQ(parsed.examples[2].line, 9);
  EXPECT_TRUE(parsed.examples[2].simulator && parsed.examples[2].session);
  ASSERT_EQ(parsed.toml.size(), 1u);
  EXPECT_EQ(parsed.toml[0].text, "host = \"h\"\n");
}

// A table entry that names no example any more would silently let the example it meant run
// unchecked, or hide that it was removed.
TEST(ReadmeTest, EveryTableEntryNamesAnExample) {
  std::vector<std::string> keys;
  for (const Example& example : readme::Load().examples) {
    keys.push_back(KeyOf(example));
  }
  auto named = [&](std::string_view command) {
    return std::find(keys.begin(), keys.end(), command) != keys.end();
  };
  for (const Skipped& entry : kSkipped) EXPECT_TRUE(named(entry.command)) << entry.command;
  for (const ExpectedStatus& entry : kExpectedStatus) {
    EXPECT_TRUE(named(entry.command)) << entry.command;
  }
  for (const Typed& entry : kTyped) EXPECT_TRUE(named(entry.command)) << entry.command;
}

}  // namespace
}  // namespace kelvo::testing
