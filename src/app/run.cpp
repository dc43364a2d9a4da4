/*
 * Assembles the application: sets the shell's hooks, creates the application from them, adds
 * modules and shared state, builds the configuration context, plans the windows, then builds and
 * runs. Afterwards control comes back through the hooks: the access check and the dispatcher for
 * calls, setup once the loop is ready, and the handlers for second launches and opened documents.
 * Several callbacks hold a reference to the application or a pointer to one of its modules, so
 * these must live as long as the callbacks can run.
 */
#include "app/run.hpp"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_dispatcher.hpp"
#include "app/run_events.hpp"
#include "app/second_instance.hpp"
#include "app/setup.hpp"
#include "app/startup_thread.hpp"
#include "commands/file_operations/atomic_write.hpp"
#include "commands/updater/pending_update.hpp"
#include "config/application_context.hpp"
#include "sentry/sentry.hpp"
#include "shell/assets/asset_table.hpp"
#include "shell/gtk/application.hpp"
#include "shell/gtk/modules/clipboard_module.hpp"
#include "shell/gtk/modules/dialog_module.hpp"
#include "shell/gtk/modules/window_module.hpp"
#include "shell/logging.hpp"
#include "shell/modules/app/app_module.hpp"
#include "shell/modules/autostart/autostart_module.hpp"
#include "shell/modules/event_module.hpp"
#include "shell/modules/fs/fs_module.hpp"
#include "shell/modules/log_module.hpp"
#include "shell/modules/named_module.hpp"
#include "shell/modules/path/path_module.hpp"
#include "shell/modules/process/process_module.hpp"
#include "shell/modules/store/store_module.hpp"
#include "shell/permissions/access.hpp"
#include "shell/permissions/fs_scope.hpp"
#include "shell/single_instance/single_instance_module.hpp"
#include "types/app_state.hpp"

namespace vintrel_lib::app {
namespace {

constexpr const char* kAutomationFlag = "--automation";
// Name the log folder and files; the same values as the context's identity.
constexpr const char* kIdentifier = "com.vintrel";
constexpr const char* kProductName = "Vintrel";

std::vector<std::string> copy_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Matches a whole argument only, and skips index 0, the program.
bool has_flag(const std::vector<std::string>& args, const char* flag) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == flag) return true;
  }
  return false;
}

shell::gtk::WindowPlan window_plan(const config::ApplicationContext& context,
                                   const config::WindowSettings& settings) {
  shell::gtk::WindowPlan plan;
  plan.label = settings.label;
  plan.url = settings.url;
  plan.title = settings.title;
  plan.width = static_cast<int>(settings.width);
  plan.height = static_cast<int>(settings.height);
  plan.maximized = settings.maximized;
  plan.visible = settings.visible;
  // A pointer to the context's own pixels, so the context has to stay alive while the plan is in
  // use.
  plan.icon_rgba = context.default_window_icon.rgba.data();
  plan.icon_width = static_cast<int>(context.default_window_icon.width);
  plan.icon_height = static_cast<int>(context.default_window_icon.height);
  return plan;
}

// The configured development URL counts only in a build with VINTREL_DEV_SERVER; without the
// macro, or with no URL set, the pages come from the fixed custom scheme.
std::string page_origin(const config::ApplicationContext& context) {
#ifdef VINTREL_DEV_SERVER
  if (context.configuration.build.dev_url) {
    std::string url = *context.configuration.build.dev_url;
    // An origin carries no path, so one closing slash is dropped.
    if (url.ends_with('/')) url.pop_back();
    return url;
  }
#endif
  (void)context;
  return "vintrel://localhost";
}

// Reduces the permission check to what the hook needs: an empty success, or the error. The value
// of an admitted check is discarded.
base::Result<void> check_access(const std::string& key, const shell::CallOrigin& origin) {
  auto admitted = shell::permissions::check_command_access(key, origin.window_label,
                                                           origin.webview_label, origin.local);
  if (!admitted) return base::fail(admitted.error());
  return {};
}

}  // namespace

