// The intake of calls requested on the bridge path: the token, the body read into arguments, and
// the answer built from the command's result.
#include "shell/bridge_request.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vintrel_lib::shell::bridge_answer;
using vintrel_lib::shell::fail;
using vintrel_lib::shell::Json;
using vintrel_lib::shell::read_bridge_call;
using vintrel_lib::shell::token_matches;

TEST(BridgeRequestTest, OnlyTheWholeTokenMatches) {
  const std::string token = "0123456789abcdef";
  EXPECT_TRUE(token_matches(token, token));
  // The near misses are the same as for the pipe, because both roads check with the same
  // token_matches.
  for (const std::string sent :
       {"", "0123456789abcde", "0123456789abcdef0", "0123456789abcdeF", "x123456789abcdef"}) {
    EXPECT_FALSE(token_matches(sent, token)) << sent;
  }
}

// No payload kind is passed on this road, so the newline decides. With one, everything after it
// becomes binary data, even if that is nothing; without one, the body is the whole record and data
// keeps the JSON form it was sent in.
TEST(BridgeRequestTest, TheJobFollowsTheFirstLineRaw) {
  struct Case {
    const char* what;
    std::string body;
    // An empty job must give an empty binary value and not a missing key, so the command still
    // receives its data argument.
    Json args;
  };
  using Bytes = std::vector<std::uint8_t>;
  // A job holds newline bytes, and the line's own JSON may hold escaped newlines.
  const std::vector<Case> cases = {
      {"a job",
       "{\"printer\":\"Desk\\n2\"}\n\x1b@\n\n",
       {{"printer", "Desk\n2"}, {"data", Json::binary(Bytes{0x1b, '@', '\n', '\n'})}}},
      {"an empty job",
       "{\"printer\":\"Desk\"}\n",
       {{"printer", "Desk"}, {"data", Json::binary(Bytes{})}}},
      {"a job as a list of numbers",
       "{\"printer\":\"Desk\",\"data\":[27,64]}",
       {{"printer", "Desk"}, {"data", {27, 64}}}},
      {"a job as a text, for the command to refuse",
       "{\"printer\":\"Desk\",\"data\":\"AQID\"}",
       {{"printer", "Desk"}, {"data", "AQID"}}},
  };
  for (const auto& [what, body, args] : cases) {
    // The name is fixed, as every row is a print call.
    auto call = read_bridge_call("print", body);
    // This ends the test at the first refused body, because the lines below read value(), which a
    // failed result does not have.
    ASSERT_TRUE(call) << what << ": " << call.error();
    EXPECT_EQ(call.value().name, "print") << what;
    EXPECT_EQ(call.value().args, args) << what;
  }
}

TEST(BridgeRequestTest, AJobArrivesAsItsBytes) {
  std::string body = "{\"printer\":\"Desk\"}\n";
  std::vector<std::uint8_t> every;
  for (int value = 0; value < 256; ++value) every.push_back(static_cast<std::uint8_t>(value));
  // The first newline of the body ends the record; the one among the appended bytes, at value 10,
  // belongs to the job and must not split it again.
  body.append(every.begin(), every.end());
  auto call = read_bridge_call("print", body);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call.value().args, Json({{"printer", "Desk"}, {"data", Json::binary(every)}}));
}

// The road is narrower than the pipe: atomic_write is refused here by name, although its body has
// the right form, while the pipe accepts that command.
TEST(BridgeRequestTest, WhatIsNotACallOfThisRoadIsRefused) {
  struct Case {
    const char* command;
    const char* body;
    const char* error;
  };
  // For print, an empty body, a list and a record cut off before its value all give the same
  // error, so the first line must parse and must also be an object.
  const std::vector<Case> cases = {
      {"get_startup_file", "{}", "Command get_startup_file is not answered as a request"},
      {"atomic_write", "{\"filePath\":\"/d/a.vrl\"}\n[]",
       "Command atomic_write is not answered as a request"},
      {"print", "", "the arguments of print are not a JSON record"},
      {"print", "[\"Desk\"]\n\x1b@", "the arguments of print are not a JSON record"},
      {"print", "{\"printer\":\n", "the arguments of print are not a JSON record"},
  };
  for (const auto& [command, body, error] : cases) {
    auto call = read_bridge_call(command, body);
    ASSERT_FALSE(call) << command << " " << body;
    EXPECT_EQ(call.error(), error);
  }
}

TEST(BridgeRequestTest, AnswersCarryValuesAsJsonAndFailuresAsTheirText) {
  struct Case {
    const char* what;
    vintrel_lib::shell::Result<Json> answer;
    // The status separates the two outcomes: 200 with a JSON body for any value, null included,
    // and 500 with the bare error text.
    int status;
    const char* content_type;
    std::string body;
  };
  // A text is quoted here, unlike in the pipe's answer. The two bytes of the accented letter stay
  // as they are, while the newline becomes a backslash and an n, so the page can parse every
  // successful body as JSON.
  const std::vector<Case> cases = {
      {"a text", Json("\xC3\xA9\n"), 200, "application/json", "\"\xC3\xA9\\n\""},
      {"no value", Json(nullptr), 200, "application/json", "null"},
      {"a list", Json({"Desk", "Hall"}), 200, "application/json", R"(["Desk","Hall"])"},
      {"a failure", fail("No such file or directory (os error 2)"), 500,
       "text/plain; charset=utf-8", "No such file or directory (os error 2)"},
  };
  for (const auto& [what, answer, status, content_type, body] : cases) {
    const auto built = bridge_answer(answer);
    EXPECT_EQ(built.status, status) << what;
    EXPECT_EQ(built.content_type, content_type) << what;
    EXPECT_EQ(built.body, body) << what;
  }
}

}  // namespace
