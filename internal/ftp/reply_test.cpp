/*
 * Tests ReplyParser and the reply-text helpers, mostly through tables of inputs and expected
 * results. Most cases use a fresh parser, but two tests keep one parser to check that it accepts a
 * new reply after one ends or is refused. FeedAll returns the outcome of the last line fed, which
 * holds a reply only if that line completes one.
 */
#include "internal/ftp/reply.h"

#include <gtest/gtest.h>

namespace kelvo::ftp {
namespace {

// Feeds lines until a reply completes; fails the test on a parse error.
std::optional<Reply> FeedAll(ReplyParser& parser, const std::vector<std::string>& lines) {
  // Only the final Feed's optional is kept, so a completed reply followed by an open line would
  // return nothing.
  std::optional<Reply> last;
  for (const std::string& line : lines) {
    Result<std::optional<Reply>> result = parser.Feed(line);
    EXPECT_TRUE(result) << result.error();
    // Feeding stops at the first error, and the test has already been marked failed.
    if (!result) return std::nullopt;
    last = *result;
  }
  return last;
}

TEST(ReplyParserTest, SingleLineReplies) {
  struct Case {
    std::string line;
    int code;
    std::string text;
  };
  for (const Case& c :
       std::vector<Case>{{"220 Welcome", 220, "Welcome"},
                         {"550 No such file or directory.", 550, "No such file or directory."},
                         {"200", 200, ""},
                         {"226 ", 226, ""}}) {
    ReplyParser parser;
    std::optional<Reply> reply = FeedAll(parser, {c.line});
    ASSERT_TRUE(reply) << c.line;
    EXPECT_EQ(reply->code, c.code) << c.line;
    EXPECT_EQ(reply->text, c.text) << c.line;
  }
}

TEST(ReplyParserTest, MultiLineReplyRunsToTheLineWithCodeAndSpace) {
  ReplyParser parser;
  // Feed returns a Result, and dereferencing it gives the optional, which stays empty while the
  // reply is open.
  ASSERT_FALSE(*parser.Feed("211-Features:"));
  ASSERT_FALSE(*parser.Feed(" MLST size*;type*;modify*"));
  // A line with another code, or the same code and a dash, does not end the reply.
  ASSERT_FALSE(*parser.Feed("220 not the end"));
  ASSERT_FALSE(*parser.Feed("211-still not"));
  Result<std::optional<Reply>> last = parser.Feed("211 End");
  ASSERT_TRUE(last && *last);
  EXPECT_EQ((*last)->code, 211);
  // "211-" is stripped from "still not", while "220 not the end" is kept whole. The feature line
  // keeps its leading space.
  EXPECT_EQ((*last)->text, "Features:\n MLST size*;type*;modify*\n220 not the end\nstill not\nEnd");

  // The parser is ready for the next reply.
  std::optional<Reply> next = FeedAll(parser, {"200 OK"});
  ASSERT_TRUE(next);
  // Error rejoins the code and the text.
  EXPECT_EQ(next->Error(), "200 OK");
}

TEST(ReplyParserTest, RefusesAMultiLineReplyThatNeverEnds) {
  const std::string line(1000, 'x');
  // A long banner is fine...
  ReplyParser parser;
  ASSERT_FALSE(*parser.Feed("220-Welcome"));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(parser.Feed(line)) << i;
  Result<std::optional<Reply>> end = parser.Feed("220 Ready");
  ASSERT_TRUE(end && *end);
  // The text is "Welcome" (7), then 1000 lines of "\n" plus 1000 characters (1001 each), then
  // "\nReady" (6). That makes 1001013 bytes, below the 1048576 limit.
  EXPECT_EQ((*end)->text.size(), 7 + 1000 * 1001 + 6);

  // ...but a reply that keeps going is cut off at the limit, not held whole.
  ASSERT_FALSE(*parser.Feed("220-Welcome"));
  Result<std::optional<Reply>> fed;
  std::size_t lines = 0;
  do {
    fed = parser.Feed(line);
    ++lines;
  } while (fed && lines < 10 * kMaxReplyText / line.size());
  ASSERT_FALSE(fed);
  EXPECT_EQ(fed.error(), "reply 220 longer than 1048576 bytes");
  // After 1047 lines the text holds 7 + 1047*1001 = 1048054 bytes. The 1048th line would make
  // 1049055, which exceeds 1048576, so it fails.
  EXPECT_EQ(lines, kMaxReplyText / (line.size() + 1) + 1);
  // The refused reply is gone; the next one starts afresh.
  Result<std::optional<Reply>> next = parser.Feed("200 OK");
  ASSERT_TRUE(next && *next);
  EXPECT_EQ((*next)->text, "OK");
}

TEST(ReplyParserTest, RejectsLinesThatCannotStartAReply) {
  // The rejected lines are: "" and "hello" (no three digits), "22 short" (space in third place),
  // "2200 long" (digit in fourth place), "999" (class above 5), and "abc".
  for (std::string line : {"", "hello", "22 short", "2200 long", "999 bad class", "abc def"}) {
    ReplyParser parser;
    EXPECT_FALSE(parser.Feed(line)) << line;
  }
}

TEST(ReplyTest, ErrorIsCodeSpaceText) {
  EXPECT_EQ((Reply{550, "Failed."}).Error(), "550 Failed.");
  // The text is copied as it is, line breaks included.
  EXPECT_EQ((Reply{550, "first\nsecond"}).Error(), "550 first\nsecond");
}

TEST(ParseFeaturesTest, ReadsFeatureLinesOfA211Reply) {
  Features features =
      ParseFeatures(Reply{211, "Features:\n MLST size*;type*;modify*\n UTF8\n mdtm\nEnd"});
  // "mdtm" is upper-cased, and "Features:" and "End" are skipped because they lack a leading
  // space.
  EXPECT_EQ(features, (Features{{"MLST", "size*;type*;modify*"}, {"UTF8", ""}, {"MDTM", ""}}));
  // Anything but 211 lists nothing, whatever the lines look like.
  EXPECT_TRUE(ParseFeatures(Reply{502, "Features:\n MLST x\nEnd"}).empty());
  // No line begins with a space, so nothing is listed.
  EXPECT_TRUE(ParseFeatures(Reply{211, "No features"}).empty());
}

TEST(ParseEpsvPortTest, Table) {
  struct Case {
    std::string text;
    // Port 0 can mark invalid rows because the parser refuses port 0 as well.
    int port;  // 0: invalid
  };
  // The refused rows are: port 0, 70000 (above 65535), "||" (only two bars), "64x6" (not all
  // digits), and text with no bars at all.
  for (const Case& c : std::vector<Case>{
           {"Entering Extended Passive Mode (|||6446|)", 6446},
           {"Entering extended passive mode (|||65535|).", 65535},
           {"(|||1|)", 1},
           {"Entering Extended Passive Mode (|||0|)", 0},
           {"Entering Extended Passive Mode (|||70000|)", 0},
           {"Entering Extended Passive Mode (||6446|)", 0},
           {"Entering Extended Passive Mode (|||64x6|)", 0},
           {"Entering Extended Passive Mode", 0},
       }) {
    Result<std::uint16_t> port = ParseEpsvPort(c.text);
    if (c.port == 0) {
      EXPECT_FALSE(port) << c.text;
    } else {
      ASSERT_TRUE(port) << c.text << ": " << port.error();
      EXPECT_EQ(*port, c.port) << c.text;
    }
  }
}

TEST(ParsePasvEndpointTest, Table) {
  struct Case {
    std::string text;
    std::string host;  // empty: invalid
    int port;
  };
  // 200*256+10 gives 51210, and 4*256+1 gives 1025. The "=10,..." row has no parentheses. The
  // refused rows have five or seven numbers, 256, port 0, letters, or a missing ")".
  for (const Case& c : std::vector<Case>{
           {"Entering Passive Mode (192,168,1,100,200,10).", "192.168.1.100", 200 * 256 + 10},
           {"Entering Passive Mode (127,0,0,1,4,1)", "127.0.0.1", 1025},
           {"Entering Passive Mode 10,0,0,2,195,80", "10.0.0.2", 195 * 256 + 80},
           {"=10,0,0,2,0,21", "10.0.0.2", 21},
           {"Entering Passive Mode (192,168,1,100,200).", "", 0},
           {"Entering Passive Mode (192,168,1,100,200,10,7).", "", 0},
           {"Entering Passive Mode (256,168,1,100,200,10).", "", 0},
           {"Entering Passive Mode (192,168,1,100,0,0).", "", 0},
           {"Entering Passive Mode (a,b,c,d,e,f).", "", 0},
           {"Entering Passive Mode (192,168,1,100,200,10", "", 0},
           {"Entering Passive Mode", "", 0},
       }) {
    Result<Endpoint> endpoint = ParsePasvEndpoint(c.text);
    if (c.host.empty()) {
      EXPECT_FALSE(endpoint) << c.text;
    } else {
      ASSERT_TRUE(endpoint) << c.text << ": " << endpoint.error();
      EXPECT_EQ(endpoint->host, c.host) << c.text;
      EXPECT_EQ(endpoint->port, c.port) << c.text;
    }
  }
}

TEST(ParseAnnouncedSizeTest, Table) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> size;
  };
  // "(odd)" has no digits and is passed over. The "(1 bytes)" row shows that the last group wins.
  // "(-12" fails because a digit must follow "(" directly. 18446744073709551615 is exactly 2^64-1,
  // the largest size that fits.
  for (const Case& c : std::vector<Case>{
           {"Opening BINARY mode data connection for /SD/a.prg (174848 bytes).", 174848},
           {"Opening BINARY mode data connection for a.prg (0 bytes).", 0},
           {"Opening data connection for f (12 BYTES)", 12},
           {"Opening for (odd) name (1 bytes) (77 bytes).", 77},
           {"Here comes the data.", std::nullopt},
           {"Opening BINARY mode data connection for /SD/a.prg.", std::nullopt},
           {"Opening for x ( bytes).", std::nullopt},
           {"Opening for x (12 bytes", std::nullopt},
           {"Opening for x (-12 bytes).", std::nullopt},
           {"Opening for x (99999999999999999999999 bytes).", std::nullopt},
           {"Opening for x (18446744073709551615 bytes).", 18446744073709551615ull},
       }) {
    EXPECT_EQ(ParseAnnouncedSize(c.text), c.size) << c.text;
  }
}

