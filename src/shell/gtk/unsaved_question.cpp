/*
 * Puts a modal warning dialog over the parent window and reports the user's choice through a
 * callback. The constructor shows the dialog and returns at once; the answer comes later from the
 * GTK main loop, through on_response. The object owns the dialog, so destroying the object takes
 * the dialog away without an answer being given.
 */
#include "shell/gtk/unsaved_question.hpp"

#include <utility>

namespace vintrel_lib::shell::gtk {
namespace {

// Response ids of the three choices; closing the dialog otherwise keeps the window.
constexpr gint kRetry = 1;
constexpr gint kDiscard = 2;
constexpr gint kKeep = 3;

}  // namespace

UnsavedQuestion::UnsavedQuestion(GtkWindow* parent, std::function<void(UnsavedChoice)> answered)
    : answered_(std::move(answered)) {
  dialog_ = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "The document could not be saved");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog_),
      "The window has stopped answering while it was saving. Your latest changes may not be in "
      "the file yet.");
  gtk_window_set_title(GTK_WINDOW(dialog_), "Vintrel: unsaved changes");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog_), "_Close without saving", kDiscard,
                         "_Keep the window open", kKeep, "_Try again", kRetry, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), kRetry);
  g_signal_connect(dialog_, "response", G_CALLBACK(&UnsavedQuestion::on_response), this);
  gtk_widget_show_all(dialog_);
}

UnsavedQuestion::~UnsavedQuestion() {
  // Disconnected first, so that no late response can reach an object that is going away.
  g_signal_handlers_disconnect_by_data(dialog_, this);
  gtk_widget_destroy(dialog_);
}

void UnsavedQuestion::on_response(GtkDialog*, gint response, gpointer self) {
  auto* question = static_cast<UnsavedQuestion*>(self);
  // Closing the dialog from its title bar gives GTK_RESPONSE_DELETE_EVENT, a negative id that
  // matches neither test and so falls through to keep.
  const UnsavedChoice choice = response == kRetry     ? UnsavedChoice::retry
                               : response == kDiscard ? UnsavedChoice::discard
                                                      : UnsavedChoice::keep;
  // The answer may end the question; nothing of it is touched after.
  auto answered = question->answered_;
  answered(choice);
}

}  // namespace vintrel_lib::shell::gtk
