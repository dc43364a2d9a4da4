/*
 * Connects the page's event commands to the subscription registry and to the application's emit.
 * Subscribing and unsubscribing hand the registry the calling window's label, the event name and a
 * numeric id, while sending goes straight to the application. Required arguments are read first,
 * so a missing or ill-typed one ends the command before anything has changed.
 */
#include "shell/modules/event_module.hpp"

#include "shell/modules/command_table_module.hpp"

namespace vintrel_lib::shell {
namespace {

// A call without a window gives the same empty label when it subscribes and when it unsubscribes.
std::string window_of(const Invocation& call) {
  return call.window != nullptr ? call.window->label() : std::string();
}

Result<Json> emit(AppHandle& app, Invocation& call) {
  auto event = required_arg<std::string>(call, "event");
  if (!event) return fail(event.error());
  // A missing payload is sent as null. The lookup needs an object, which required_arg has already
  // established.
  auto sent = app.emit(event.value(), call.args.value("payload", Json(nullptr)));
  if (!sent) return fail(sent.error());
  return Json(nullptr);
}

}  // namespace

std::unique_ptr<Module> make_event_module(EventRegistry& registry) {
  // The handlers keep this pointer, so the registry must outlive the module.
  auto* events = &registry;
  return std::make_unique<CommandTableModule>(
      "event",
      std::map<std::string, CommandTableModule::Handler, std::less<>>{
          {"listen",
           [events](AppHandle& app, Invocation& call) -> Result<Json> {
             auto event = required_arg<std::string>(call, "event");
             if (!event) return fail(event.error());
             auto handler = required_arg<std::int64_t>(call, "handler");
             if (!handler) return fail(handler.error());
             // The page adds its handler before it subscribes, so a kept event reaches it; a
             // failed delivery does not undo the subscription.
             if (auto kept = events->listen(window_of(call), event.value(), handler.value())) {
               [[maybe_unused]] auto sent = app.emit(event.value(), *kept);
             }
             // Answers with the id the page sent; none is made here.
             return Json(handler.value());
           }},
          {"unlisten",
           [events](AppHandle&, Invocation& call) -> Result<Json> {
             auto event = required_arg<std::string>(call, "event");
             if (!event) return fail(event.error());
             auto id = required_arg<std::int64_t>(call, "eventId");
             if (!id) return fail(id.error());
             events->unlisten(window_of(call), event.value(), id.value());
             return Json(nullptr);
           }},
          // One window only here, so every target of emit_to is that window.
          {"emit", emit},
          {"emit_to", emit},
      });
}

}  // namespace vintrel_lib::shell