TEST(ParseSizeReplyTest, Table) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> size;
  };
  // 18446744073709551616 is 2^64, one past the largest value.
  for (const Case& c : std::vector<Case>{
           {"174848", 174848},
           {"0", 0},
           {"12  ", 12},
           {"18446744073709551615", 18446744073709551615ull},
           {"18446744073709551616", std::nullopt},
           {"", std::nullopt},
           {"-1", std::nullopt},
           {"+1", std::nullopt},
           {" 12", std::nullopt},
           {"12 bytes", std::nullopt},
           {"File size is 12", std::nullopt},
       }) {
    EXPECT_EQ(ParseSizeReply(c.text), c.size) << c.text;
  }
}

TEST(GatherErrorsTest, OneAndSeveral) {
  // One error gets the singular wording. Every message is indented with "\t* ", and the whole text
  // ends with a blank line.
  EXPECT_EQ(GatherErrors({"451 Failure writing to local file."}),
            "1 error occurred:\n\t* 451 Failure writing to local file.\n\n");
  EXPECT_EQ(
      GatherErrors({"Broken pipe", "426 Connection closed; transfer aborted."}),
      "2 errors occurred:\n\t* Broken pipe\n\t* 426 Connection closed; transfer aborted.\n\n");
}

}  // namespace
}  // namespace kelvo::ftp
