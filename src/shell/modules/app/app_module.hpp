#pragma once

#include <string>

#include "shell/module.hpp"

// The application-information module, "plugin:app|COMMAND". No arguments; each answers a string:
//   name           "Vintrel"
//   version        "0.1.39" (the package version, without a leading "v")
//   identifier     "com.vintrel"
//   shell_version  the version of the application shell, built with the application
namespace vintrel_lib::shell::modules {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  std::string shell_version;
};

// The values fixed by the build.
AppInfo built_app_info();

class AppModule : public Module {
 public:
  AppModule();
  explicit AppModule(AppInfo info);

  const std::string& name() const override;
  bool handle(AppHandle& app, const std::string& command, Invocation& call) override;

 private:
  AppInfo info_;
};

}  // namespace vintrel_lib::shell::modules
