// What every route shares, over real HTTP: unknown routes and wrong verbs, the network
// password, bodies of POST routes, strict parameters, status lines and headers.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/sim/rest_fixture_for_test.h"
#include "internal/sim/rest_routes.h"

namespace kelvo::sim::testing {
namespace {

using Errors = std::vector<std::string>;

class RestProtocolTest : public RestFixture {};

TEST_F(RestProtocolTest, EveryJSONReplyHasErrorsLastAndTheConnectionCloses) {
  HTTPReply reply = Send("GET", "/v1/version");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.reason, "OK");
  EXPECT_EQ(reply.headers["connection"], "close");
  EXPECT_EQ(reply.headers["content-type"], "application/json");
  EXPECT_EQ(reply.headers["content-length"], std::to_string(reply.body.size()));
  EXPECT_EQ(reply.JSON(), nlohmann::json::parse(R"({"version": "0.1", "errors": []})"));
  // The exact bytes: "{ " and a newline, two spaces of indent, " : " between key and value,
  // `errors` last as "[  ]", and no newline after the closing brace.
  EXPECT_EQ(reply.body, "{ \n  \"version\" : \"0.1\",\n  \"errors\" : [  ]\n}");
}

TEST_F(RestProtocolTest, UnknownRoutesAndWrongVerbsGetABare404) {
  // The list covers wrong verbs on real routes, case differences in the path ("/V1", "Reset"),
  // another API version, an unknown command and a misplaced "a:" in a file path.
  const std::pair<std::string, std::string> requests[] = {
      {"GET", "/v1/nothing"},
      {"GET", "/v1/machine:reset"},
      {"PUT", "/v1/version"},
      {"DELETE", "/v1/drives"},
      {"GET", "/"},
      {"GET", "/v2/version"},
      {"PUT", "/v1/drives/a:unknown"},
      {"POST", "/v1/machine:readmem?address=0"},
      {"GET", "/v1/files/USB0/a:b.prg:info"},
      {"GET", "/V1/version"},
      {"PUT", "/v1/machine:Reset"},
  };
  for (const auto& [method, target] : requests) {
    SCOPED_TRACE(method + " " + target);
    HTTPReply reply = Send(method, target);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.reason, "Not Found");
    // The bare 404 carries only the connection header: no content type and no length.
    EXPECT_EQ(reply.headers, (std::map<std::string, std::string>{{"connection", "close"}}));
    EXPECT_EQ(reply.body, "");
  }
}

