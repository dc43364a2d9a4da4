/*
 * Turns file paths and URLs handed over by the desktop into documents for the page. URLs pass
 * through convert_url, which refuses whatever does not name a local path, and the resulting paths
 * go to handle_file_associations. That function filters them by extension, keeps the first
 * document in the application state and then emits an event with it. Launch arguments take a
 * separate route that only computes a path and neither stores nor emits anything.
 */
#include "file_handler/file_handler.hpp"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/utf8.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"
#include "types/app_state.hpp"

namespace vintrel_lib::file_handler {
namespace {

namespace logging = shell::logging;

std::shared_ptr<spdlog::logger> log() { return logging::get(logging::kFileHandler); }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

bool path_exists(const std::string& path) {
  // The file system cannot name a path holding a NUL byte; c_str() would cut it short.
  if (path.find('\0') != std::string::npos) return false;
  // With an error_code, a failed lookup such as a denied folder reads as false instead of
  // throwing.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::optional<std::string> convert_url(std::string_view url) {
  // GLib reads the URL up to its first NUL byte, so one with a NUL would be read as a prefix.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  std::string text(url);
  // G_URI_FLAGS_ENCODED leaves the percent escapes in place. Decoding here would turn "%2F" into a
  // plain slash before the path is split, and the segment check below could no longer tell the two
  // apart.
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS),
                  nullptr),
      &g_uri_unref);
  if (!uri) return std::nullopt;

  const char* host = g_uri_get_host(uri.get());
  if (host && *host && !equals_ignoring_ascii_case(host, "localhost")) return std::nullopt;

  std::string_view path = g_uri_get_path(uri.get());
  if (path.empty()) {
    // Without an authority an empty path is not hierarchical ("urn:"); with one it is the root.
    if (!host) return std::nullopt;
    return std::string("/");
  }
  if (path.front() != '/') return std::nullopt;

  std::string result;
  path.remove_prefix(1);
  // Splits at literal slashes first and decodes each piece afterwards: "/a%20b/c" yields "a b" and
  // "c", joined again as "/a b/c". A trailing slash gives a last empty segment and so survives.
  while (true) {
    auto slash = path.find('/');
    auto segment = path.substr(0, slash);
    // Refuses "%00" and an encoded "/", which would change what the path names.
    std::unique_ptr<char, decltype(&g_free)> decoded(
        g_uri_unescape_segment(segment.data(), segment.data() + segment.size(), "/"), &g_free);
    if (!decoded) return std::nullopt;
    result += '/';
    result += decoded.get();
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return result;
}

}  // namespace

std::optional<std::string> path_extension(std::string_view path) {
  // Trailing separators and "." components do not count, as in a path's component list.
  while (true) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      // Only the dot goes here; the next pass strips the slash before it. "/d/b.vrl/./" shrinks to
      // "/d/b.vrl/.", then "/d/b.vrl/", then "/d/b.vrl", whose extension is "vrl".
      path.remove_suffix(1);
      continue;
    }
    break;
  }
  auto name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // A name ending in a dot has an empty extension, which differs from having none; "a.tar.gz"
  // gives "gz".
  return std::string(name.substr(dot + 1));
}

// Judges by extension alone, in any ASCII letter case, so "A.VRL" is kept. The file system is not
// consulted.
std::vector<std::string> keep_document_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> documents;
  for (const auto& path : paths) {
    auto extension = path_extension(path);
    bool is_document =
        extension && base::is_utf8(*extension) && equals_ignoring_ascii_case(*extension, "vrl");
    log()->debug("🔍 FILE_HANDLER - {} is .vrl: {}", logging::debug_quoted(path), is_document);
    if (is_document) documents.push_back(base::lossy_utf8(path));
  }
  return documents;
}

// The checks in the first loop serve the log only: a path that does not exist is still passed on
// if its extension fits.
void handle_file_associations(shell::AppHandle& app, std::vector<std::string> paths) {
  auto logger = log();
  logger->debug("🎯 FILE_HANDLER - Processing {} file(s)", paths.size());
  for (const auto& path : paths) {
    logger->debug("📁 FILE_HANDLER - File received: {}", logging::debug_quoted(path));
    logger->debug("📁 FILE_HANDLER - Extension: {}", logging::debug_optional(path_extension(path)));
    logger->debug("📁 FILE_HANDLER - Exists: {}", path_exists(path));
  }

  auto documents = keep_document_paths(paths);
  if (documents.empty()) {
    logger->debug("❌ FILE_HANDLER - No .vrl file found in the list");
    return;
  }
  logger->info("✅ FILE_HANDLER - {} .vrl file(s) found", documents.size());

  // Later documents in the list are counted in the log but not opened. The reference stays valid
  // because documents lives until the end of the function.
  const std::string& path = documents.front();
  logger->debug("💾 FILE_HANDLER - Storing file: {}", logging::log_text(path));
  // The state is filled before the event goes out, so a listener that reacts to the event finds
  // the file already stored. Missing state is logged and does not hold back the event.
  if (auto state = app.state().try_get<types::AppState>()) {
    state->store_startup_file(path);
  } else {
    logger->error("❌ FILE_HANDLER - No application state to store the file in");
  }

  logger->debug("📡 FILE_HANDLER - Emitting file-opened event");
  auto emitted = app.emit("file-opened", base::Json(path));
  if (emitted) {
    logger->info("✅ FILE_HANDLER - Event emitted successfully");
  } else {
    logger->error("❌ FILE_HANDLER - Error emitting event: {}",
                  logging::debug_quoted(emitted.error()));
  }
}

// URLs that cannot be converted are skipped one by one; when none is left, nothing is stored or
// emitted.
void handle_opened_urls(shell::AppHandle& app, std::vector<std::string> urls) {
  log()->debug("🍎 FILE_HANDLER - Opened event received with {} URL(s)", urls.size());
  std::vector<std::string> paths;
  for (const auto& url : urls) {
    if (auto path = url_to_path(url)) paths.push_back(std::move(*path));
  }
  if (!paths.empty()) handle_file_associations(app, std::move(paths));
}

// Adds logging around convert_url, which document_path_from_argument calls directly.
std::optional<std::string> url_to_path(std::string_view url) {
  auto logger = log();
  logger->debug("🔗 FILE_HANDLER - URL received: {}", logging::log_text(url));
  auto path = convert_url(url);
  if (path) {
    logger->debug("✅ FILE_HANDLER - URL converted to path: {}", logging::debug_quoted(*path));
  } else {
    logger->debug("❌ FILE_HANDLER - Unable to convert URL: {}", logging::log_text(url));
  }
  return path;
}

std::string document_path_from_argument(const std::string& argument, const std::string& cwd) {
  if (argument.starts_with("file:")) {
    if (auto path = convert_url(argument)) return *path;
    // A URL that cannot be converted is handed back as written, so the caller still gets the
    // original argument.
    return argument;
  }
  if (argument.empty() || argument.front() == '/' || cwd.empty()) return argument;
  std::string joined = cwd;
  if (joined.back() != '/') joined.push_back('/');
  // "./" parts are dropped; ".." is kept, since it means something else after a symbolic link.
  std::string_view rest = argument;
  // Slashes after each "./" go too, otherwise ".//a.vrl" would leave "/a.vrl" and double the
  // separator. With the directory "/home/u", "././/a.vrl" becomes "/home/u/a.vrl".
  while (rest.starts_with("./")) {
    rest.remove_prefix(2);
    while (rest.starts_with("/")) rest.remove_prefix(1);
  }
  return joined + std::string(rest);
}

}  // namespace vintrel_lib::file_handler
