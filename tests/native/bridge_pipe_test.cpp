// The intake of calls that come through the page bridge extension: the token, the call's bytes
// read into arguments, and the answer built from the command's result.
#include "shell/bridge_pipe.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vintrel_lib::base::fail;
using vintrel_lib::base::Json;
using vintrel_lib::shell::pipe_answer;
using vintrel_lib::shell::pipe_command;
using vintrel_lib::shell::read_pipe_call;
using vintrel_lib::shell::token_matches;
using Bytes = std::vector<std::uint8_t>;

// The expected token counts as a match against itself, so the refusals below cannot come from a
// function that refuses everything.
TEST(BridgePipeTest, OnlyTheWholeTokenMatches) {
  const std::string token = "0123456789abcdef";
  EXPECT_TRUE(token_matches(token, token));
  // The refused texts lie close to the token: nothing at all, its first 15 characters, the token
  // with one more character, its last letter as a capital, and its first character changed. A
  // comparison that stops at the shorter length or folds case would let some of them through.
  for (const std::string sent :
       {"", "0123456789abcde", "0123456789abcdef0", "0123456789abcdeF", "x123456789abcdef"}) {
    EXPECT_FALSE(token_matches(sent, token)) << sent;
  }
}

TEST(BridgePipeTest, DocumentsAndJobsTakeThePipeAndNothingElseDoes) {
  // Each name is paired with the argument key that its payload is stored under. The empty key of
  // plugin:fs|read_text_file marks a command that takes no payload.
  for (const auto& [name, key] :
       std::vector<std::pair<std::string, std::string>>{{"atomic_write", "content"},
                                                        {"plugin:fs|write_text_file", "data"},
                                                        {"plugin:fs|read_text_file", ""},
                                                        {"print", "data"}}) {
    const auto* entry = pipe_command(name);
    // This must be an ASSERT, since the next line reads through the pointer.
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->key, key) << name;
  }
  // The lookup goes by the whole name: plugin:fs|exists shares its prefix with two accepted names
  // and still finds nothing.
  for (const char* name : {"get_all_printers", "get_startup_file", "plugin:fs|exists", ""}) {
    EXPECT_EQ(pipe_command(name), nullptr) << name;
  }
}

TEST(BridgePipeTest, ThePayloadFollowsTheFirstLineRaw) {
  struct Case {
    const char* what;
    const char* command;
    // With "bytes", what follows the first newline becomes a binary value, with "text" a string;
    // with "none" the whole body is the JSON record.
    const char* payload;
    std::string body;
    // Equality covers the kind of value too, as a JSON binary, a list of numbers and a string
    // never compare equal. In the first case the \\n inside the JSON is a backslash and an n, so
    // the line ends at the real newline after the brace, and the four bytes 1b 40 0a 0a remain as
    // data.
    Json args;
  };
  // A payload holds newline bytes, and the line's own JSON may hold escaped newlines.
  const std::vector<Case> cases = {
      {"a job",
       "print",
       "bytes",
       "{\"printer\":\"Desk\\n2\"}\n\x1b@\n\n",
       {{"printer", "Desk\n2"}, {"data", Json::binary(Bytes{0x1b, '@', '\n', '\n'})}}},
      {"an empty job",
       "print",
       "bytes",
       "{\"printer\":\"Desk\"}\n",
       {{"printer", "Desk"}, {"data", Json::binary(Bytes{})}}},
      {"a job as a list of numbers",
       "print",
       "none",
       "{\"printer\":\"Desk\",\"data\":[27,64]}",
       {{"printer", "Desk"}, {"data", {27, 64}}}},
      {"a job as a text, for the command to refuse",
       "print",
       "text",
       "{\"printer\":\"Desk\"}\nAQID",
       {{"printer", "Desk"}, {"data", "AQID"}}},
      {"a document",
       "atomic_write",
       "text",
       "{\"filePath\":\"/d/a.vrl\"}\n[{\"text\":\"caf\xC3\xA9\\n\xF0\x9F\x98\x80\"}]\n",
       {{"filePath", "/d/a.vrl"},
        {"content", "[{\"text\":\"caf\xC3\xA9\\n\xF0\x9F\x98\x80\"}]\n"}}},
      {"an empty text",
       "plugin:fs|write_text_file",
       "text",
       "{\"path\":\"/d/a.txt\"}\n",
       {{"path", "/d/a.txt"}, {"data", ""}}},
      {"a read, which carries nothing",
       "plugin:fs|read_text_file",
       "none",
       "{\"path\":\"/d/a.vrl\"}",
       {{"path", "/d/a.vrl"}}},
  };
  for (const auto& [what, command, payload, body, args] : cases) {
    auto call = read_pipe_call(command, payload, body);
    ASSERT_TRUE(call) << what << ": " << call.error();
    EXPECT_EQ(call.value().name, command) << what;
    EXPECT_EQ(call.value().args, args) << what;
  }
}

