// Saving the page's document before the window closes: the script the page is asked to run, and
// the readings of its progress meanwhile.
#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/webview_window.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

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

}  // namespace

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

}  // namespace vintrel_lib::shell::gtk
