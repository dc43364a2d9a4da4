#pragma once

#include <functional>
#include <map>
#include <string>

#include "shell/module.hpp"

namespace vintrel_lib::shell {

// A module whose commands are a table of synchronous handlers, each answering from its
// arguments. Handlers run on the main thread.
class CommandTableModule : public Module {
 public:
  using Handler = std::function<Result<Json>(AppHandle&, Invocation&)>;

  CommandTableModule(std::string name, std::map<std::string, Handler, std::less<>> commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}

  const std::string& name() const override { return name_; }

  bool handle(AppHandle& app, const std::string& command, Invocation& call) override {
    auto it = commands_.find(command);
    if (it == commands_.end()) return false;
    call.resolve(it->second(app, call));
    return true;
  }

 private:
  std::string name_;
  std::map<std::string, Handler, std::less<>> commands_;
};

// Reads a required argument of one JSON type, or gives the bridge's invalid-arguments text.
template <class T>
Result<T> required_arg(const Invocation& call, const char* key) {
  const std::string command = call.name;
  if (!call.args.is_object() || !call.args.contains(key)) {
    return fail(invalid_args(key, command, "command " + command + " missing required key " + key));
  }
  try {
    return call.args.at(key).get<T>();
  } catch (const Json::exception& e) {
    return fail(invalid_args(key, command, e.what()));
  }
}

}  // namespace vintrel_lib::shell