void run(int argc, char** argv) {
  // GTK strips the options it knows from argv, so the arguments are copied first.
  const std::vector<std::string> args = copy_arguments(argc, argv);

  shell::gtk::ShellOptions options;
  options.automation = has_flag(args, kAutomationFlag);
  options.access_check = check_access;
  options.dispatcher = command_dispatcher;
  // The hook keeps its own copy of the arguments, since it runs later, from the event loop.
  options.setup = [args](shell::AppHandle& app) { (void)setup_application(app, args); };
  // The counterpart of init_sentry, which setup calls.
  options.before_exit = [](shell::AppHandle&) { sentry::shutdown_sentry(); };
  options.native_progress = commands::file_operations::write_progress;
  options.opened_urls = [](shell::AppHandle& app, std::vector<std::string> urls) {
    handle_run_event(app, RunEvent{RunEvent::Kind::kOpened, std::move(urls)});
  };

  // The options are moved away here, so each hook has to be set above this line.
  auto app = std::make_unique<shell::gtk::Application>(std::move(options));
  shell::gtk::Application& application = *app;

  auto single_instance =
      std::make_unique<shell::single_instance::SingleInstanceModule>(args, on_second_instance);
  auto store = std::make_unique<shell::modules::StoreModule>();
  // Both handles are taken while the local pointers still own their modules; after the moves into
  // the application those pointers are null.
  auto* guard = single_instance.get();
  auto stores = store->registry();
  shell::modules::ProcessModule::Hooks process_hooks;
  // The order matters. If the guard were released first, another process could start and read the
  // stores before the latest values were written. If it were still held at the restart, the new
  // process would count as a second launch.
  process_hooks.before_restart = [guard, stores] {
    stores->flush();
    guard->release();
  };
  // Captures the application itself and not the owning pointer, which stays a local of this
  // function.
  process_hooks.exit_application = [&application](int code) { application.request_exit(code); };

  app->add_module(std::move(single_instance));
  app->add_module(std::make_unique<shell::modules::ProcessModule>(args, process_hooks));
  app->add_module(shell::make_named_module("updater"));
  // The last argument is asked again at each use, so it follows windows that begin or stop
  // listening for the log event.
  app->add_module(shell::make_log_module(
      shell::logging::default_log_folder(kIdentifier), kProductName,
      [&application] { return !application.events().windows_listening("log://log").empty(); }));
  app->add_module(std::make_unique<shell::modules::AutostartModule>());
  app->add_module(shell::make_named_module("os"));
  app->add_module(std::move(store));
  // A read of a document waits for its writes still under way, or it would show an older text.
  app->add_module(std::make_unique<shell::modules::FsModule>(
      [](const std::string& path, std::function<void()> read) {
        commands::file_operations::write_queue().after_writes(path, std::move(read));
      }));
  // Passes the paths that the dialog module reports to the permission layer, which keeps a record
  // of them.
  app->add_module(shell::gtk::make_dialog_module(
      [](const std::string& path) { shell::permissions::record_picked_path(path); }));
  app->add_module(shell::gtk::make_clipboard_module());

  app->add_core_module(std::make_unique<shell::modules::AppModule>());
  app->add_core_module(shell::make_event_module(application.events()));
  app->add_core_module(std::make_unique<shell::modules::PathModule>());
  app->add_core_module(shell::gtk::make_window_module(application));
  for (const char* name : {"menu", "tray", "image", "resources", "webview"}) {
    app->add_core_module(shell::make_named_module(name));
  }

  // Has to be in place before the page can call: get_startup_file looks this state up by its type
  // and answers with an error when it is absent.
  app->state().manage(std::make_shared<types::AppState>());
  app->state().manage(std::make_shared<commands::updater::PendingUpdate>());

  config::ApplicationContext context = create_context_on_large_stack();
  // Must be set before configure_windows, which is given the table through this pointer.
  context.assets = &shell::embedded_asset_table();
  std::vector<shell::gtk::WindowPlan> windows;
  for (const auto& settings : context.configuration.windows) {
    // Windows not marked for start-up get no plan, so the list may be empty.
    if (settings.create_at_startup) windows.push_back(window_plan(context, settings));
  }
  app->configure_windows(std::move(windows), page_origin(context), *context.assets);

  // Does not go on after a failure: fail_build ends the process, so run is reached only with a
  // built application.
  if (auto built = app->build(); !built) fail_build(built.error());
  app->run();
}

}  // namespace vintrel_lib::app
