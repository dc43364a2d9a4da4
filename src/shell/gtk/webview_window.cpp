#include "shell/gtk/webview_window.hpp"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string_view>

#include "shell/assets/asset_request.hpp"
#include "shell/assets/asset_table.hpp"
#include "shell/bridge_pipe.hpp"
#include "shell/gtk/editing_keys.hpp"
#include "shell/gtk/page_message.hpp"
#include "shell/init_script.hpp"
#include "shell/large_text.hpp"
#include "shell/logging.hpp"
#include "shell/own_page.hpp"
#include "shell/page_facts.hpp"
#include "shell/pipe_wire.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

constexpr const char* kScheme = "vintrel";
constexpr const char* kHandler = "vintrel";
constexpr const char* kPageBridge = "libvintrel-page-bridge.so";

std::string random_token() {
  unsigned char bytes[24];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// Finishes a scheme request with `bytes` as its body; `headers` replace WebKit's own.
void respond(WebKitURISchemeRequest* request, GBytes* bytes, int status, const char* content_type,
             SoupMessageHeaders* headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

template <class Buffer>
GBytes* bytes_taking(Buffer buffer) {
  auto* held = new Buffer(std::move(buffer));
  return g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer p) { delete static_cast<Buffer*>(p); }, held);
}

void answer_asset(WebKitURISchemeRequest* request, const Application& app) {
  auto answer = answer_asset_request(
      embedded_asset_table(), webkit_uri_scheme_request_get_uri(request), app.options().origin);
  // The header map replaces WebKit's own, so Content-Type is repeated in it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  respond(request, bytes_taking(std::move(answer.body)), answer.status, answer.mime_type.c_str(),
          headers);
}

void answer_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  answer_asset(request, *static_cast<const Application*>(data));
}

// The page bridge extension lives beside the executable, in the folder an installation carries.
std::filesystem::path page_bridge_folder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::current_path(error) : executable.parent_path()) /
         "web-extensions";
}

// Each web process loads the page bridge, told which origin is ours.
void load_page_bridge(WebKitWebContext* context, gpointer data) {
  const auto& app = *static_cast<const Application*>(data);
  const auto folder = page_bridge_folder();
  std::error_code error;
  if (!std::filesystem::is_regular_file(folder / kPageBridge, error)) {
    logging::get(logging::kApp)
        ->error(
            "❌ APP - The page bridge is missing from {}: documents and print jobs cannot "
            "reach the window",
            logging::log_text(folder.string()));
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_string(app.options().origin.c_str()));
}

WebKitWebContext* shared_context(Application& app) {
  static WebKitWebContext* context = [&] {
    WebKitWebContext* ctx = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(ctx, kScheme, answer_scheme_request, &app, nullptr);
    g_signal_connect(ctx, "initialize-web-extensions", G_CALLBACK(load_page_bridge), &app);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(ctx), kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(ctx), kScheme);
    if (app.options().automation) webkit_web_context_set_automation_allowed(ctx, TRUE);
    return ctx;
  }();
  return context;
}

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

// Tells the page that its window is about to close. The page hands what the close must wait for
// to `waitUntil`, and how far it has got to `watch`; the call answers, as a JSON list, with what
// each task it waits for settled with, once all have. `window.__vintrelClose` is how the host
// reads the progress meanwhile and tells the page that saving has stopped.
constexpr const char* kSaveBeforeClose = R"JS(
const looks = [];
const stalls = new Set();
const close = { looks, stall: () => stalls.forEach((listener) => listener()) };
window.__vintrelClose = close;
const waits = [];
window.dispatchEvent(new CustomEvent("vintrel:close-requested", {
  detail: {
    attended,
    waitUntil: (work) => void waits.push(work),
    watch: (look) => void looks.push(look),
    onStall: (listener) => {
      stalls.add(listener);
      return () => void stalls.delete(listener);
    },
  },
}));
const settled = await Promise.allSettled(waits);
if (window.__vintrelClose === close) delete window.__vintrelClose;
return JSON.stringify(settled.map((result) =>
  result.status === "fulfilled"
    ? (result.value ?? null)
    : { outcome: "unsaved", reason: String(result.reason) }));
)JS";

