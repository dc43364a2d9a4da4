#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace vintrel_lib::shell::gtk {

// What the user chose about changes that could not be saved before the window closes.
enum class UnsavedChoice { retry, discard, keep };

// The window's own question about unsaved changes, for when the page has stopped answering and
// cannot ask itself: the same choices as the page's dialog. Gone when the object is.
class UnsavedQuestion {
 public:
  UnsavedQuestion(GtkWindow* parent, std::function<void(UnsavedChoice)> answered);
  UnsavedQuestion(const UnsavedQuestion&) = delete;
  UnsavedQuestion& operator=(const UnsavedQuestion&) = delete;
  ~UnsavedQuestion();

 private:
  static void on_response(GtkDialog*, gint response, gpointer self);

  GtkWidget* dialog_ = nullptr;
  std::function<void(UnsavedChoice)> answered_;
};

}  // namespace vintrel_lib::shell::gtk
