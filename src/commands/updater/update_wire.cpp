#include "commands/updater/update_wire.hpp"

namespace vintrel_lib::commands::updater {
namespace {

shell::Json optional_json(const auto& value) {
  return value ? shell::Json(*value) : shell::Json(nullptr);
}

struct EventJson {
  shell::Json operator()(const DownloadStarted& started) const {
    return {{"event", "Started"},
            {"data", {{"content_length", optional_json(started.content_length)}}}};
  }
  shell::Json operator()(const DownloadProgress& progress) const {
    return {{"event", "Progress"}, {"data", {{"chunk_length", progress.chunk_length}}}};
  }
  shell::Json operator()(const DownloadFinished&) const { return {{"event", "Finished"}}; }
};

}  // namespace

shell::Json to_json(const UpdateInfo& info) {
  shell::Json json = shell::Json::object();
  json["version"] = info.version;
  json["date"] = optional_json(info.date);
  json["body"] = optional_json(info.body);
  json["available"] = info.available;
  return json;
}

shell::Json to_json(const UpdateDownloadEvent& event) { return std::visit(EventJson{}, event); }

}  // namespace vintrel_lib::commands::updater
