// Build-time generator of the embedded asset table.
//
//   embed_assets <output folder of the front end> <generated folder> <brotli quality>
//
// Compresses every file of the front end's output with Brotli into <generated>/blobs, then
// writes <generated>/embedded_assets.s, which pulls the blobs in with .incbin, and
// <generated>/embedded_assets.cpp, the index of keys, blobs, sniffed types and the script
// hashes. A blob is named after the SHA-256 of its source and the quality, so a rebuild only
// compresses the files that changed.

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/assets/content_sniff.hpp"

namespace fs = std::filesystem;

namespace {

struct Asset {
  std::string key;
  fs::path source;
  std::vector<std::uint8_t> bytes;
  std::string sniffed_type;
  std::string source_sha256_hex;
  fs::path blob;
  std::size_t blob_index = 0;  // files with the same bytes share one blob
  std::uintmax_t blob_size = 0;
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes beside the target and renames, so an interrupted build leaves no half file behind.
void write_file(const fs::path& path, std::string_view contents) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out.flush()) fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, bytes.data(), static_cast<gssize>(bytes.size()));
  std::string hex = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return hex;
}

// The form a content security policy takes as a hash source: "'sha256-" + Base64 + "'".
std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, bytes.data(), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string source = std::string("'sha256-") + base64 + "'";
  g_free(base64);
  return source;
}

bool has_extension(const std::string& key, std::initializer_list<std::string_view> extensions) {
  std::string lower = key;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](std::string_view extension) { return lower.ends_with(extension); });
}

BrotliEncoderMode mode_for(const Asset& asset) {
  if (asset.sniffed_type.starts_with("application/font-")) return BROTLI_MODE_FONT;
  if (asset.sniffed_type == "text/html" ||
      has_extension(asset.key, {".js", ".mjs", ".css", ".html", ".svg", ".json", ".txt"})) {
    return BROTLI_MODE_TEXT;
  }
  return BROTLI_MODE_GENERIC;
}

std::vector<std::uint8_t> compress(const Asset& asset, int quality) {
  std::size_t capacity = BrotliEncoderMaxCompressedSize(asset.bytes.size());
  if (capacity == 0) fail(asset.key + " is too large to compress");
  std::vector<std::uint8_t> out(capacity);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, mode_for(asset), asset.bytes.size(),
                             asset.bytes.data(), &size, out.data())) {
    fail("cannot compress " + asset.key);
  }
  out.resize(size);
  return out;
}

// Every regular file below the folder, keyed "/" + its relative path, ordered by key bytes.
std::vector<Asset> list_assets(const fs::path& dist) {
  if (!fs::is_directory(dist)) fail(dist.string() + " is not a folder; build the front end first");
  std::vector<Asset> assets;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    Asset asset;
    asset.key = "/" + item.path().lexically_relative(dist).generic_string();
    asset.source = item.path();
    assets.push_back(std::move(asset));
  }
  std::sort(assets.begin(), assets.end(),
            [](const Asset& a, const Asset& b) { return a.key < b.key; });
  return assets;
}

// The keys of the local scripts that the index page loads, in the page's order.
std::vector<std::string> script_keys(const Asset& index) {
  std::string page(index.bytes.begin(), index.bytes.end());
  static const std::regex script(R"(<script\b[^>]*?\ssrc\s*=\s*["']([^"']*)["'])",
                                 std::regex::icase);
  std::vector<std::string> keys;
  for (std::sregex_iterator it(page.begin(), page.end(), script), end; it != end; ++it) {
    std::string source = (*it)[1].str();
    source = source.substr(0, source.find_first_of("?#"));
    if (source.empty() || source.find("://") != std::string::npos || source.starts_with("//")) {
      continue;
    }
    if (source.starts_with("./")) source.erase(0, 2);
    keys.push_back(source.starts_with('/') ? source : "/" + source);
  }
  return keys;
}

// A C++ string literal that holds exactly these bytes.
std::string cpp_literal(std::string_view bytes) {
  std::string out = "std::string_view(\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
  }
  out += "\", " + std::to_string(bytes.size()) + ")";
  return out;
}

std::string assembler_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

void compress_missing_blobs(std::vector<Asset>& assets, int quality) {
  std::vector<Asset*> pending;
  std::set<fs::path> seen;
  for (Asset& asset : assets) {
    if (seen.insert(asset.blob).second && !fs::exists(asset.blob)) pending.push_back(&asset);
  }
  std::atomic<std::size_t> next = 0;
  std::mutex error_mutex;
  std::string error;
  auto work = [&] {
    for (std::size_t i = next++; i < pending.size(); i = next++) {
      try {
        std::vector<std::uint8_t> blob = compress(*pending[i], quality);
        write_file(pending[i]->blob,
                   std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
      } catch (const std::exception& e) {
        std::lock_guard lock(error_mutex);
        error = e.what();
      }
    }
  };
  std::size_t count = std::min<std::size_t>(pending.size(), std::thread::hardware_concurrency());
  std::vector<std::jthread> workers;
  for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
  work();
  workers.clear();
  if (!error.empty()) fail(error);
}

std::string assembly(const std::vector<fs::path>& blobs) {
  std::ostringstream s;
  s << "# Generated by embed_assets; do not edit.\n"
    << "\t.section .rodata.vintrel_assets,\"a\",@progbits\n";
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    std::string symbol = "vintrel_asset_" + std::to_string(i);
    s << "\t.global " << symbol << "\n"
      << "\t.type " << symbol << ", @object\n"
      << "\t.balign 16\n"
      << symbol << ":\n"
      << "\t.incbin " << assembler_string(fs::absolute(blobs[i]).string()) << "\n"
      << "\t.size " << symbol << ", . - " << symbol << "\n";
  }
  s << "\t.section .note.GNU-stack,\"\",@progbits\n";
  return s.str();
}

