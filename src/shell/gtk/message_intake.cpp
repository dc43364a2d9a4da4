// The page's script-message calls: read, checked, routed, and answered once.
#include <memory>
#include <utility>

#include "shell/gtk/page_message.hpp"
#include "shell/gtk/webview_window.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

// Holds a reply until the command answers; the answer may come from any thread.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCValue* message)
      : reply(webkit_script_message_reply_ref(r)),
        context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

// The last holder of a reply may be a worker thread; WebKit's objects are let go on the main loop.
std::shared_ptr<PendingReply> hold_reply(WebKitScriptMessageReply* reply, JSCValue* message) {
  return std::shared_ptr<PendingReply>(new PendingReply(reply, message), [](PendingReply* held) {
    g_idle_add(
        [](gpointer data) {
          delete static_cast<PendingReply*>(data);
          return G_SOURCE_REMOVE;
        },
        held);
  });
}

// An answer that is one text (a document read from disk) goes to the page as a string value:
// writing it out as JSON only for the engine to parse it back costs more than reading the file.
// Text that is not valid UTF-8 takes the JSON way, which replaces what cannot be read.
JSCValue* text_answer(JSCContext* context, const Json& envelope) {
  const auto value = envelope.find("value");
  if (!envelope.value("ok", false) || value == envelope.end() || !value->is_string()) {
    return nullptr;
  }
  const auto& text = value->get_ref<const std::string&>();
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return nullptr;
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* string = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  JSCValue* ok = jsc_value_new_boolean(context, TRUE);
  JSCValue* answer = jsc_value_new_object(context, nullptr, nullptr);
  jsc_value_object_set_property(answer, "ok", ok);
  jsc_value_object_set_property(answer, "value", string);
  g_object_unref(ok);
  g_object_unref(string);
  return answer;
}

void send_reply(PendingReply& pending, const Json& envelope) {
  JSCValue* value = text_answer(pending.context, envelope);
  if (value == nullptr) {
    value = jsc_value_new_from_json(pending.context, to_json_text(envelope).c_str());
  }
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
}

// Built key by key: an initializer list would copy a large answer once more.
Json envelope_of(Result<Json> answer) {
  Json envelope = Json::object();
  envelope["ok"] = answer.ok();
  if (answer) {
    envelope["value"] = std::move(answer.value());
  } else {
    envelope["error"] = answer.error();
  }
  return envelope;
}

}  // namespace

gboolean WebviewWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<WebviewWindow*>(self)->handle_message(value, reply);
  return TRUE;
}

void WebviewWindow::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto pending = hold_reply(reply, value);

  auto message = read_page_message(value, token_);
  if (!message || !is_own_page(webkit_web_view_get_uri(view_))) {
    send_reply(*pending, Json{{"ok", false},
                              {"error", "calls are answered only for the application's own page"}});
    return;
  }
  if (pipe_command(message->name) != nullptr) {
    send_reply(*pending,
               Json{{"ok", false}, {"error", not_answered_as("a message", message->name)}});
    return;
  }

  Invocation call;
  call.name = std::move(message->name);
  call.args = std::move(message->args);
  call.window = this;
  // The command may answer after the window has gone: the answer then goes nowhere.
  call.resolve = [app = &app_, alive = std::weak_ptr<int>(alive_), pending](Result<Json> answer) {
    app->run_on_main([alive, pending, envelope = envelope_of(std::move(answer))] {
      if (!alive.expired()) send_reply(*pending, envelope);
    });
  };
  CallOrigin origin{label_, label_, true};
  app_.router().route(std::move(call), origin);
}

}  // namespace vintrel_lib::shell::gtk
