/*
 * Answers questions about the application's identity from four strings fixed when the module is
 * constructed. A command selects one of them, which is resolved at once as a JSON string, so no
 * call changes state or stays pending.
 */
#include "shell/modules/app/app_module.hpp"

#include "build_config.hpp"

namespace vintrel_lib::shell::modules {

AppInfo built_app_info() {
  // The shell is part of this program and carries its version.
  return AppInfo{"Vintrel", config::kVersionText, "com.vintrel", config::kVersionText};
}

AppModule::AppModule() : AppModule(built_app_info()) {}

AppModule::AppModule(AppInfo info) : info_(std::move(info)) {}

const std::string& AppModule::name() const {
  static const std::string kName = "app";
  return kName;
}

bool AppModule::handle(AppHandle&, const std::string& command, Invocation& call) {
  const std::string* answer = command == "name"            ? &info_.name
                              : command == "version"       ? &info_.version
                              : command == "identifier"    ? &info_.identifier
                              : command == "shell_version" ? &info_.shell_version
                                                           : nullptr;
  // An unknown command leaves before resolve, so the call is still unanswered when the caller sees
  // false.
  if (answer == nullptr) return false;
  call.resolve(Json(*answer));
  return true;
}

}  // namespace vintrel_lib::shell::modules
