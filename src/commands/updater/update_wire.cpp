/*
 * Turns the updater's answer and its download events into the JSON sent over the wire; events go
 * through a visitor with one overload per variant alternative.
 */
#include "commands/updater/update_wire.hpp"

namespace vintrel_lib::commands::updater {
namespace {

// Gives an explicit null for an absent value, so the key stays in the object instead of vanishing.
base::Json optional_json(const auto& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}

struct EventJson {
  base::Json operator()(const DownloadStarted& started) const {
    return {{"event", "Started"},
            {"data", {{"content_length", optional_json(started.content_length)}}}};
  }
  base::Json operator()(const DownloadProgress& progress) const {
    return {{"event", "Progress"}, {"data", {{"chunk_length", progress.chunk_length}}}};
  }
  base::Json operator()(const DownloadFinished&) const { return {{"event", "Finished"}}; }
};

}  // namespace

base::Json to_json(const UpdateInfo& info) {
  base::Json json = base::Json::object();
  json["version"] = info.version;
  json["date"] = optional_json(info.date);
  json["body"] = optional_json(info.body);
  json["available"] = info.available;
  return json;
}

// std::visit needs an EventJson overload for each alternative, so a new event type without one
// does not compile.
base::Json to_json(const UpdateDownloadEvent& event) { return std::visit(EventJson{}, event); }

}  // namespace vintrel_lib::commands::updater