constexpr const char* kReadSaveProgress =
    "JSON.stringify(window.__vintrelClose ? window.__vintrelClose.looks.map((look) => look()) : "
    "null)";

constexpr const char* kTellSaveStalled = "window.__vintrelClose?.stall();";

using PageSaved = WebviewWindow::PageSaved;

// The value's text; "" when there is none.
std::string text_of(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return "";
  gchar* text = jsc_value_to_string(value);
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

void on_page_saved(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PageSaved> done(static_cast<PageSaved*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const std::string outcomes = text_of(value);
  if (value != nullptr) g_object_unref(value);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  const std::string failure = error != nullptr ? error->message : "";
  g_clear_error(&error);
  if (!cancelled) (*done)(failure, outcomes);
}

using ProgressRead = std::function<void(const std::string&)>;

void on_save_progress(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ProgressRead> done(static_cast<ProgressRead*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const std::string reading = text_of(value);
  if (value != nullptr) g_object_unref(value);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (!cancelled) (*done)(reading);
}

// What an automation session needs to find the window's view, whatever becomes of the window.
struct AutomationTarget {
  Application* app;
  std::string label;
};

WebKitWebView* view_for_session(WebKitAutomationSession*, gpointer data) {
  const auto* target = static_cast<AutomationTarget*>(data);
  auto* window = dynamic_cast<WebviewWindow*>(target->app->get_window(target->label));
  return window != nullptr ? window->view() : nullptr;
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

}  // namespace

WebviewWindow::WebviewWindow(Application& app, const WindowPlan& plan)
    : app_(app), label_(plan.label), token_(random_token()) {
  WebKitWebContext* context = shared_context(app);
  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandler,
                                                                         nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::vintrel",
                   G_CALLBACK(&WebviewWindow::on_message), this);
  const Json bridge = {{"commands", pipe_commands_json()}};
  const std::string script = init_script(to_json_text("linux"), to_json_text(token_),
                                         to_json_text(page_facts()), to_json_text(bridge));
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, user_script);
  webkit_user_script_unref(user_script);

  // Held until the window's own end, so that its signals can be let go of after a destroy.
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_,
                   "is-controlled-by-automation", app.options().automation, nullptr)));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
#ifdef VINTREL_DEV_SERVER
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  // The page draws text, check boxes and a few lines: compositing it through the GPU (or through
  // a software GL where there is none) costs the web process tens of megabytes and part of its
  // start, and nothing on it needs that.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebviewWindow::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebviewWindow::on_load_changed), this);
  g_signal_connect(view_, "close", G_CALLBACK(&WebviewWindow::on_view_close), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(&WebviewWindow::on_user_message),
                   this);
  forward_editing_history_keys(view_);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), plan.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), plan.width, plan.height);
  if (plan.icon_rgba != nullptr) {
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_data(plan.icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, plan.icon_width,
                                 plan.icon_height, plan.icon_width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
  }
  if (plan.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&WebviewWindow::on_destroy), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&WebviewWindow::on_delete), this);

  if (app.options().automation) {
    g_signal_connect(
        context, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
          auto* window = static_cast<WebviewWindow*>(self);
          g_signal_connect_data(
              session, "create-web-view", G_CALLBACK(view_for_session),
              new AutomationTarget{&window->app_, window->label_},
              [](gpointer data, GClosure*) { delete static_cast<AutomationTarget*>(data); },
              GConnectFlags{});
        }),
        this);
  }

  const std::string url = app.options().origin + "/" + plan.url;
  webkit_web_view_load_uri(view_, url.c_str());
  if (plan.visible) gtk_widget_show(window_);
}

