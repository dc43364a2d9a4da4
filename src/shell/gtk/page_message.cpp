#include "shell/gtk/page_message.hpp"

#include <memory>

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

Json arguments_of(JSCValue* args) {
  if (!is_record(args)) {
    return jsc_value_is_undefined(args) ? Json::object() : json_of(args).value_or(Json::object());
  }
  Json record = Json::object();
  const WellFormedTexts texts(jsc_value_get_context(args));
  gchar** names = jsc_value_object_enumerate_properties(args);
  for (gchar** name = names; name != nullptr && *name != nullptr; ++name) {
    OwnedValue value = property(args, *name);
    if (auto read = argument_of(value.get(), texts)) record[*name] = std::move(*read);
  }
  g_strfreev(names);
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
  return PageMessage{text_of(name.get()), arguments_of(property(message, "args").get())};
}

}  // namespace vintrel_lib::shell::gtk
