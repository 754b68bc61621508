/*
 * Tests the Formatter by capturing file descriptors 1 and 2 around each call and comparing the
 * exact bytes and the exit status. Three shared formatters (plain text, styled text and JSON)
 * cover each printer. The fixture forces colour on so that escape sequences appear whenever a path
 * ignores NoColor, and StripEscapes checks that styling only wraps the same text. Other tests pin
 * control-character escaping, JSON escaping and hint placement.
 */
#include "internal/output/formatter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "internal/output/capture_for_test.h"
#include "internal/output/color.h"
#include "internal/output/utf8.h"

namespace kelvo::output {
namespace {

// kPlain sets NoColor, kStyled does not, and kJSON leaves NoColor off, so JSON output never
// depends on colour.
const Formatter kPlain(OutputMode::kText, true);
const Formatter kStyled(OutputMode::kText, false);
const Formatter kJSON(OutputMode::kJSON, false);

// Colour output is forced on unless a test says otherwise, so that a formatter that
// forgets NoColor shows up as escape sequences.
class FormatterTest : public ::testing::Test {
 protected:
  // Forcing colour on makes kStyled emit escapes whether or not the tests run on a terminal;
  // TearDown returns to the process decision so that tests outside the fixture are not affected.
  void SetUp() override { OverrideColorActive(true); }
  void TearDown() override { OverrideColorActive(std::nullopt); }
};

// 1000 is an integer and prints as "1000"; the keys come out in sorted order whatever the
// insertion order.
const Map kMemoryData{{"address", "$0400"}, {"file", "screen.bin"}, {"size", 1000}};

TEST_F(FormatterTest, SuccessText) {
  Captured got = Capture([] { kPlain.Success("Wrote file to memory", kMemoryData); });
  EXPECT_EQ(got.out,
            "\u2713 Wrote file to memory\n"
            "  address: $0400\n"
            "  file: screen.bin\n"
            "  size: 1000\n");
  EXPECT_EQ(got.err, "");
  EXPECT_FALSE(got.exit_status.has_value());

  // The double 1e6 is shown in text as "1e+06", and both key and value carry their own styles.
  got = Capture([] { kStyled.Success("Done", Map{{"drive", "8"}, {"rate", 1e6}}); });
  EXPECT_EQ(got.out,
            "\x1b[1;92m\u2713\x1b[0m Done\n"
            "  \x1b[1;96mdrive:\x1b[0m \x1b[97m8\x1b[0m\n"
            "  \x1b[1;96mrate:\x1b[0m \x1b[97m1e+06\x1b[0m\n");

  // Absent and empty data both give the status line alone.
  EXPECT_EQ(Capture([] { kPlain.Success("Machine reset"); }).out, "\u2713 Machine reset\n");
  // In text mode, an empty Map and absent data look the same; the JSON tests below show the
  // difference.
  EXPECT_EQ(Capture([] { kPlain.Success("Machine reset", Map{}); }).out, "\u2713 Machine reset\n");
}

TEST_F(FormatterTest, SuccessJSON) {
  EXPECT_EQ(Capture([] { kJSON.Success("Wrote file to memory", kMemoryData); }).out,
            "{\n"
            "  \"data\": {\n"
            "    \"address\": \"$0400\",\n"
            "    \"file\": \"screen.bin\",\n"
            "    \"size\": 1000\n"
            "  },\n"
            "  \"message\": \"Wrote file to memory\",\n"
            "  \"success\": true\n"
            "}\n");
  EXPECT_EQ(Capture([] { kJSON.Success("Machine reset"); }).out,
            "{\n  \"message\": \"Machine reset\",\n  \"success\": true\n}\n");
  EXPECT_EQ(Capture([] { kJSON.Success("Machine reset", Map{}); }).out,
            "{\n  \"data\": {},\n  \"message\": \"Machine reset\",\n  \"success\": true\n}\n");
  EXPECT_EQ(Capture([] { kJSON.Success("Rock & roll <3", std::nullopt); }).out,
            "{\n  \"message\": \"Rock \\u0026 roll \\u003c3\",\n  \"success\": true\n}\n");
}

TEST_F(FormatterTest, ErrorText) {
  // The error goes to standard error only; Capture catches the ExitRequest and records status 1.
  Captured got = Capture([] { kPlain.Error("Failed to reset machine", {"connection refused"}); });
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "\u2717 Error: Failed to reset machine\n  - connection refused\n");
  EXPECT_EQ(got.exit_status, 1);

