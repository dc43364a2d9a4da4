#include "shell/gtk/editing_keys.hpp"

#include "shell/editing_keys.hpp"

namespace vintrel_lib::shell::gtk {

namespace {

KeyChord chord_of(const GdkEventKey* event) {
  const guint held = event->state & gtk_accelerator_get_default_mod_mask();
  return KeyChord{
      .key = gdk_keyval_to_unicode(gdk_keyval_to_lower(event->keyval)),
      .control = (held & GDK_CONTROL_MASK) != 0,
      .shift = (held & GDK_SHIFT_MASK) != 0,
      .alt = (held & GDK_MOD1_MASK) != 0,
      .super = (held & (GDK_SUPER_MASK | GDK_META_MASK)) != 0,
  };
}

// Runs after the view's own handler, which answers a key press the first time it comes by
// sending it to the page and stops it there; the view sends it on again only when the page
// left it unhandled, and then this handler sees it.
gboolean on_unhandled_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const char* command = nullptr;
  switch (editing_history_step(chord_of(event))) {
    case EditingHistoryStep::undo:
      command = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case EditingHistoryStep::redo:
      command = WEBKIT_EDITING_COMMAND_REDO;
      break;
    case EditingHistoryStep::none:
      return FALSE;
  }
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), command);
  return TRUE;
}

}  // namespace

void forward_editing_history_keys(WebKitWebView* view) {
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_unhandled_key), nullptr);
}

}  // namespace vintrel_lib::shell::gtk
