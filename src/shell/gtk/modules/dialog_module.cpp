/*
 * Shows native file choosers and message boxes and answers the page when the user responds. Each
 * command builds its dialog, hands the resolver to a heap object owned by the response handler,
 * shows the dialog and returns to the main loop. The handler takes that object back, closes the
 * dialog and then resolves the call. File choices also pass through the recording callback before
 * the page learns of them.
 */
#include "shell/gtk/modules/dialog_module.hpp"

#include <gtk/gtk.h>

#include <filesystem>

#include "shell/modules/command_table_module.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

using Resolve = std::function<void(Result<Json>)>;

// Everything the response handler needs once the invocation is gone; the handler deletes it after
// the one response.
struct ChooserRequest {
  Resolve resolve;
  bool multiple = false;
  bool save = false;
  std::string default_extension;
  std::function<void(const std::string&)> record_picked;
};

Json options_of(const Invocation& call) {
  if (call.args.is_object() && call.args.contains("options") && call.args["options"].is_object()) {
    return call.args["options"];
  }
  return Json::object();
}

// A missing key and a value that is not a string both give the fallback, so a null title counts as
// no title.
std::string text_or(const Json& object, const char* key, const std::string& fallback) {
  return object.contains(key) && object[key].is_string() ? object[key].get<std::string>()
                                                         : fallback;
}

// The wildcard "*" is skipped because it cannot serve as a suffix: filters with extensions ["*"]
// and then ["md"] give "md". Empty when nothing usable is found.
std::string first_extension(const Json& options) {
  if (!options.contains("filters") || !options["filters"].is_array()) return {};
  for (const auto& filter : options["filters"]) {
    if (!filter.contains("extensions") || !filter["extensions"].is_array()) continue;
    for (const auto& extension : filter["extensions"]) {
      if (extension.is_string() && extension.get<std::string>() != "*") {
        return extension.get<std::string>();
      }
    }
  }
  return {};
}

void add_filters(GtkFileChooser* chooser, const Json& options) {
  if (!options.contains("filters") || !options["filters"].is_array()) return;
  for (const auto& filter : options["filters"]) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, text_or(filter, "name", "").c_str());
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const auto& extension : filter["extensions"]) {
        if (!extension.is_string()) continue;
        // "md" adds "*.md" and "*.MD"; "*" becomes "*.*", which has no other upper-case form and
        // is added once.
        const std::string pattern = "*." + extension.get<std::string>();
        gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
        // File names are matched without regard to case, as the document test does.
        std::string upper = pattern;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which the bytes of non-ASCII text can be.
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper != pattern) gtk_file_filter_add_pattern(gtk_filter, upper.c_str());
      }
    }
    // The chooser takes over the filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// Any response other than accept, closing the dialog included, leaves the answer null.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserRequest> request(static_cast<ChooserRequest*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    Json paths = Json::array();
    for (GSList* item = files; item != nullptr; item = item->next) {
      std::string path = static_cast<char*>(item->data);
      // The extension is added before the path is recorded, so the recorded path and the one the
      // page receives are the same.
      if (request->save) path = with_default_extension(path, request->default_extension);
      request->record_picked(path);
      paths.push_back(path);
    }
    // The list and its strings belong to us; each path was copied into a std::string above.
    g_slist_free_full(files, g_free);
    if (request->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  gtk_native_dialog_destroy(dialog);
  // Destroying a native dialog only hides and detaches it; the reference from its creation still
  // has to be dropped.
  g_object_unref(dialog);
  request->resolve(std::move(answer));
}

// Picks the last visible window in GTK's toplevel list, or null when none is visible, which leaves
// the dialog without a parent.
GtkWindow* parent_of(AppHandle& app) {
  (void)app;
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* parent = nullptr;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) parent = GTK_WINDOW(item->data);
  }
  // Frees the list alone, as the windows in it are not ours.
  g_list_free(toplevels);
  return parent;
}

class DialogModule : public Module {
 public:
  explicit DialogModule(std::function<void(const std::string&)> record_picked)
      : record_picked_(std::move(record_picked)) {}

  const std::string& name() const override { return name_; }

  bool handle(AppHandle& app, const std::string& command, Invocation& call) override {
    if (command == "open" || command == "save") {
      choose(app, command == "save", call);
      return true;
    }
    if (command == "ask" || command == "confirm" || command == "message") {
      ask(app, command, call);
      return true;
    }
    return false;
  }