  got = Capture([] { kStyled.Error("Failed to mount image", {"no such drive", "busy"}); });
  EXPECT_EQ(got.err,
            "\x1b[1;91m\u2717\x1b[0m \x1b[1;91mError: Failed to mount image\x1b[0m\n"
            "  \x1b[90m-\x1b[0m no such drive\n"
            "  \x1b[90m-\x1b[0m busy\n");
  EXPECT_EQ(got.exit_status, 1);

  // With no entries, only the error line is printed.
  got = Capture([] { kPlain.Error("Failed to reset machine", {}); });
  EXPECT_EQ(got.err, "\u2717 Error: Failed to reset machine\n");
  EXPECT_EQ(got.exit_status, 1);
}

TEST_F(FormatterTest, ErrorJSON) {
  Captured got = Capture([] { kJSON.Error("Failed to reset machine", {"timeout"}); });
  EXPECT_EQ(got.out,
            "{\n"
            "  \"errors\": [\n"
            "    \"timeout\"\n"
            "  ],\n"
            "  \"message\": \"Failed to reset machine\",\n"
            "  \"success\": false\n"
            "}\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 1);

  // Empty entries still give an "errors" array, never a missing key.
  got = Capture([] { kJSON.Error("Failed", {}); });
  EXPECT_EQ(got.out, "{\n  \"errors\": [],\n  \"message\": \"Failed\",\n  \"success\": false\n}\n");
  EXPECT_EQ(got.exit_status, 1);
}

TEST_F(FormatterTest, Info) {
  EXPECT_EQ(Capture([] { kPlain.Info("No drives found"); }).out, "\u2139 No drives found\n");
  EXPECT_EQ(Capture([] { kStyled.Info("No drives found"); }).out,
            "\x1b[96m\u2139\x1b[0m No drives found\n");
  // Info in JSON mode writes to neither stream.
  Captured got = Capture([] { kJSON.Info("No drives found"); });
  EXPECT_EQ(got.out + got.err, "");
}

TEST_F(FormatterTest, PrintResponse) {
  Captured got = Capture([] {
    // 255.0 is shown as "255", with no trailing fraction.
    kPlain.PrintResponse({}, Map{{"value", 255.0}}, "Debug register read");
  });
  EXPECT_EQ(got.out, "\u2713 Debug register read\n  value: 255\n");
  EXPECT_FALSE(got.exit_status.has_value());

  // With errors present, the data is ignored and the message gains " failed".
  got = Capture([] { kPlain.PrintResponse({"bad drive"}, Map{{"value", 1}}, "Reset drive"); });
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "\u2717 Error: Reset drive failed\n  - bad drive\n");
  EXPECT_EQ(got.exit_status, 1);

  // A reply's data is always present, so JSON shows it even when empty.
  got = Capture([] { kJSON.PrintResponse({}, Map{}, "Machine paused"); });
  EXPECT_EQ(got.out,
            "{\n  \"data\": {},\n  \"message\": \"Machine paused\",\n  \"success\": true\n}\n");
}

TEST_F(FormatterTest, PrintData) {
  const struct {
    Value value;
    const char* text;
    const char* json;
  } cases[] = {
      {Value(), "<nil>\n", "null\n"},
      {Value(Map{}), "", "{}\n"},
      {Value(Map{{"version", "0.1"}, {"count", 1e6}, {"obj", Map{{"b", 8.0}, {"a", true}}}}),
       "  count: 1e+06\n  obj: map[a:true b:8]\n  version: 0.1\n",
       "{\n  \"count\": 1000000,\n  \"obj\": {\n    \"a\": true,\n    \"b\": 8\n  },\n"
       "  \"version\": \"0.1\"\n}\n"},
      {Value("just text"), "just text\n", "\"just text\"\n"},
      {Value(List{"one", "two"}), "  - one\n  - two\n", "[\n  \"one\",\n  \"two\"\n]\n"},
      {Value(List{"one", 2}), "[one 2]\n", "[\n  \"one\",\n  2\n]\n"},
      {Value(8.0), "8\n", "8\n"},
      {Value(false), "false\n", "false\n"},
  };
  // Text is checked for both kStyled and kPlain because PrintData never styles, so both must match
  // the same string.
  for (const auto& c : cases) {
    EXPECT_EQ(Capture([&] { kStyled.PrintData(c.value); }).out, c.text) << c.text;
    EXPECT_EQ(Capture([&] { kPlain.PrintData(c.value); }).out, c.text) << c.text;
    EXPECT_EQ(Capture([&] { kJSON.PrintData(c.value); }).out, c.json) << c.json;
  }
}

TEST_F(FormatterTest, UnencodableValueEndsTheProcess) {
  // NaN has no JSON form, so encoding fails and the process is asked to end.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Captured got = Capture([&] { kJSON.PrintData(Map{{"x", nan}}); });
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "Error marshaling JSON: json: unsupported value: NaN\n");
  EXPECT_EQ(got.exit_status, 1);

