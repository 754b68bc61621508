// Passwords in settings replies, wherever they stand: every item whose name says password is
// hidden in every output (text, JSON, the --verbose trace, diff, export), and the name of a
// category decides nothing either way.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/kelvo/harness_for_test.h"

namespace kelvo::app::testing {
namespace {

constexpr const char* kSecrets[] = {"wifisecret", "adminsecret", "n3w"};

class SettingsSecretsTest : public CommandTest {
 protected:
  SettingsSecretsTest() {
    device().On("GET", "/v1/configs",
                Reply::JSON(R"({"categories": ["Network Password Rules"], "errors": []})"));
    device().On("GET", "/v1/configs/Network%20Password%20Rules",
                Reply::JSON(R"({"Network Password Rules": {"WiFi Password": "wifisecret",
                    "Admin PASSWORD": "adminsecret", "Host": "visible"}, "errors": []})"));
    const char* detail = R"({"Network Password Rules": {
        "WiFi Password": {"current": "wifisecret", "default": "wifisecret"},
        "Admin PASSWORD": {"current": "adminsecret", "default": ""},
        "Host": {"current": "visible", "default": ""}}, "errors": []})";
    for (const char* route : {"/v1/configs/Network%20Password%20Rules/*",
                              "/v1/configs/Network%20Password%20Rules/Admin%20PASSWORD"}) {
      device().On("GET", route, Reply::JSON(detail));
    }
    WriteLocal("rules.toml",
               "[\"Network Password Rules\"]\n\"admin password\" = \"n3w\"\n\"Host\" = \"other\"\n");
  }
};

TEST_F(SettingsSecretsTest, EveryOutputHidesEveryPassword) {
  const std::vector<std::vector<std::string>> commands = {
      {"settings", "list", "Network Password Rules"},
      {"settings", "get", "Network Password Rules", "*"},
      {"settings", "export"},
      {"settings", "diff", "rules.toml"},
      {"settings", "import", "rules.toml", "--dry-run"},
  };
  for (const std::vector<std::string>& command : commands) {
    for (const std::string mode : {"", "--json", "--verbose"}) {
      std::vector<std::string> args = command;
      if (!mode.empty()) args.push_back(mode);
      Ran ran = Run(args);
      SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(args) << "\n" << ran);
      EXPECT_LE(ran.status, 1);
      for (const char* secret : kSecrets) {
        EXPECT_EQ(ran.out.find(secret), std::string::npos);
        EXPECT_EQ(ran.err.find(secret), std::string::npos);
      }
      // What is no secret still shows: the redaction goes by the item, not by the category.
      EXPECT_NE((ran.out + ran.err).find(command[1] == "list" || command[1] == "get" ||
                                                 command[1] == "export"
                                             ? "visible"
                                             : "other"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kelvo::app::testing
