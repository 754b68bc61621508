#include "internal/cli/roff.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvo::cli {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string roff;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class RoffEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(RoffEscapeTest, ShowsTheTextAsWritten) {
  EXPECT_EQ(RoffEscape(GetParam().text), GetParam().roff);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoffEscapeTest,
    ::testing::Values(
        EscapeCase{"Plain", "Mount a disk image", "Mount a disk image"},
        EscapeCase{"HyphensAreMinusSigns", "--mode read-only", "\\-\\-mode read\\-only"},
        EscapeCase{"Backslash", "C:\\games", "C:\\egames"},
        EscapeCase{"DotStartingALine", ".d64 images\n.prg files", "\\&.d64 images\n\\&.prg files"},
        EscapeCase{"ApostropheStartingALine", "'quoted'", "\\&'quoted'"},
        EscapeCase{"DotInsideALine", "games.d64 and 'x'", "games.d64 and 'x'"},
        EscapeCase{"BeyondASCII", "\xE2\x9C\x93 done \xC3\xA9", "\\[u2713] done \\[u00E9]"},
        EscapeCase{"NotUTF8",
                   "a\xFF"
                   "b",
                   "a\\[uFFFD]b"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

struct FillCase {
  const char* name;
  std::string text;
  std::string roff;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class RoffFillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(RoffFillTest, BreaksLongLinesAtBlanks) {
  EXPECT_EQ(RoffFill(GetParam().text), GetParam().roff);
}

const std::string kSixtyNine(69, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, RoffFillTest,
    ::testing::Values(
        FillCase{"ShortLineAsItIs", "Mount mode", "Mount mode"},
        FillCase{"LineBreaksKept", "one\ntwo", "one\ntwo"},
        FillCase{"BrokenBeforeTheWidth", kSixtyNine + " ab cd", kSixtyNine + " ab\ncd"},
        FillCase{"WordLongerThanALine", kSixtyNine + "xxxxxxxxxx yes",
                 kSixtyNine + "xxxxxxxxxx\nyes"},
        // A word moved to the start of a line must not turn into a request.
        FillCase{"DotWordStartingALine", kSixtyNine + " .d64", kSixtyNine + "\n\\&.d64"}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

struct HelpCase {
  const char* name;
  std::string text;
  std::string body;
  std::vector<std::string> examples;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class RenderHelpTextTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(RenderHelpTextTest, Paragraphs) {
  RoffHelpText help = RenderHelpText(GetParam().text);
  EXPECT_EQ(help.body, GetParam().body);
  EXPECT_EQ(help.examples, GetParam().examples);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderHelpTextTest,
    ::testing::Values(
        HelpCase{"Empty", "", "", {}},
        HelpCase{"ProseIsFilled",
                 "List files and directories on the storage of the device, with\n"
                 "their sizes and types.",
                 "List files and directories on the storage of the device, with\n"
                 "their sizes and types.\n",
                 {}},
        HelpCase{"ShortLinesKeepTheirBreaks",
                 "Drive: 8, 9, 10, 11\nTypes: d64, g64\nModes: readwrite, readonly",
                 "Drive: 8, 9, 10, 11\n.br\nTypes: d64, g64\n.br\nModes: readwrite, readonly\n",
                 {}},
        HelpCase{"IndentedLinesAreLiteral",
                 "Configuration Priority:\n  1. CLI flags (--host)\n    nested\n  2. Defaults",
                 "Configuration Priority:\n.RS 4\n.nf\n1. CLI flags (\\-\\-host)\n  nested\n"
                 "2. Defaults\n.fi\n.RE\n",
                 {}},
        HelpCase{"ParagraphsAndExamples",
                 "\nMount an image.\n\n\nNote: read only.\n\nExamples:\n"
                 "  kelvo drives mount 8 /a.d64\n  kelvo drives mount 9 /b.d64\n\n",
                 "Mount an image.\n.PP\nNote: read only.\n",
                 {"kelvo drives mount 8 /a.d64", "kelvo drives mount 9 /b.d64"}},
        HelpCase{"SingleExample",
                 "Reset the drive.\n\nExample:\n  kelvo drives reset 8",
                 "Reset the drive.\n",
                 {"kelvo drives reset 8"}}),
    [](const ::testing::TestParamInfo<HelpCase>& info) { return info.param.name; });

struct UseLineCase {
  const char* name;
  std::string line;
  size_t command_words;
  std::string roff;
};
void PrintTo(const UseLineCase& c, std::ostream* os) { *os << c.name; }

class RoffUseLineTest : public ::testing::TestWithParam<UseLineCase> {};

TEST_P(RoffUseLineTest, StylesEachWord) {
  EXPECT_EQ(RoffUseLine(GetParam().line, GetParam().command_words), GetParam().roff);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoffUseLineTest,
    ::testing::Values(
        UseLineCase{"CommandArgumentsAndFlags",
                    "kelvo drives mount <drive> <image> [--type TYPE] [flags]", 3,
                    "\\fBkelvo\\fR \\fBdrives\\fR \\fBmount\\fR \\fIdrive\\fR \\fIimage\\fR "
                    "[\\fB\\-\\-type\\fR \\fITYPE\\fR] [\\fIflags\\fR]"},
        // Each piece is escaped as if it started a line: the ellipsis gets a harmless \&.
        UseLineCase{"OptionalArgumentWithEllipsis", "kelvo __complete [words...]", 2,
                    "\\fBkelvo\\fR \\fB__complete\\fR [\\fIwords\\fR\\&...]"},
        UseLineCase{"AlternativesAndExtraBlanks", "kelvo-sim  [--firmware 3.14|3.15]", 1,
                    "\\fBkelvo\\-sim\\fR [\\fB\\-\\-firmware\\fR \\fI3.14|3.15\\fR]"},
        UseLineCase{"RequiredFlag", "kelvo files create-dnp <path> --tracks N", 3,
                    "\\fBkelvo\\fR \\fBfiles\\fR \\fBcreate\\-dnp\\fR \\fIpath\\fR "
                    "\\fB\\-\\-tracks\\fR \\fIN\\fR"}),
    [](const ::testing::TestParamInfo<UseLineCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo::cli