  // Success fails in the same way when its data cannot be encoded, leaving standard output empty.
  got = Capture([&] { kJSON.Success("ok", Map{{"x", nan}}); });
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.exit_status, 1);
}

TEST_F(FormatterTest, HeaderAndKeyValue) {
  EXPECT_EQ(Capture([] { kPlain.PrintHeader("Device Information"); }).out,
            "Device Information\n\n");
  EXPECT_EQ(Capture([] { kStyled.PrintHeader("Device Information"); }).out,
            "\x1b[1;4;94mDevice Information\x1b[0m\n\n");

  // Cases around the 18-character key width: "Product:" is padded, "Firmware Version:" (17) gets
  // one filling space, and "FPGA Version 12345:" (19) and the longer key widen the column so that
  // exactly one space separates key and value.
  const struct {
    const char* key;
    const char* plain;
    const char* styled;
  } cases[] = {
      {"Product", "  Product:           C64 Ultimate\n",
       "  \x1b[1;96mProduct:          \x1b[0m \x1b[97mC64 Ultimate\x1b[0m\n"},
      {"Firmware Version", "  Firmware Version:  C64 Ultimate\n",
       "  \x1b[1;96mFirmware Version: \x1b[0m \x1b[97mC64 Ultimate\x1b[0m\n"},
      {"FPGA Version 12345", "  FPGA Version 12345: C64 Ultimate\n",
       "  \x1b[1;96mFPGA Version 12345:\x1b[0m \x1b[97mC64 Ultimate\x1b[0m\n"},
      {"Unique ID -- long key", "  Unique ID -- long key: C64 Ultimate\n",
       "  \x1b[1;96mUnique ID -- long key:\x1b[0m \x1b[97mC64 Ultimate\x1b[0m\n"},
      // Filling counts characters, not bytes.
      {"Gr\xc3\xb6\xc3\x9f"
       "e",
       "  Gr\xc3\xb6\xc3\x9f"
       "e:             C64 Ultimate\n",
       "  \x1b[1;96mGr\xc3\xb6\xc3\x9f"
       "e:            \x1b[0m \x1b[97mC64 Ultimate\x1b[0m\n"},
  };
  // In the styled form the filling sits inside the key's escape pair, and stripping the escapes
  // must give back the plain line.
  for (const auto& c : cases) {
    EXPECT_EQ(Capture([&] { kPlain.PrintKeyValue(c.key, "C64 Ultimate"); }).out, c.plain);
    std::string styled = Capture([&] { kStyled.PrintKeyValue(c.key, "C64 Ultimate"); }).out;
    EXPECT_EQ(styled, c.styled);
    EXPECT_EQ(StripEscapes(styled), c.plain);
  }

  // The text-only printers are silent in JSON mode on both streams.
  Captured got = Capture([] {
    kJSON.PrintHeader("Device Information");
    kJSON.PrintKeyValue("Product", "C64 Ultimate");
  });
  EXPECT_EQ(got.out + got.err, "");
}