TEST(BridgePipeTest, AJobArrivesAsItsBytes) {
  std::string body = "{\"printer\":\"Desk\"}\n";
  Bytes every;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end. The job thus holds a zero byte, a second newline and bytes that are not UTF-8, none of
  // which may cut or change it.
  for (int value = 0; value < 256; ++value) every.push_back(static_cast<std::uint8_t>(value));
  body.append(every.begin(), every.end());
  auto call = read_pipe_call("print", "bytes", body);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call.value().args, Json({{"printer", "Desk"}, {"data", Json::binary(every)}}));
}

TEST(BridgePipeTest, WhatIsNotACallOfThisRoadIsRefused) {
  struct Case {
    const char* command;
    const char* payload;
    std::string body;
    const char* error;
  };
  // The exact error shows which check refused the call. The last row fails on its text alone: C3
  // opens a two-byte UTF-8 sequence and 28 cannot continue it.
  const std::vector<Case> cases = {
      {"get_startup_file", "none", "{}",
       "Command get_startup_file is not answered as an extension call"},
      {"plugin:fs|read_text_file", "text", "{\"path\":\"/d/a.vrl\"}\nx",
       "the call of plugin:fs|read_text_file carries what it does not take"},
      {"print", "numbers", "{\"printer\":\"Desk\"}\n1",
       "the call of print carries what it does not take"},
      {"print", "bytes", "", "the arguments of print are not a JSON record"},
      {"print", "bytes", "[\"Desk\"]\n\x1b@", "the arguments of print are not a JSON record"},
      {"print", "none", "{\"printer\":\n", "the arguments of print are not a JSON record"},
      {"atomic_write", "text", "{\"filePath\":\"/d/a.vrl\"}\n[\"\xC3\x28\"]",
       "the text of atomic_write is not UTF-8"},
  };
  for (const auto& [command, payload, body, error] : cases) {
    auto call = read_pipe_call(command, payload, body);
    ASSERT_FALSE(call) << command << " " << body;
    EXPECT_EQ(call.error(), error);
  }
}

TEST(BridgePipeTest, AnswersCarryTextsAsThemselvesValuesAsJsonAndFailuresAsTheirText) {
  struct Case {
    const char* what;
    vintrel_lib::base::Result<Json> answer;
    const char* kind;
    std::string message;
    std::string text;
  };
  // A text travels in text, while a value's JSON or an error travels in message. For an empty text
  // both are empty, so kind alone tells it from the others. The byte E9 is not UTF-8 by itself, so
  // that answer goes as JSON with U+FFFD (EF BF BD) in its place.
  const std::vector<Case> cases = {
      {"a text", Json("[\"caf\xC3\xA9\"]\n"), "text", "", "[\"caf\xC3\xA9\"]\n"},
      {"an empty text", Json(""), "text", "", ""},
      {"a text that is not UTF-8", Json("caf\xE9"), "value", "\"caf\xEF\xBF\xBD\"", ""},
      {"no value", Json(nullptr), "value", "null", ""},
      {"a list", Json({"Desk", "Hall"}), "value", R"(["Desk","Hall"])", ""},
      {"a failure", fail("No such file or directory (os error 2)"), "error",
       "No such file or directory (os error 2)", ""},
  };
  for (const auto& [what, answer, kind, message, text] : cases) {
    const auto built = pipe_answer(answer);
    EXPECT_EQ(built.kind, kind) << what;
    EXPECT_EQ(built.message, message) << what;
    EXPECT_EQ(built.text, text) << what;
  }
}

}  // namespace
