// The baseline of the start-up benchmark: a bare WebKitGTK window loading a one-line page whose
// script asks for the window to be shown, as Vintrel's page does. Prints "shown" once visible.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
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
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<script>window.webkit.messageHandlers.ready.postMessage(1)</script>",
                            "about:blank");
  gtk_main();
  return 0;
}
