#include "sentry/envelope.hpp"

#include "build_config.hpp"

namespace vintrel_lib::sentry {

std::string make_envelope(const Event& event, const Dsn& dsn, std::string_view sent_at) {
  auto id = event.find("event_id");
  base::Json header = {{"event_id", id != event.end() && id->is_string() ? *id : base::Json("")},
                       {"dsn", dsn.text},
                       {"sent_at", sent_at},
                       {"sdk", {{"name", kSdkName}, {"version", config::kVersionText}}}};
  std::string payload = base::to_json_text(event);
  base::Json item = {
      {"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return base::to_json_text(header) + "\n" + base::to_json_text(item) + "\n" + payload + "\n";
}

}  // namespace vintrel_lib::sentry
