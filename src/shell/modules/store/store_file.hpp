#pragma once

#include <filesystem>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

// A store's file on disk: a JSON record, replaced whole on every save.
namespace vintrel_lib::shell::modules {

struct LoadedStore {
  Json data = Json::object();
  bool keep_aside = false;  // a file was there but could not be read as a store
};

// The file's record; an empty one when the file is missing, unreadable or not a JSON record.
LoadedStore load_store_file(const std::filesystem::path& file);

// Replaces the file whole (base/atomic_file.hpp): a reader sees the old file or the new one.
Result<void> write_store_file(const std::filesystem::path& file, const std::string& text);

}  // namespace vintrel_lib::shell::modules
