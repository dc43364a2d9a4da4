#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel_lib::shell {

// One file of the front end. Nothing is owned: the embedded table points into the program's
// constant data, a test table into storage that outlives it.
struct AssetEntry {
  std::string_view key;                // "/" + the file's path below the output folder
  std::span<const std::uint8_t> data;  // the file's bytes, Brotli-compressed
  std::string_view sniffed_type;       // sniff_content_type of the file's bytes, "" for none
};

// The decompressed bytes, or nothing when the data is not exactly one complete Brotli stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data);

class AssetTable {
 public:
  using PageHashes = std::map<std::string, std::vector<std::string>, std::less<>>;

  explicit AssetTable(std::vector<AssetEntry> entries,
                      std::vector<std::string> script_hashes_for_every_page = {},
                      PageHashes script_hashes_per_page = {});

  // The entry with exactly this key (bytes and case), or null.
  const AssetEntry* entry(std::string_view key) const;

  // The decompressed bytes of that entry; nothing when it is missing or does not decompress.
  // Every call decompresses anew.
  std::optional<std::vector<std::uint8_t>> find(std::string_view key) const;

  // Every entry, ordered by key.
  std::span<const AssetEntry> entries() const { return entries_; }

  // The page's own script hashes, followed by the hashes for every page.
  std::vector<std::string> scriptHashesFor(std::string_view page) const;

 private:
  std::vector<AssetEntry> entries_;
  std::vector<std::string> script_hashes_for_every_page_;
  PageHashes script_hashes_per_page_;
};

// The front end built into this program.
const AssetTable& embedded_asset_table();

}  // namespace vintrel_lib::shell
