/*
 * Reads and writes text on the desktop clipboard for page commands. A write is answered at once,
 * while a read is answered later from GTK's callback, so the resolver has to outlive the call.
 */
#include "shell/gtk/modules/clipboard_module.hpp"

#include <gtk/gtk.h>

#include "shell/modules/command_table_module.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

class ClipboardModule : public Module {
 public:
  const std::string& name() const override { return name_; }

  // Returns false for an unknown command with `call` untouched; otherwise the call is answered
  // here or in the read callback.
  bool handle(AppHandle&, const std::string& command, Invocation& call) override {
    if (command == "write_text") {
      auto text = required_arg<std::string>(call, "text");
      if (!text) {
        call.resolve(fail(text.error()));
        return true;
      }
      // The length is given in bytes, so the text needs no terminator scan.
      gtk_clipboard_set_text(clipboard(), text.value().c_str(),
                             static_cast<gint>(text.value().size()));
      // A null list marks every offered format as storable, which the store on exit depends on.
      gtk_clipboard_set_can_store(clipboard(), nullptr, 0);
      call.resolve(Json(nullptr));
      return true;
    }
    if (command == "read_text") {
      // The callback owns this heap copy and frees it after answering, whether or not text was
      // found.
      auto* resolve = new std::function<void(Result<Json>)>(std::move(call.resolve));
      gtk_clipboard_request_text(
          clipboard(),
          [](GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<std::function<void(Result<Json>)>> answer(
                static_cast<std::function<void(Result<Json>)>*>(data));
            if (text == nullptr) {
              (*answer)(fail("The clipboard contains no text"));
            } else {
              (*answer)(Json(std::string(text)));
            }
          },
          resolve);
      return true;
    }
    return false;
  }

  void on_exit(AppHandle&) override { gtk_clipboard_store(clipboard()); }

 private:
  std::string name_ = "clipboard-manager";
};

}  // namespace

std::unique_ptr<Module> make_clipboard_module() { return std::make_unique<ClipboardModule>(); }

}  // namespace vintrel_lib::shell::gtk