std::string index_source(const std::vector<Asset>& assets, std::size_t blob_count,
                         const std::vector<std::string>& hashes) {
  std::ostringstream s;
  s << "// Generated by embed_assets from the front end's output folder; do not edit.\n"
    << "#include <array>\n#include <cstdint>\n\n"
    << "#include \"shell/assets/embedded_assets.hpp\"\n\n"
    << "extern \"C\" {\n";
  for (std::size_t i = 0; i < blob_count; ++i) {
    s << "extern const std::uint8_t vintrel_asset_" << i << "[];\n";
  }
  s << "}\n\nnamespace vintrel_lib::shell::embedded {\nnamespace {\n\n"
    << "constexpr std::array<AssetEntry, " << assets.size() << "> kAssetArray = {{\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    s << "    {" << cpp_literal(assets[i].key) << ", {vintrel_asset_" << assets[i].blob_index
      << ", " << assets[i].blob_size << "}, " << cpp_literal(assets[i].sniffed_type) << "},\n";
  }
  s << "}};\n\n"
    << "constexpr std::array<std::string_view, " << hashes.size() << "> kScriptHashArray = {{\n";
  for (const std::string& hash : hashes) s << "    " << cpp_literal(hash) << ",\n";
  s << "}};\n\n}  // namespace\n\n"
    << "constinit const std::span<const AssetEntry> kAssets{kAssetArray};\n"
    << "constinit const std::span<const std::string_view> kScriptHashes{kScriptHashArray};\n\n"
    << "}  // namespace vintrel_lib::shell::embedded\n";
  return s.str();
}

void run(const fs::path& dist, const fs::path& generated, int quality) {
  std::vector<Asset> assets = list_assets(dist);
  auto index = std::find_if(assets.begin(), assets.end(),
                            [](const Asset& a) { return a.key == "/index.html"; });
  // Every request that names no file is answered with the index page, so it must exist.
  if (index == assets.end()) fail(dist.string() + " holds no index.html");

  fs::path blobs = generated / "blobs";
  fs::create_directories(blobs);
  std::uintmax_t source_total = 0;
  for (Asset& asset : assets) {
    asset.bytes = read_file(asset.source);
    source_total += asset.bytes.size();
    asset.sniffed_type = vintrel_lib::shell::sniff_content_type(asset.bytes);
    asset.source_sha256_hex = sha256_hex(asset.bytes);
    asset.blob = blobs / (asset.source_sha256_hex + "-q" + std::to_string(quality) + ".br");
  }

  std::vector<std::string> hashes;
  for (const std::string& key : script_keys(*index)) {
    auto script =
        std::find_if(assets.begin(), assets.end(), [&](const Asset& a) { return a.key == key; });
    if (script == assets.end())
      fail("index.html loads " + key + ", which is not in " + dist.string());
    hashes.push_back(sha256_source(script->bytes));
  }

  compress_missing_blobs(assets, quality);

  std::vector<fs::path> unique_blobs;
  std::uintmax_t stored_total = 0;
  for (Asset& asset : assets) {
    auto known = std::find(unique_blobs.begin(), unique_blobs.end(), asset.blob);
    asset.blob_index = static_cast<std::size_t>(known - unique_blobs.begin());
    asset.blob_size = fs::file_size(asset.blob);
    if (known == unique_blobs.end()) {
      unique_blobs.push_back(asset.blob);
      stored_total += asset.blob_size;
    }
  }
  const std::set<fs::path> in_use(unique_blobs.begin(), unique_blobs.end());
  for (const auto& item : fs::directory_iterator(blobs)) {
    if (!in_use.contains(item.path())) fs::remove(item.path());
  }

  write_file(generated / "embedded_assets.s", assembly(unique_blobs));
  write_file(generated / "embedded_assets.cpp", index_source(assets, unique_blobs.size(), hashes));
  std::cout << "embed_assets: " << assets.size() << " files, " << source_total
            << " bytes stored in " << stored_total << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_assets <front-end output folder> <generated folder> <quality>\n";
    return 2;
  }
  try {
    int quality = std::stoi(argv[3]);
    if (quality < BROTLI_MIN_QUALITY || quality > BROTLI_MAX_QUALITY) fail("quality out of range");
    run(argv[1], argv[2], quality);
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