// Whatever the formatter styles, the text underneath is the NoColor text; and with colour
// output inactive, styled and NoColor output are byte for byte the same.
TEST_F(FormatterTest, StylingNeverChangesTheText) {
  // Error throws, so it must be the last call; Capture catches the throw, and the status is
  // checked below.
  const auto run_all = [](const Formatter& f) {
    return Capture([&] {
      f.Success("Disk image mounted", Map{{"drive", "8"}, {"image", "games.d64"}});
      f.Info("note");
      f.PrintHeader("Drives");
      f.PrintKeyValue("Bus ID", "8");
      f.PrintData(Map{{"a", 1}});
      f.PrintTable({"A", "B"}, {{"1", "2"}});
      f.Error("Failed to mount image", {"drive busy"});
    });
  };
  Captured plain = run_all(kPlain);
  Captured styled = run_all(kStyled);
  // These inequalities make sure styling really happened on both streams before the stripped
  // comparison means anything.
  EXPECT_NE(styled.out, plain.out);
  EXPECT_NE(styled.err, plain.err);
  EXPECT_EQ(StripEscapes(styled.out), plain.out);
  EXPECT_EQ(StripEscapes(styled.err), plain.err);

  // With colour output inactive, kStyled must produce the same bytes as kPlain, even though its
  // NoColor is off; TearDown clears the override.
  OverrideColorActive(false);
  Captured inactive = run_all(kStyled);
  EXPECT_EQ(inactive.out, plain.out);
  EXPECT_EQ(inactive.err, plain.err);
  EXPECT_EQ(inactive.exit_status, 1);
}

TEST_F(FormatterTest, HelpStyles) {
  const struct {
    // A pointer to each getter, so one loop checks all four styles.
    TextStyle (Formatter::*get)() const;
    TextStyle want;
  } cases[] = {
      {&Formatter::GetTitleStyle, {12, true, false}},
      {&Formatter::GetSectionStyle, {14, true, false}},
      {&Formatter::GetCommandStyle, {10, true, false}},
      {&Formatter::GetFlagStyle, {11, false, false}},
  };
  // A JSON-mode formatter with NoColor off must still return the coloured styles.
  const Formatter json_colored(OutputMode::kJSON, false);
  for (const auto& c : cases) {
    for (const Formatter* f : {&kStyled, &json_colored}) {
      TextStyle got = (f->*c.get)();
      EXPECT_EQ(got.color, c.want.color);
      EXPECT_EQ(got.bold, c.want.bold);
      EXPECT_EQ(got.underline, c.want.underline);
    }
    // With NoColor on, each getter's style leaves the text unchanged.
    EXPECT_EQ((kPlain.*c.get)().Apply("Usage:"), "Usage:");
  }
  EXPECT_EQ(kStyled.GetSectionStyle().Apply("Usage:"), "\x1b[1;96mUsage:\x1b[0m");
}

