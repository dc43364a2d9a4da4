#pragma once

#include <filesystem>
#include <string>

#include "shell/module.hpp"

// The autostart module, "plugin:autostart|COMMAND": starting the program when the user logs in,
// through an XDG autostart entry. No arguments.
//   enable      -> null (writes the entry)
//   disable     -> null (removes it; nothing to do when there is none)
//   is_enabled  -> bool
namespace vintrel_lib::shell::modules {

// The Exec value of a desktop entry that runs this executable, quoted and escaped as entries
// require.
std::string desktop_exec_value(const std::string& executable);

class AutostartModule : public Module {
 public:
  // The entry g_get_user_config_dir() + "/autostart/com.vintrel.desktop" for this executable.
  AutostartModule();
  AutostartModule(std::filesystem::path entry, std::string executable);

  const std::string& name() const override;
  bool handle(AppHandle& app, const std::string& command, Invocation& call) override;

 private:
  Result<Json> enable() const;
  Result<Json> disable() const;

  std::filesystem::path entry_;
  std::string executable_;
};

}  // namespace vintrel_lib::shell::modules