TEST_F(RestProtocolTest, UndeclaredAndMissingParametersAreAllNamed) {
  struct Case {
    std::string target;
    Errors errors;
  };
  // Each undeclared parameter gets its own error, in query order, and a missing required one is
  // named after them. Names are case-sensitive, so "Address" is both undeclared and fails to
  // supply `address`. The version route calls its function "none".
  const Case cases[] = {
      {"/v1/machine:readmem?address=0400&count=2&len=1",
       {"Function readmem does not have parameter count",
        "Function readmem does not have parameter len"}},
      {"/v1/machine:readmem", {"Function readmem requires parameter address"}},
      {"/v1/version?x=1", {"Function none does not have parameter x"}},
      {"/v1/machine:readmem?Address=0400",
       {"Function readmem does not have parameter Address",
        "Function readmem requires parameter address"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    HTTPReply reply = Send("GET", c.target);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.reason, "Bad Request");
    EXPECT_EQ(reply.Errors(), c.errors);
  }
}

TEST_F(RestProtocolTest, PostWithoutFramingRunsOnAnEmptyAttachment) {
  // Neither a length nor chunks: whatever follows is not read, the call runs on nothing.
  EXPECT_EQ(Send("POST", "/v1/machine:writemem?address=0").Errors(),
            Errors{"Could not read data from attachment"});
  EXPECT_EQ(Post("/v1/machine:writemem?address=0", "").Errors(),
            Errors{"Could not read data from attachment"});
  // A declared length of zero on load_prg gives 412 instead. Its reason phrase is "Unknown"
  // because 412 is not among the statuses ReasonPhrase names.
  HTTPReply empty_length = RawExchange(
      port_, "POST /v1/runners:load_prg HTTP/1.1\r\nHost: d\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(empty_length.status, 412);
  EXPECT_EQ(empty_length.reason, "Unknown");
  EXPECT_EQ(empty_length.Errors(), Errors{"Expected Body, but got none."});
}

TEST_F(RestProtocolTest, NetworkPasswordGuardsEveryRouteButNotUnknownOnes) {
  Restart(DeviceOptions{"secret"});
  // Each listed route is called with a target built from its resource and command. It must give
  // 403 whatever its parameters, since the password is checked first.
  for (const RestRoute& route : RestRoutes()) {
    const std::string target =
        "/v1/" + std::string(route.resource) + "/a:" + std::string(route.command);
    SCOPED_TRACE(std::string(route.method) + " " + target);
    HTTPReply reply = Send(std::string(route.method), target);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.reason, "Forbidden");
    EXPECT_EQ(reply.Errors(), Errors{"Forbidden."});
  }
  EXPECT_EQ(Send("GET", "/v1/version", "X-Password: wrong\r\n").status, 403);
  // The header name is matched without regard to case, but the value is not: "SECRET" fails while
  // "x-password: secret" passes.
  EXPECT_EQ(Send("GET", "/v1/version", "X-Password: SECRET\r\n").status, 403);
  EXPECT_EQ(Send("GET", "/v1/version", "x-password: secret\r\n").status, 200);
  // A repeated header: the last one counts.
  EXPECT_EQ(Send("GET", "/v1/version", "X-Password: secret\r\nX-Password: no\r\n").status, 403);
  EXPECT_EQ(Send("GET", "/v1/version", "X-Password: no\r\nX-Password: secret\r\n").status, 200);
  // An unknown route still gives the bare 404 when a password is set.
  EXPECT_EQ(Send("GET", "/v1/nothing").status, 404);
  // The password is checked before anything else about the request.
  EXPECT_EQ(Send("GET", "/v1/machine:readmem?bogus=1").status, 403);
}

TEST_F(RestProtocolTest, WithoutPasswordTheHeaderIsIgnored) {
  EXPECT_EQ(Send("GET", "/v1/version", "X-Password: anything\r\n").status, 200);
}

TEST_F(RestProtocolTest, QueryValuesAreURLDecoded) {
  // The double slash after "files" is accepted. "%20" and "+" both decode to a space and "%2C" to
  // a comma, and the path comes back without its leading slash.
  HTTPReply reply = Send("PUT", "/v1/files//USB0/a%20b.d64:create_d64?diskname=MY+DISK%2C42");
  ASSERT_EQ(reply.status, 200) << reply;
  EXPECT_EQ(reply.JSON()["diskname"], "MY DISK,42");
  EXPECT_EQ(reply.JSON()["path"], "USB0/a b.d64");
  // 174848 bytes is the size of a 35-track D64 image: 683 sectors of 256 bytes.
  EXPECT_EQ(StoredFile("/USB0/a b.d64").size(), 174848u);
}

TEST_F(RestProtocolTest, ExpectContinueGetsNoInterimReply) {
  const std::string body = "\x01\x08\xA9\x05";
  HTTPReply reply = RawExchange(port_,
                                "POST /v1/runners:load_prg HTTP/1.1\r\nHost: d\r\n"
                                "Content-Length: 4\r\nExpect: 100-continue\r\n\r\n" +
                                    body);
  EXPECT_EQ(reply.status, 200);
  // No interim "100 Continue" status line may appear ahead of the reply.
  EXPECT_EQ(reply.body.find("HTTP/1.1"), std::string::npos) << reply.body;
}

TEST_F(RestProtocolTest, MultipartUploadsKeepTheirFileName) {
  const std::string image(174848, '\0');
  // The file name carries a drive colon and backslashes.
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; "
      "filename=\"C:\\x\\Game.D64\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" +
      image + "\r\n--XyZ--\r\n";
  HTTPReply reply = RawExchange(
      port_,
      "POST /v1/drives/a:mount HTTP/1.1\r\nHost: d\r\nContent-Type: multipart/form-data; "
      "boundary=XyZ\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body);
  ASSERT_EQ(reply.status, 200) << reply;
  std::lock_guard lock(device().mutex);
  // The upload is stored under /Temp/cache/upload/ with ':' and '\' each turned into '_', so
  // "C:\x\Game.D64" becomes "C__x_Game.D64". The image type is "d64" even though the name ends in
  // ".D64".
  EXPECT_EQ(device().drives.floppy(DriveName::kA).image_file, "/Temp/cache/upload/C__x_Game.D64");
  EXPECT_EQ(device().drives.floppy(DriveName::kA).image_type, "d64");
}

TEST_F(RestProtocolTest, MultipartBodyWithoutAPartIsRefused) {
  const std::string body = "no parts here";
  HTTPReply reply = RawExchange(
      port_,
      "POST /v1/runners:load_prg HTTP/1.1\r\nHost: d\r\nContent-Type: multipart/form-data; "
      "boundary=XyZ\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body);
  // A multipart body with no boundary line in it is refused with 400, not run on an empty
  // attachment.
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.Errors(), Errors{"Upload of file failed."});
}

TEST_F(RestProtocolTest, ARequestLineWithoutTargetGetsTheBare404) {
  // A request line with no target gets the same bare 404 as an unknown route.
  HTTPReply reply = RawExchange(port_, "GARBAGE\r\n\r\n");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "");
}

}  // namespace
}  // namespace kelvo::sim::testing