// Text from outside reaches the terminal with its control characters escaped, whichever
// way the formatter prints it; JSON keeps the text and escapes by its own rules.
TEST_F(FormatterTest, ControlCharactersFromOutsideAreEscaped) {
  // Mixes single control bytes, DEL, a UTF-8-encoded C1 character and a printable accented letter;
  // `shown` is the escaped form that every text printer must produce.
  const std::string hostile =
      "a\x1b]0;owned\x07"
      "b\rc\xc2\x9b"
      "d\x7f\u00e9";
  const std::string shown = "a\\x1b]0;owned\\x07b\\x0dc\\u009bd\\x7f\u00e9";
  const struct {
    const char* name;
    std::function<void()> print;
    std::string out;
    std::string err;
  } cases[] = {
      {"success",
       [&] {
         // Both the key and the value of a data entry must be escaped.
         kPlain.Success(hostile, Map{{hostile, hostile}});
       },
       "\u2713 " + shown + "\n  " + shown + ": " + shown + "\n", ""},
      {"error", [&] { kPlain.Error(hostile, {hostile}); }, "",
       "\u2717 Error: " + shown + "\n  - " + shown + "\n"},
      {"info", [&] { kPlain.Info(hostile); }, "\u2139 " + shown + "\n", ""},
      {"data text", [&] { kPlain.PrintData(Value(hostile)); }, shown + "\n", ""},
      {"data map",
       [&] {
         kPlain.PrintData(Map{{"k", hostile}});
       },
       "  k: " + shown + "\n", ""},
      {"data list", [&] { kPlain.PrintData(List{Value(hostile)}); }, "  - " + shown + "\n", ""},
      {"header", [&] { kPlain.PrintHeader(hostile); }, shown + "\n\n", ""},
      {"line", [&] { kPlain.PrintLine(hostile); }, shown + "\n", ""},
      {"key value", [&] { kPlain.PrintKeyValue("k", hostile); },
       "  k:                 " + shown + "\n", ""},
      // Columns are as wide as the escaped cells.
      {"table", [&] { kPlain.PrintTable({"N"}, {{"a\x1b"}}); }, "N      \n-----  \na\\x1b  \n", ""},
  };
  // Each case checks both streams, so text printed on the wrong stream also fails.
  for (const auto& c : cases) {
    Captured got = Capture(c.print);
    EXPECT_EQ(got.out, c.out) << c.name;
    EXPECT_EQ(got.err, c.err) << c.name;
  }
  EXPECT_EQ(Capture([&] { kJSON.PrintData(Value(hostile)); }).out,
            "\"a\\u001b]0;owned\\u0007b\\rc\u009bd\x7f\u00e9\"\n");
}

// Everything but the controls passes unchanged, broken UTF-8 included, except the lone bytes
// that a terminal in an 8-bit mode takes for C1 controls (0x9B starts a control sequence).
TEST(EscapeControlsTest, OnlyControlsChange) {
  // Lone bytes from 0x80 to 0x9F are escaped; 0xA0 is kept.
  EXPECT_EQ(EscapeControls("\x9b"
                           "2J\x80 \x9f\xa0"),
            "\\x9b"
            "2J\\x80 \\x9f\xa0");
  // Invalid or truncated UTF-8 bytes that are not in the C1 range pass through unchanged.
  EXPECT_EQ(EscapeControls("plain \u00e9\u2713 \xff\xc2"), "plain \u00e9\u2713 \xff\xc2");
  // The explicit length of 3 is needed, or the string would end at the NUL byte.
  EXPECT_EQ(EscapeControls(std::string("\0\t\n", 3)), "\\x00\\x09\\x0a");
  // Error texts laid out over lines keep their line feeds and tabs, nothing else.
  EXPECT_EQ(EscapeControls("a\n\tb\r\x1b", true), "a\n\tb\\x0d\\x1b");
  EXPECT_EQ(EscapeControls("\xc2\x80\xc2\x9f\xc2\xa0"), "\\u0080\\u009f\xc2\xa0");
}

// Hints follow the error's own lines in text mode; JSON errors keep their shape.
TEST_F(FormatterTest, HintsAfterTheErrorInTextOnly) {
  // errors.at(0) throws on an empty vector, so each call here passes one entry.
  auto source = [](std::string_view message, const std::vector<std::string>& errors) {
    return std::vector<std::string>{std::string(message) + "/" + errors.at(0), "second"};
  };
  Formatter text(OutputMode::kText, true);
  text.SetHints(source);
  Captured got = Capture([&] { text.Error("Failed", {"why"}); });
  // The hints come after the entries, unstyled, one "Hint: " line each, in the order the source
  // returned them.
  EXPECT_EQ(got.err, "\u2717 Error: Failed\n  - why\nHint: Failed/why\nHint: second\n");
  EXPECT_EQ(got.exit_status, 1);

  Formatter json(OutputMode::kJSON, true);
  json.SetHints(source);
  // JSON mode never calls the hint source, so the error document keeps its usual shape.
  got = Capture([&] { json.Error("Failed", {"why"}); });
  EXPECT_EQ(got.out,
            "{\n  \"errors\": [\n    \"why\"\n  ],\n  \"message\": \"Failed\",\n  \"success\": "
            "false\n}\n");
  EXPECT_EQ(got.err, "");
}

}  // namespace
}  // namespace kelvo::output
