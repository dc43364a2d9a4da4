/*
 * Passes the URLs of an opened event to the file handler and ignores other kinds.
 */
#include "app/run_events.hpp"

#include "file_handler/file_handler.hpp"

namespace vintrel_lib::app {

void handle_run_event(shell::AppHandle& app, RunEvent event) {
  if (event.kind == RunEvent::Kind::kOpened) {
    file_handler::handle_opened_urls(app, std::move(event.urls));
  }
}

}  // namespace vintrel_lib::app
