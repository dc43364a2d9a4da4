#include "shell/gtk/page_message.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vintrel_lib::shell::gtk {
namespace {

using OwnedValue = std::unique_ptr<JSCValue, decltype(&g_object_unref)>;

OwnedValue property(JSCValue* object, const char* name) {
  return {jsc_value_object_get_property(object, name), g_object_unref};
}

std::string text_of(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data == nullptr ? "" : data, size);
  g_bytes_unref(bytes);
  return text;
}

// The engine's UTF-8 conversion stops at a lone surrogate, which UTF-8 cannot carry, and so would
// cut the text short there. The text is made well formed first: each lone surrogate becomes U+FFFD,
// as the page's own TextEncoder does. Texts without one come back as they are.
class WellFormedTexts {
 public:
  explicit WellFormedTexts(JSCContext* context)
      : make_well_formed_(jsc_context_evaluate(context, "(text) => text.toWellFormed()", -1),
                          g_object_unref) {}

  std::string read(JSCValue* text) const {
    if (!jsc_value_is_function(make_well_formed_.get())) return text_of(text);
    OwnedValue formed(
        jsc_value_function_call(make_well_formed_.get(), JSC_TYPE_VALUE, text, G_TYPE_NONE),
        g_object_unref);
    return text_of(jsc_value_is_string(formed.get()) ? formed.get() : text);
  }

 private:
  OwnedValue make_well_formed_;
};

bool is_base64(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  return text.size() % 4 == 0 && text.find_first_not_of(kAlphabet) >= text.size() - padding;
}

// A byte argument as the bridge script sends it, base64 text; anything else stays the value it
// is, for the command to refuse.
Json bytes_of(const std::string& text) {
  if (!is_base64(text)) return Json(text);
  gsize length = 0;
  guchar* data = g_base64_decode(text.c_str(), &length);
  Json bytes = Json::binary(std::vector<std::uint8_t>(data, data + length));
  g_free(data);
  return bytes;
}

// What JSON.stringify leaves out of a record (undefined, functions) gives nothing.
std::optional<Json> json_of(JSCValue* value) {
  char* text = jsc_value_to_json(value, 0);
  if (text == nullptr) return std::nullopt;
  Json parsed = Json::parse(text, nullptr, false);
  g_free(text);
  return parsed;
}

std::optional<Json> argument_of(JSCValue* value, const WellFormedTexts& texts) {
  if (jsc_value_is_string(value)) return Json(texts.read(value));
  return json_of(value);
}

bool is_record(JSCValue* value) {
  return jsc_value_is_object(value) && !jsc_value_is_array(value) &&
         !jsc_value_is_typed_array(value) && !jsc_value_is_array_buffer(value) &&
         !jsc_value_is_function(value);
}

using Reader = std::function<std::optional<Json>(JSCValue*)>;

// Each property of a record, read by `read`; what gives nothing is left out.
void read_properties(JSCValue* record, const Reader& read, Json& into) {
  gchar** names = jsc_value_object_enumerate_properties(record);
  for (gchar** name = names; name != nullptr && *name != nullptr; ++name) {
    OwnedValue value = property(record, *name);
    if (auto read_value = read(value.get())) into[*name] = std::move(*read_value);
  }
  g_strfreev(names);
}

Json arguments_of(JSCValue* args, JSCValue* bytes) {
  Json record = Json::object();
  if (is_record(args)) {
    const WellFormedTexts texts(jsc_value_get_context(args));
    read_properties(
        args, [&](JSCValue* value) { return argument_of(value, texts); }, record);
  } else if (!jsc_value_is_undefined(args)) {
    record = json_of(args).value_or(Json::object());
  }
  if (record.is_object() && is_record(bytes)) {
    read_properties(
        bytes,
        [](JSCValue* value) {
          return jsc_value_is_string(value) ? std::optional(bytes_of(text_of(value)))
                                            : std::nullopt;
        },
        record);
  }
  return record;
}

}  // namespace

std::optional<PageMessage> read_page_message(JSCValue* message, const std::string& token) {
  if (!is_record(message)) return std::nullopt;
  OwnedValue sent_token = property(message, "token");
  OwnedValue name = property(message, "name");
  if (!jsc_value_is_string(sent_token.get()) || !jsc_value_is_string(name.get()) ||
      text_of(sent_token.get()) != token) {
    return std::nullopt;
  }
  return PageMessage{text_of(name.get()), arguments_of(property(message, "args").get(),
                                                       property(message, "bytes").get())};
}

}  // namespace vintrel_lib::shell::gtk
