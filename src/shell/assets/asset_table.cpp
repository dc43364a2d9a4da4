/*
 * Keeps the compressed front-end files in a table sorted by key and unpacks them on request. The
 * constructor's sort is what lets entry() use a binary search, and find() joins that lookup with
 * brotli_decompress. No method changes the entries afterwards, so pointers from entry() stay good
 * while the table lives.
 */
#include "shell/assets/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "shell/assets/embedded_assets.hpp"

namespace vintrel_lib::shell {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(data.size());
  std::array<std::uint8_t, 4096> chunk;
  const std::uint8_t* next_in = data.data();
  std::size_t available_in = data.size();
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Taken over before the result is looked at, since the call that ends the stream may also have
    // filled part of the chunk.
    out.insert(out.end(), chunk.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Bytes after the end of the stream mean the entry is damaged, as much as a cut stream.
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) return out;
    // All input was offered in the first call, so a request for more means a cut stream; what was
    // unpacked so far is dropped.
    return std::nullopt;
  }
}

AssetTable::AssetTable(std::vector<AssetEntry> entries,
                       std::vector<std::string> script_hashes_for_every_page,
                       PageHashes script_hashes_per_page)
    : entries_(std::move(entries)),
      script_hashes_for_every_page_(std::move(script_hashes_for_every_page)),
      script_hashes_per_page_(std::move(script_hashes_per_page)) {
  // Stable, so that of two entries with the same key the one given first stays first, and entry()
  // returns that one.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
}

const AssetEntry* AssetTable::entry(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // The search stops at the first key not below the wanted one, which may be another: "/b" among
  // "/a" and "/c" lands on "/c".
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::find(std::string_view key) const {
  const AssetEntry* found = entry(key);
  if (found == nullptr) return std::nullopt;
  return brotli_decompress(found->data);
}

std::vector<std::string> AssetTable::scriptHashesFor(std::string_view page) const {
  std::vector<std::string> hashes;
  if (auto own = script_hashes_per_page_.find(page); own != script_hashes_per_page_.end()) {
    hashes = own->second;
  }
  hashes.insert(hashes.end(), script_hashes_for_every_page_.begin(),
                script_hashes_for_every_page_.end());
  return hashes;
}

// Built once, at the first call, from copies of the views and not of the file data. No per-page
// hashes are passed, so scriptHashesFor gives only the shared ones here.
const AssetTable& embedded_asset_table() {
  static const AssetTable table(
      std::vector<AssetEntry>(embedded::kAssets.begin(), embedded::kAssets.end()),
      std::vector<std::string>(embedded::kScriptHashes.begin(), embedded::kScriptHashes.end()));
  return table;
}

}  // namespace vintrel_lib::shell
