#pragma once

#include <span>
#include <string_view>

#include "shell/assets/asset_table.hpp"

// Written at build time by tools/embed_assets from the front end's output folder.
namespace vintrel_lib::shell::embedded {

extern const std::span<const AssetEntry> kAssets;              // ordered by key
extern const std::span<const std::string_view> kScriptHashes;  // for every page

}  // namespace vintrel_lib::shell::embedded