 private:
  void choose(AppHandle& app, bool save, Invocation& call) {
    const Json options = options_of(call);
    const bool directory = options.value("directory", false);
    auto request = std::make_unique<ChooserRequest>();
    request->resolve = std::move(call.resolve);
    // Saving yields a single path, so `multiple` is ignored there, as `directory` is when the
    // action is chosen below.
    request->multiple = !save && options.value("multiple", false);
    request->save = save;
    request->default_extension = first_extension(options);
    request->record_picked = record_picked_;
    const GtkFileChooserAction action =
        save ? GTK_FILE_CHOOSER_ACTION_SAVE
             : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    const std::string title = text_or(options, "title", save ? "Save" : "Open");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent_of(app), action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request->multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, options);
    const std::string default_path = text_or(options, "defaultPath", "");
    // A folder is opened as it is. For "/docs/a.md" the chooser starts in "/docs", and only a save
    // also fills in the name "a.md"; a bare "a.md" sets no folder.
    if (!default_path.empty()) {
      std::filesystem::path path(default_path);
      if (std::filesystem::is_directory(path)) {
        gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
      } else {
        if (path.has_parent_path()) {
          gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
        }
        if (save) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
      }
    }
    // Ownership passes to the response handler here, so `request` must not be used afterwards.
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), request.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  void ask(AppHandle& app, const std::string& command, Invocation& call) {
    const Json& args = call.args;
    const std::string message = text_or(args, "message", "");
    const std::string kind = text_or(args, "kind", "info");
    // An explicit error or warning kind wins over the command; otherwise "message" shows the
    // information type and the two questions show the question type.
    const GtkMessageType type = kind == "error"        ? GTK_MESSAGE_ERROR
                                : kind == "warning"    ? GTK_MESSAGE_WARNING
                                : command == "message" ? GTK_MESSAGE_INFO
                                                       : GTK_MESSAGE_QUESTION;
    // The message is passed as an argument to "%s", so a percent sign in it is not read as a
    // format directive.
    GtkWidget* dialog = gtk_message_dialog_new(parent_of(app), GTK_DIALOG_MODAL, type,
                                               GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text_or(args, "title", "Vintrel").c_str());
    const bool answers = command != "message";
    if (answers) {
      gtk_dialog_add_button(
          GTK_DIALOG(dialog),
          text_or(args, "cancelLabel", command == "ask" ? "_No" : "_Cancel").c_str(),
          GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(GTK_DIALOG(dialog),
                          text_or(args, "okLabel", command == "ask" ? "_Yes" : "_OK").c_str(),
                          GTK_RESPONSE_OK);
    auto* resolve = new Resolve(std::move(call.resolve));
    // The handler is a plain function pointer and cannot capture, so this flag travels on the
    // dialog itself.
    g_object_set_data(G_OBJECT(dialog), "answers", GINT_TO_POINTER(answers));
    g_signal_connect(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
          std::unique_ptr<Resolve> answer(static_cast<Resolve*>(data));
          // The flag has to be read before the dialog that carries it is destroyed.
          const bool answers = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "answers"));
          // Closing the window sends a response other than OK, so a question then answers false.
          gtk_widget_destroy(GTK_WIDGET(d));
          (*answer)(answers ? Json(response == GTK_RESPONSE_OK) : Json(nullptr));
        }),
        resolve);
    gtk_widget_show(dialog);
  }

  std::string name_ = "dialog";
  std::function<void(const std::string&)> record_picked_;
};

}  // namespace

// Only the last path component is examined, so a dot in a folder name does not count. With "md",
// "report" becomes "report.md" and ".notes" becomes ".notes.md", while "report.txt" and "v1.2"
// stay unchanged.
std::string with_default_extension(const std::string& path, const std::string& extension) {
  if (extension.empty()) return path;
  const std::string name = std::filesystem::path(path).filename().string();
  const auto dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) return path;
  return path + "." + extension;
}

// The callback must not be empty, because it is called for each picked path without a check.
std::unique_ptr<Module> make_dialog_module(std::function<void(const std::string&)> record_picked) {
  return std::make_unique<DialogModule>(std::move(record_picked));
}

}  // namespace vintrel_lib::shell::gtk