WebviewWindow::~WebviewWindow() {
  g_signal_handlers_disconnect_by_data(webkit_web_context_get_default(), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (!destroyed_ && window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  g_object_unref(view_);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_unref(content_);
}

Result<void> WebviewWindow::show() {
  if (destroyed_) return fail("the window has been destroyed");
  gtk_widget_show(window_);
  return {};
}

Result<void> WebviewWindow::set_focus() {
  if (destroyed_) return fail("the window has been destroyed");
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  const bool minimized =
      gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED);
  // Presenting a minimized window would restore it, which focusing must not do.
  if (gtk_widget_get_visible(window_) && !minimized) {
    gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
  }
  return {};
}

void WebviewWindow::save_page(GCancellable* cancel, bool attended, PageSaved done) {
  if (destroyed_) return done("", "");
  const std::string body =
      std::string("const attended = ") + (attended ? "true" : "false") + ";\n" + kSaveBeforeClose;
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 cancel, on_page_saved,
                                                 new PageSaved(std::move(done)));
}

void WebviewWindow::read_save_progress(GCancellable* cancel,
                                       std::function<void(const std::string&)> done) {
  if (destroyed_) return;
  webkit_web_view_evaluate_javascript(view_, kReadSaveProgress, -1, nullptr, nullptr, cancel,
                                      on_save_progress, new ProgressRead(std::move(done)));
}

void WebviewWindow::tell_save_stalled() {
  if (destroyed_) return;
  webkit_web_view_evaluate_javascript(view_, kTellSaveStalled, -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void WebviewWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(window_);
}

void WebviewWindow::deliver_event(const std::string& event_json, const std::string& payload_json) {
  if (destroyed_) return;
  const std::string script = "window.vintrel.__emit(" + event_json + "," + payload_json + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

bool WebviewWindow::is_own_page(const char* uri) const {
  return is_own_page_uri(uri, app_.options().origin);
}

gboolean WebviewWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<WebviewWindow*>(self)->handle_message(value, reply);
  return TRUE;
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

// A call's shared memory, held until its answer is written.
class CallMemory {
 public:
  explicit CallMemory(int fd) : fd_(fd) {}
  CallMemory(const CallMemory&) = delete;
  CallMemory& operator=(const CallMemory&) = delete;
  ~CallMemory() {
    if (fd_ >= 0) close(fd_);
  }

  // Only a memory file of the extension's is read, and only such a file is written back into.
  bool is_shared_memory() const {
    struct stat facts {};
    return fd_ >= 0 && fcntl(fd_, F_GET_SEALS) >= 0 && fstat(fd_, &facts) == 0 &&
           S_ISREG(facts.st_mode);
  }

  // Worker thread: the call's first `size` bytes, as the extension wrote them. Read rather than
  // mapped, so that a file cut short meanwhile ends the read instead of the process.
  Result<std::string> read(std::uint64_t size) const {
    if (!is_shared_memory()) return fail("the call did not come in the extension's memory");
    std::string body;
    reserve_large_text(body, size);
    body.resize(size);
    for (std::size_t done = 0; done < size;) {
      const ssize_t got = pread(fd_, body.data() + done, size - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail(std::string("the call could not be read: ") + g_strerror(errno));
      if (got == 0) return fail("the call could not be read: it ends before its size");
      done += static_cast<std::size_t>(got);
    }
    return body;
  }

  // A text answer, written over the call from its start; the file grows where the text is longer.
  Result<void> write(const std::string& text) const {
    struct stat facts {};
    if (fstat(fd_, &facts) != 0 || (static_cast<std::size_t>(facts.st_size) < text.size() &&
                                    ftruncate(fd_, static_cast<off_t>(text.size())) != 0)) {
      return fail(std::string("the answer could not be handed to the page: ") + g_strerror(errno));
    }
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote =
          pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        return fail(std::string("the answer could not be handed to the page: ") +
                    g_strerror(wrote < 0 ? errno : ENOSPC));
      }
      done += static_cast<std::size_t>(wrote);
    }
    return {};
  }

 private:
  int fd_;
};

namespace {

// An answer as it leaves the window, a text already in the call's memory.
struct SentAnswer {
  std::string kind;
  std::string message;
  std::uint64_t size = 0;
};

// Any thread.
SentAnswer sent_answer(PipeAnswer answer, const CallMemory& memory) {
  if (answer.kind != pipe_wire::kTextAnswer) {
    return {std::string(answer.kind), std::move(answer.message)};
  }
  if (auto written = memory.write(answer.text); !written) {
    return {std::string(pipe_wire::kErrorAnswer), written.error()};
  }
  return {std::string(answer.kind), {}, answer.text.size()};
}

// Main thread.
void send_answer(WebKitUserMessage* call, const SentAnswer& answer) {
  GVariant* parameters = g_variant_new(pipe_wire::kAnswerParameters.data(), answer.kind.c_str(),
                                       answer.message.c_str(), static_cast<guint64>(answer.size));
  webkit_user_message_send_reply(call,
                                 webkit_user_message_new(pipe_wire::kMessage.data(), parameters));
  g_object_unref(call);
}

}  // namespace

gboolean WebviewWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), pipe_wire::kMessage.data()) != 0) {
    return FALSE;
  }
  static_cast<WebviewWindow*>(self)->handle_pipe_call(WEBKIT_USER_MESSAGE(g_object_ref(message)));
  return TRUE;
}

