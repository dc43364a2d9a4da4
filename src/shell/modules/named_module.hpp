#pragma once

#include <memory>
#include <string>

#include "shell/module.hpp"

namespace vintrel_lib::shell {

// A module that takes part in start-up but answers no command of its own here (the operating-
// system module, whose one value the page gets at load, and modules whose commands the interface
// never calls). Every admitted call is answered as not supported on this platform.
class NamedModule : public Module {
 public:
  explicit NamedModule(std::string name) : name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  bool handle(AppHandle&, const std::string&, Invocation&) override { return false; }

 private:
  std::string name_;
};

inline std::unique_ptr<Module> make_named_module(std::string name) {
  return std::make_unique<NamedModule>(std::move(name));
}

}  // namespace vintrel_lib::shell
