// Shell completion for real: bash, zsh and fish load the script kelvo writes and complete
// command lines through kelvo's hidden request, with the built kelvo found on PATH.

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/run.h"
#include "tests/support/sim_process.h"

namespace kelvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

enum class ShellKind { kBash, kZsh, kFish };

std::string Name(ShellKind shell) {
  switch (shell) {
    case ShellKind::kBash:
      return "bash";
    case ShellKind::kZsh:
      return "zsh";
    case ShellKind::kFish:
      return "fish";
  }
  return "";
}

void PrintTo(ShellKind shell, std::ostream* os) { *os << Name(shell); }

std::vector<std::string> ScriptLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Loads the script (`kelvo completion <shell> <flags>`, or the file `saved` when given)
// and completes the line given as the first argument, printing one candidate per line.
// Bash and zsh run their completion function on the words as the shell would split them;
// fish completes the line itself.
std::string CompletionProgram(ShellKind shell, const std::string& flags, const std::string& saved) {
  std::string script =
      saved.empty() ? "<(kelvo completion " + Name(shell) + " " + flags + ")" : "'" + saved + "'";
  switch (shell) {
    case ShellKind::kBash:
      return "source " + script + R"( || exit 9
complete -p kelvo >&2
if (( $# > 1 )); then
  # The words as bash splits the line, quotes and backslashes kept.
  COMP_WORDS=("${@:2}")
else
  # Bash also breaks words at '=' and ':'.
  split=${1//=/ = }
  split=${split//:/ : }
  read -ra COMP_WORDS <<<"$split"
  [[ $1 == *' ' ]] && COMP_WORDS+=("")
fi
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
COMP_LINE=$1
COMP_POINT=${#1}
_kelvo
(( ${#COMPREPLY[@]} )) && printf '%s\n' "${COMPREPLY[@]}"
exit 0
)";
    case ShellKind::kZsh:
      // The completion system's builtins only work inside a completion widget; these
      // stand-ins print what the script hands them.
      return R"(compdef() { print -r -- "compdef $*" >&2 }
compadd() {
  local -a display
  while (( $# )) && [[ $1 != -- ]]; do
    if [[ $1 == -d ]]; then display=("${(@P)2}"); shift; fi
    shift
  done
  shift
  print -rl -- "$@"
  (( ${#display} )) && print -rl -- "${display[@]/#/shown: }"
  return 0
}
_files() { print -r -- '<local files>' }
source )" + script +
             R"( || exit 9
words=("${(@z)1}")
[[ $1 == *' ' ]] && words+=("")
CURRENT=${#words}
PREFIX=${words[CURRENT]}
_kelvo
exit 0
)";
    case ShellKind::kFish:
      script = saved.empty() ? "kelvo completion fish " + flags + " | source" : "source " + script;
      return script + "; or exit 9\ncomplete -c kelvo >&2\ncomplete -C $argv[1]\n";
  }
  return "";
}

// A fresh HOME and a working folder with a few local files; kelvo is on PATH.
class ShellSession {
 public:
  ShellSession() {
    work_.WriteFile("game.d64", "disk");
    work_.WriteFile("games/readme.txt", "text");
    work_.WriteFile("notes.txt", "text");
  }

  // `bash_words`: the words of the line as bash gives them to the function; split at blanks,
  // '=' and ':' when none are given.
  RunResult Complete(ShellKind shell, const std::string& line, const std::string& flags,
                     const std::string& saved = "",
                     const std::vector<std::string>& bash_words = {}) const {
    std::string program = CompletionProgram(shell, flags, saved);
    switch (shell) {
      case ShellKind::kBash: {
        std::vector<std::string> args = {"--norc", "--noprofile", "-c", program, "bash", line};
        args.insert(args.end(), bash_words.begin(), bash_words.end());
        return Run("bash", args);
      }
      case ShellKind::kZsh:
        return Run("zsh", {"-f", "-c", program, "zsh", line});
      case ShellKind::kFish:
        return Run("fish", {"--no-config", "-c", program, line});
    }
    return {};
  }

  RunResult Run(const std::string& program, const std::vector<std::string>& args) const {
    std::string kelvo_dir = KELVO_BINARY;
    kelvo_dir.erase(kelvo_dir.rfind('/'));
    std::map<std::string, std::string> env = env_;
    env["PATH"] = kelvo_dir + ":/usr/local/bin:/usr/bin:/bin";
    env["HOME"] = home_.path();
    return RunProgram("/usr/bin/" + program, args, work_.path(), env, false, "");
  }

  // Completion asks this simulator for the device's names.
  void UseDevice(const SimProcess& sim) {
    env_ = {{"KELVO_HOST", "127.0.0.1"},
            {"KELVO_PORT", std::to_string(sim.http_port())},
            {"KELVO_FTP_PORT", std::to_string(sim.ftp_port())}};
  }

  const TempDir& home() const { return home_; }
  const TempDir& work() const { return work_; }

 private:
  TempDir home_;
  TempDir work_;
  std::map<std::string, std::string> env_;
};

struct LineCase {
  std::string line;
  std::vector<std::string> candidates;  // sorted
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.line); }

const std::vector<LineCase> kLines = {
    {"kelvo comp", {"completion"}},
    {"kelvo __comp", {}},
    {"kelvo bogus ", {}},
    {"kelvo drives mo", {"mount", "mount-upload"}},
    {"kelvo drives ",
     {"list", "load-rom", "load-rom-upload", "mount", "mount-upload", "off", "on", "reset",
      "set-mode", "unmount"}},
    {"kelvo --json drives un", {"unmount"}},
    {"kelvo --port 81 drives un", {"unmount"}},
    {"kelvo help dri", {"drives"}},
    {"kelvo completion ", {"bash", "fish", "powershell", "zsh"}},
    {"kelvo drives mount ", {"10", "11", "8", "9"}},
    {"kelvo drives reset 1", {"10", "11"}},
    {"kelvo drives set-mode 8 ", {"1541", "1571", "1581"}},
    {"kelvo drives mount 8 /usb0/a.d64 --mode ", {"readonly", "readwrite", "unlinked"}},
    {"kelvo drives mount --type d", {"d64", "d71", "d81"}},
    {"kelvo drives mount 8 /usb0/a.d64 ", {}},
    {"kelvo drives mount 8 /usb0/a.d64 --t", {"--type"}},
    {"kelvo streams stop ", {"audio", "debug", "video"}},
    {"kelvo streams start v", {"video"}},
};

class LineTest : public ::testing::TestWithParam<std::tuple<ShellKind, LineCase>> {};

TEST_P(LineTest, OffersTheCandidates) {
  const auto& [shell, c] = GetParam();
  ShellSession session;
  RunResult run = session.Complete(shell, c.line, "--no-descriptions");
  ASSERT_EQ(run.status, 0) << run;
  EXPECT_THAT(Sorted(ScriptLines(run.out)), ElementsAreArray(c.candidates)) << run;
}

INSTANTIATE_TEST_SUITE_P(Shells, LineTest,
                         ::testing::Combine(::testing::Values(ShellKind::kBash, ShellKind::kZsh,
                                                              ShellKind::kFish),
                                            ::testing::ValuesIn(kLines)),
                         [](const auto& info) {
                           return Name(std::get<0>(info.param)) + "_" + std::to_string(info.index);
                         });

TEST(CompletionScriptTest, RegistersForKelvo) {
  ShellSession session;
  RunResult bash = session.Complete(ShellKind::kBash, "kelvo ", "");
  EXPECT_EQ(bash.err, "complete -F _kelvo kelvo\n");
  RunResult zsh = session.Complete(ShellKind::kZsh, "kelvo ", "");
  EXPECT_EQ(zsh.err, "compdef _kelvo kelvo\n");
  RunResult fish = session.Complete(ShellKind::kFish, "kelvo ", "");
  EXPECT_THAT(fish.err, HasSubstr("__kelvo_complete"));
}

// A flag's value after "=": bash replaces only what follows the "=", the others the word.
TEST(CompletionScriptTest, FlagValueAfterEquals) {
  ShellSession session;
  const std::string line = "kelvo drives mount 8 --mode=read";
  EXPECT_THAT(Sorted(ScriptLines(session.Complete(ShellKind::kBash, line, "").out)),
              ElementsAre("readonly", "readwrite"));
  EXPECT_THAT(
      Sorted(ScriptLines(session.Complete(ShellKind::kBash, "kelvo drives mount --mode=", "").out)),
      ElementsAre("readonly", "readwrite", "unlinked"));
  for (ShellKind shell : {ShellKind::kZsh, ShellKind::kFish}) {
    EXPECT_THAT(Sorted(ScriptLines(session.Complete(shell, line, "--no-descriptions").out)),
                ElementsAre("--mode=readonly", "--mode=readwrite"))
        << Name(shell);
  }
}

TEST(CompletionScriptTest, LocalFileNames) {
  ShellSession session;
  EXPECT_THAT(Sorted(ScriptLines(session.Complete(ShellKind::kBash, "kelvo fs upload ", "").out)),
              ElementsAre("game.d64", "games", "notes.txt"));
  EXPECT_THAT(Sorted(ScriptLines(
                  session.Complete(ShellKind::kBash, "kelvo drives mount-upload 8 ga", "").out)),
              ElementsAre("game.d64", "games"));
  EXPECT_THAT(ScriptLines(session.Complete(ShellKind::kZsh, "kelvo fs download /a.prg ", "").out),
              ElementsAre("<local files>"));
  EXPECT_THAT(Sorted(ScriptLines(
                  session.Complete(ShellKind::kFish, "kelvo runners sidplay-upload ga", "").out)),
              ElementsAre("game.d64", "games/"));
  // A device path is not a local file: nothing is offered for it.
  EXPECT_THAT(ScriptLines(session.Complete(ShellKind::kZsh, "kelvo drives mount 8 ga", "").out),
              IsEmpty());
}

TEST(CompletionScriptTest, DescriptionsUnlessTurnedOff) {
  ShellSession session;
  const std::string line = "kelvo drives load-";
  EXPECT_THAT(ScriptLines(session.Complete(ShellKind::kBash, line, "").out),
              ElementsAre("load-rom         (Load custom ROM from C64 Ultimate filesystem)",
                          "load-rom-upload  (Upload and load custom ROM)"));
  // A single candidate goes onto the line as it is.
  EXPECT_THAT(ScriptLines(session.Complete(ShellKind::kBash, "kelvo drives set-", "").out),
              ElementsAre("set-mode"));
  EXPECT_THAT(ScriptLines(session.Complete(ShellKind::kZsh, line, "").out),
              ElementsAre("load-rom", "load-rom-upload",
                          "shown: load-rom         -- Load custom ROM from C64 Ultimate filesystem",
                          "shown: load-rom-upload  -- Upload and load custom ROM"));
  EXPECT_THAT(Sorted(ScriptLines(session.Complete(ShellKind::kFish, line, "").out)),
              ElementsAre("load-rom\tLoad custom ROM from C64 Ultimate filesystem",
                          "load-rom-upload\tUpload and load custom ROM"));
  for (ShellKind shell : {ShellKind::kBash, ShellKind::kZsh, ShellKind::kFish}) {
    EXPECT_THAT(Sorted(ScriptLines(session.Complete(shell, line, "--no-descriptions").out)),
                ElementsAre("load-rom", "load-rom-upload"))
        << Name(shell);
  }
}

// The scripts are saved once; the configuration file may break later. Like every command,
// `completion` itself then fails, but the saved scripts keep working.
TEST(CompletionScriptTest, ABrokenConfigurationFileDoesNotBreakCompletion) {
  ShellSession session;
  const std::vector<ShellKind> shells = {ShellKind::kBash, ShellKind::kZsh, ShellKind::kFish};
  for (ShellKind shell : shells) {
    RunResult script =
        session.Run("env", {"kelvo", "completion", Name(shell), "--no-descriptions"});
    ASSERT_EQ(script.status, 0) << script;
    session.work().WriteFile("saved." + Name(shell), script.out);
  }
  session.home().WriteFile(".config/kelvo/config.toml", "port = [\n");
  RunResult version = session.Run("env", {"kelvo", "version"});
  ASSERT_EQ(version.status, 1) << version;
  ASSERT_THAT(version.err, HasSubstr("Error loading config: "));

  for (ShellKind shell : shells) {
    RunResult run =
        session.Complete(shell, "kelvo drives mo", "", session.work().Join("saved." + Name(shell)));
    EXPECT_THAT(ScriptLines(run.out), ElementsAre("mount", "mount-upload")) << run;
  }
}

TEST(CompleteRequestTest, AnswersWithCandidatesAndADirective) {
  ShellSession session;
  RunResult run = session.Run("env", {"kelvo", "__complete", "drives", "mount-upload", "8", ""});
  EXPECT_EQ(run.status, 0) << run;
  EXPECT_EQ(run.out, ":4\n");
  run = session.Run("env", {"kelvo", "__complete", "streams", "-"});
  EXPECT_EQ(run.out,
            "--device\tNamed device from the config file ([devices.NAME])\n"
            "--help\thelp for streams\n"
            "--host\tC64 Ultimate hostname or IP address\n"
            "--json\tOutput in JSON format\n"
            "--no-color\tDisable colored output\n"
            "--port\tHTTP port\n"
            "--quiet\tShow no progress line during transfers\n"
            "--verbose\tEnable verbose output\n"
            ":0\n");
  EXPECT_EQ(run.err, "");
}

// zsh in a terminal of its own (zpty), with the script loaded: types the line given as the
// first argument and Tab, then prints the line as completion left it.
constexpr char kZshTyping[] = R"ZPTY(zmodload zsh/zpty || exit 9
out=$PWD/buffer.txt
rm -f $out
zpty -b z zsh -f -i
zpty -w z "PS1='> '; autoload -U compinit; compinit -u -D; source <(kelvo completion zsh --no-descriptions)"
zpty -w z "show() { print -r -- \"\$BUFFER\" >${(q)out}; BUFFER=; zle accept-line }; zle -N show; bindkey '^X' show"
zpty -w -n z "$1"$'\t\x18'
for (( i = 0; i < 100; i++ )); do
  [[ -s $out ]] && break
  sleep 0.1
done
zpty -d z
cat $out
)ZPTY";

// kelvo-sim with folders and files whose names hold blanks, and the settings it has (values
// that start with "-", names with blanks); completion asks it while the user presses Tab.
class DeviceCompletionTest : public ::testing::Test {
 protected:
  DeviceCompletionTest() {
    root_.WriteFile("USB0/My Games/space game.d64", std::string(174848, '\0'));
    root_.WriteFile("USB0/hello.prg", "\x01\x08");
    sim_.emplace(KELVO_SIM_BINARY, std::vector<std::string>{"--root", root_.path()});
    session_.UseDevice(*sim_);
  }

  TempDir root_;
  std::optional<SimProcess> sim_;
  ShellSession session_;
};

// Bash hands the function the words as typed, quotes and backslashes kept; the values go back
// quoted as the word is: escaped, or plain inside the quote bash closes itself.
TEST_F(DeviceCompletionTest, BashQuotesValuesAsTheWordIs) {
  struct Case {
    std::vector<std::string> words;  // after "kelvo"
    std::vector<std::string> reply;  // sorted
  };
  const Case cases[] = {
      {{"settings", "get", "Aud"}, {"Audio\\ Mixer"}},
      {{"settings", "get", "\"Audio M"}, {"Audio Mixer"}},
      {{"settings", "get", "'audio m"}, {"Audio Mixer"}},
      {{"settings", "get", "Audio\\ M"}, {"Audio\\ Mixer"}},
      {{"settings", "set", "\"Audio Mixer\"", "Vol\\ Ma"}, {"Vol\\ Master"}},
      {{"settings", "set", "'Audio Mixer'", "Vol\\ Master", "-6"}, {"-6\\ dB"}},
      {{"fs", "ls", "/US"}, {"/USB0/"}},
      {{"drives", "mount", "8", "/USB0/My\\ Games/"}, {"/USB0/My\\ Games/space\\ game.d64"}},
      {{"run", "\"/USB0/h"}, {"/USB0/hello.prg"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"kelvo"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    RunResult run = session_.Complete(ShellKind::kBash, line, "--no-descriptions", "", words);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_THAT(Sorted(ScriptLines(run.out)), ElementsAreArray(c.reply)) << line;
  }
}

TEST_F(DeviceCompletionTest, ZshCompletesTheLineInATerminal) {
  struct Case {
    std::string typed;
    std::string line;  // after Tab
  };
  const Case cases[] = {
      {"kelvo settings get \"Audio M", "kelvo settings get \"Audio Mixer\" "},
      {"kelvo settings get audio\\ m", "kelvo settings get Audio\\ Mixer "},
      {"kelvo settings set 'Audio Mixer' \"Vol Master\" -6",
       "kelvo settings set 'Audio Mixer' \"Vol Master\" -6\\ dB "},
      {"kelvo fs ls /USB0/My", "kelvo fs ls /USB0/My\\ Games/"},
      {"kelvo run /USB0/My\\ Games/sp", "kelvo run /USB0/My\\ Games/space\\ game.d64 "},
  };
  for (const Case& c : cases) {
    RunResult run = session_.Run("zsh", {"-f", "-c", kZshTyping, "zsh", c.typed});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.out, c.line + "\n") << run;
  }
}

// fish completes a line given whole, and quotes what it inserts itself.
TEST_F(DeviceCompletionTest, FishCompletesAfterQuotedWords) {
  struct Case {
    std::string line;
    std::vector<std::string> candidates;  // sorted
  };
  const Case cases[] = {
      {"kelvo settings get \"Audio M", {"Audio Mixer"}},
      {"kelvo settings get Audio\\ M", {"Audio Mixer"}},
      {"kelvo settings set Audio\\ Mixer 'Vol M", {"Vol Master"}},
      {"kelvo settings set \"Audio Mixer\" \"Vol Master\" -6", {"-6 dB"}},
      {"kelvo fs ls /USB0/My", {"/USB0/My Games/"}},
  };
  for (const Case& c : cases) {
    RunResult run = session_.Complete(ShellKind::kFish, c.line, "--no-descriptions");
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_THAT(Sorted(ScriptLines(run.out)), ElementsAreArray(c.candidates)) << c.line;
  }
}

}  // namespace
}  // namespace kelvo::testing
