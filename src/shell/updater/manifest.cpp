/*
 * Turns the JSON text of a release manifest into a Manifest for one target. parse_manifest stops
 * at the first required member that is missing or the first value it cannot accept, so a result
 * means that all it read was valid. Version, notes and date come from the top level; url and
 * signature come from the target's entry, or from the top level when there is no platforms member.
 */
#include "shell/updater/manifest.hpp"

#include "base/json.hpp"

namespace vintrel_lib::shell::updater {
namespace {

// A member that must be a text when present; null counts as absent.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string())
    return fail(std::string("the release manifest's ") + key + " is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

// An empty text passes as present. The where argument only completes the error message.
Result<std::string> required_text(const Json& object, const char* key, const std::string& where) {
  auto value = optional_text(object, key);
  if (!value) return fail(value.error());
  if (!value.value()) return fail("the release manifest has no " + std::string(key) + where);
  return std::move(*value.value());
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text, const std::string& target) {
  // The last argument turns exceptions off; a syntax error gives a discarded value instead.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return fail("the release manifest is not valid JSON");
  if (!json.is_object()) return fail("the release manifest is not a JSON object");

  Manifest manifest;
  auto version_text = required_text(json, "version", "");
  if (!version_text) return fail(version_text.error());
  auto version = base::parse_version(version_text.value());
  if (!version) return fail("the release manifest's version is not valid: " + version.error());
  manifest.version = std::move(version.value());

  auto notes = optional_text(json, "notes");
  if (!notes) return fail(notes.error());
  manifest.notes = std::move(notes.value());

  auto date_text = optional_text(json, "pub_date");
  if (!date_text) return fail(date_text.error());
  if (date_text.value()) {
    auto date = parse_rfc3339(*date_text.value());
    if (!date) return fail("the release manifest's pub_date is not valid: " + date.error());
    manifest.pub_date = date.value();
  }

  // Points into json, which is not changed afterwards, so the pointer stays valid.
  const Json* entry = &json;
  std::string where;
  if (const auto platforms = json.find("platforms"); platforms != json.end()) {
    // A platforms member that is null fails here; it does not count as absent, unlike a null notes
    // or pub_date.
    if (!platforms->is_object()) return fail("the release manifest's platforms is not an object");
    const auto found = platforms->find(target);
    if (found == platforms->end()) {
      return fail("the release manifest has no entry for the target '" + target + "'");
    }
    if (!found->is_object()) {
      return fail("the release manifest's entry for '" + target + "' is not an object");
    }
    entry = &*found;
    where = " for the target '" + target + "'";
  }
  auto url = required_text(*entry, "url", where);
  if (!url) return fail(url.error());
  auto signature = required_text(*entry, "signature", where);
  if (!signature) return fail(signature.error());
  manifest.url = std::move(url.value());
  manifest.signature = std::move(signature.value());
  return manifest;
}

bool is_newer(const base::Version& release, const base::Version& running) {
  // Strictly greater, so a release of equal precedence is not offered as newer.
  return base::compare_precedence(release, running) > 0;
}

}  // namespace vintrel_lib::shell::updater
