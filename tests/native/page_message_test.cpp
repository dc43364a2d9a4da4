// The bridge's reading of a posted message, against values made by a real JavaScript engine.
#include "shell/gtk/page_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vintrel_lib::base::Json;
using vintrel_lib::shell::gtk::PageMessage;
using vintrel_lib::shell::gtk::read_page_message;

// The scripts below spell this token out, so a change here must be made in them too.
constexpr const char* kToken = "t0k3n";

class PageMessageTest : public ::testing::Test {
 protected:
  ~PageMessageTest() override { g_object_unref(context_); }

  // The message as the page would post it: the value of `script`.
  std::optional<PageMessage> read(const std::string& script) {
    // The length -1 means the script ends at its NUL. The returned value is a new reference,
    // released only after the message has been read from it.
    JSCValue* value = jsc_context_evaluate(context_, script.c_str(), -1);
    auto message = read_page_message(value, kToken);
    g_object_unref(value);
    return message;
  }

  Json args_of(const std::string& args) {
    // The outer parentheses make the braces an object expression instead of a block.
    auto message = read(R"(({token: "t0k3n", name: "atomic_write", args: )" + args + "})");
    // ASSERT cannot be used in a function that returns a value, so a failed read is recorded and a
    // null Json returned.
    EXPECT_TRUE(message.has_value());
    return message ? message->args : Json();
  }

 private:
  JSCContext* context_ = jsc_context_new();
};

TEST_F(PageMessageTest, OnlyAMessageWithTheTokenAndATextNameIsRead) {
  // The last script matters most: JavaScript turns ["t0k3n"] into the text "t0k3n", so the token's
  // type has to be checked before its value.
  for (const char* script : {
           "42",
           "[]",
           R"(({name: "print"}))",
           R"(({token: "other", name: "print"}))",
           R"(({token: "t0k3n", name: 5}))",
           R"(({token: ["t0k3n"], name: "print"}))",
       }) {
    EXPECT_FALSE(read(script).has_value()) << script;
  }
  auto message = read(R"(({token: "t0k3n", name: "get_startup_file"}))");
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->name, "get_startup_file");
  // Missing args are read as an empty object, not as null.
  EXPECT_EQ(message->args, Json::object());
}

TEST_F(PageMessageTest, ArgumentsKeepTheirJsonMeaningAndOrder) {
  const Json read = args_of(
      R"({filePath: "/docs/a.vrl", target: null, n: 3, half: 0.5, on: true, list: [0, 255],
          options: {title: "Open", filters: [{name: "Vintrel", extensions: ["vrl"]}]},
          when: new Date(0), skipped: undefined, call() {}})");
  // Comparing the dumped text checks the key order too. The date becomes its ISO text, and the
  // undefined member and the function are left out.
  EXPECT_EQ(read.dump(), R"({"filePath":"/docs/a.vrl","target":null,"n":3,"half":0.5,"on":true,)"
                         R"("list":[0,255],"options":{"title":"Open","filters":[{"name":)"
                         R"("Vintrel","extensions":["vrl"]}]},"when":"1970-01-01T00:00:00.000Z"})");
  EXPECT_TRUE(read["n"].is_number_integer());
}

TEST_F(PageMessageTest, TextsArriveAsTheirUtf8Bytes) {
  struct Case {
    const char* what;
    const char* script;
    std::string bytes;
  };
  // The raw strings leave the escapes for the JavaScript engine to decode. A lone surrogate
  // arrives as U+FFFD, the bytes EF BF BD, but text that merely looks like an escape must stay
  // untouched. Some expected literals are split because C++ would read the "b" after \xA8 as
  // another hex digit.
  const std::vector<Case> cases = {
      {"controls other than NUL", R"("\u0001\u0009\u000a\u000d\u001b\u001f\u007f")",
       "\x01\t\n\r\x1b\x1f\x7f"},
      {"line and paragraph separators", R"("a\u2028b\u2029c")",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c"},
      {"astral characters", R"("\u{1F600}\u{10FFFF}")", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"texts that read like escapes", R"("\\u00zz \\ud800 \\\" \\x41 \\")",
       R"(\u00zz \ud800 \" \x41 \)"},
      {"a document's escaped lone surrogate", R"(JSON.stringify(["\ud800"]))", R"(["\ud800"])"},
      {"lone surrogates, which UTF-8 cannot carry", R"("a\ud800b\udfffc")",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c"},
      {"non-ASCII letters", R"("été")", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& [what, script, bytes] : cases) {
    const Json args = args_of(std::string("{content: ") + script + "}");
    // Comparing with a Json value also checks that the content is a string.
    EXPECT_EQ(args["content"], Json(bytes)) << what;
  }
}

}  // namespace
