// The baseline of the start-up benchmarks: a bare WebKitGTK window, hidden until its page's script
// asks for it to be shown, as Vintrel's page does. Prints "shown" once visible.
//
// Without arguments it loads a one-line page. Given a folder, it serves the folder's files through
// a URL scheme of its own, as Vintrel serves its page, and loads the folder's index.html (a static
// copy of what Vintrel draws, whose last script asks for the window).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kScheme = "bench";

GtkWidget* window = nullptr;

gboolean on_ready(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                  gpointer) {
  gtk_widget_show(window);
  gtk_window_present(GTK_WINDOW(window));
  JSCValue* value = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  std::printf("shown\n");
  std::fflush(stdout);
  return TRUE;
}

const char* mime_type(const std::string& path) {
  for (const auto& [ending, type] : {std::pair{".html", "text/html"},
                                     {".css", "text/css"},
                                     {".js", "text/javascript"},
                                     {".woff2", "font/woff2"},
                                     {".ttf", "font/ttf"},
                                     {".svg", "image/svg+xml"}}) {
    if (path.ends_with(ending)) return type;
  }
  return "application/octet-stream";
}

void serve_file(WebKitURISchemeRequest* request, gpointer folder) {
  const std::string path =
      static_cast<const char*>(folder) + std::string(webkit_uri_scheme_request_get_path(request));
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, length, g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime_type(path));
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* folder = argc > 1 ? argv[1] : nullptr;
  if (folder != nullptr) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kScheme, serve_file, const_cast<char*>(folder),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "ready", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::ready", G_CALLBACK(on_ready),
                   nullptr);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (folder != nullptr) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<script>window.webkit.messageHandlers.ready.postMessage(1)</script>",
                              "about:blank");
  }
  gtk_main();
  return 0;
}