void WebviewWindow::handle_pipe_call(WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* descriptors = webkit_user_message_get_fd_list(message);
  const gchar* token = "";
  const gchar* command = "";
  const gchar* payload = "";
  guint64 size = 0;
  const bool well_formed =
      parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(pipe_wire::kCallParameters.data())) &&
      descriptors != nullptr && g_unix_fd_list_get_length(descriptors) == 1;
  if (well_formed) g_variant_get(parameters, "(&s&s&st)", &token, &command, &payload, &size);
  // Nothing of a call is read before its token and page are known to be ours.
  if (!well_formed || !token_matches(token, token_) ||
      !is_own_page(webkit_web_view_get_uri(view_))) {
    const auto refusal = pipe_refusal();
    return send_answer(message, {std::string(refusal.kind), refusal.message});
  }
  auto memory = std::make_shared<CallMemory>(g_unix_fd_list_get(descriptors, 0, nullptr));
  app_.spawn([app = &app_, alive = std::weak_ptr<int>(alive_), window = this, message, memory, size,
              command = std::string(command), payload = std::string(payload)] {
    auto body = memory->read(size);
    auto read = std::make_shared<Result<BridgeCall>>(
        body ? read_pipe_call(command, payload, std::move(body.value())) : fail(body.error()));
    app->run_on_main([alive, window, message, memory, read] {
      if (alive.expired() || !*read) {
        const auto failure = alive.expired() ? std::string("the window has closed") : read->error();
        return send_answer(message, {std::string(pipe_wire::kErrorAnswer), failure});
      }
      window->route_pipe_call(message, memory, std::move(read->value()));
    });
  });
}

void WebviewWindow::route_pipe_call(WebKitUserMessage* message,
                                    std::shared_ptr<const CallMemory> memory, BridgeCall read) {
  Invocation call;
  call.name = std::move(read.name);
  call.args = std::move(read.args);
  call.window = this;
  // The answer is made ready where the command answers; it is sent on the main thread, even once
  // the window has gone, so that the page's call always ends.
  call.resolve = [app = &app_, message, memory](Result<Json> answer) {
    auto sent = std::make_shared<SentAnswer>(sent_answer(pipe_answer(std::move(answer)), *memory));
    app->run_on_main([message, sent] { send_answer(message, *sent); });
  };
  CallOrigin origin{label_, label_, true};
  app_.router().route(std::move(call), origin);
}

gboolean WebviewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<WebviewWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (window->is_own_page(uri)) return FALSE;
  // The page never leaves our origin: a link or a dropped file would otherwise put a foreign
  // page in front of the bridge.
  if (uri != nullptr && g_str_has_prefix(uri, "file://") && window->app_.options().opened_urls) {
    window->app_.options().opened_urls(window->app_, {uri});
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebviewWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebviewWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->app_.events().forget_window(window->label_);
}

// The page's window.close(), or the automation session ending, closes like the window manager.
void WebviewWindow::on_view_close(WebKitWebView*, gpointer self) {
  static_cast<WebviewWindow*>(self)->app_.request_close(true);
}

gboolean WebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebviewWindow*>(self)->app_.request_close(true);
  return TRUE;
}

void WebviewWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebviewWindow*>(self);
  window->destroyed_ = true;
  window->app_.run_on_main([app = &window->app_, window] { app->window_closed(window); });
}

}  // namespace vintrel_lib::shell::gtk
