/*
 * Tests the asset table in two parts. The first builds small tables from fixtures and checks exact
 * key lookup, decompression, key order and script hashes. The second reads the table compiled into
 * this program and compares it with the front-end output folder, so that folder must still be
 * there, unchanged since the build, when the tests run. In both, entry gives the stored record as
 * it is, while find decompresses it and returns nothing if the key is unknown or the data is
 * damaged.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "asset_fixture.hpp"
#include "shell/assets/asset_table.hpp"
#include "shell/assets/content_sniff.hpp"
#include "tests/embedded_assets_source.hpp"

namespace {

using vintrel_lib::shell::AssetTable;
using vintrel_lib::shell::embedded_asset_table;
using vintrel_test::brotli_compress;
using vintrel_test::bytes_of;
using vintrel_test::FixtureTable;

// Copies by range, so zero bytes inside the data are kept.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

FixtureTable small_fixture() {
  FixtureTable fixture;
  fixture.add("/index.html", "<!doctype html><html><body>index</body></html>")
      .add("/assets/app.js", "console.log('app');")
      .add("/assets/app.css", "body { margin: 0 }")
      .add("/empty.txt", "");
  return fixture;
}

TEST(AssetTableFind, LooksKeysUpExactly) {
  struct Case {
    const char* key;
    const char* expected;  // null: nothing
  };
  const Case cases[] = {
      {"/index.html", "<!doctype html><html><body>index</body></html>"},
      {"/assets/app.js", "console.log('app');"},
      {"/empty.txt", ""},
      {"/Index.html", nullptr},      // case counts
      {"index.html", nullptr},       // the leading "/" is part of the key
      {"/assets/app.js/", nullptr},  // no trimming
      {"/assets/app", nullptr},      // no extension guessing
      {"/assets", nullptr},          // a folder is not an entry
      {"", nullptr},
  };
  FixtureTable fixture = small_fixture();
  AssetTable table = fixture.table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto found = table.find(c.key);
    if (c.expected == nullptr) {
      EXPECT_FALSE(found.has_value());
      EXPECT_EQ(table.entry(c.key), nullptr);
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(text_of(*found), c.expected);
    }
  }
}

TEST(AssetTableFind, DataThatDoesNotDecompressIsNothing) {
  // The damaged variants below all start from this one valid stream, so each differs from good
  // data in a single way.
  std::vector<std::uint8_t> good = brotli_compress(bytes_of(std::string(10000, 'x') + "end"));
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<std::uint8_t> flipped = good;
  flipped[flipped.size() / 2] ^= 0xFF;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  // Empty data is not the same as an empty file, since even empty content compresses to at least
  // one byte. The trailing case shows that a complete stream is not enough; the stored bytes must
  // end where the stream ends.
  const std::vector<Case> cases = {
      {"plain text", bytes_of("this is not brotli at all")},
      {"no bytes", {}},
      {"cut short", truncated},
      {"bytes after the stream", trailing},
      {"damaged in the middle", flipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureTable fixture;
    fixture.add_stored("/broken.js", c.data);
    AssetTable table = fixture.table();
    // The record exists although its content cannot be read, so the empty result of find comes
    // from decompression and not from a missing key.
    EXPECT_NE(table.entry("/broken.js"), nullptr);
    EXPECT_FALSE(table.find("/broken.js").has_value());
  }
}

TEST(AssetTableFind, DecompressesLargeEntriesWhole) {
  // Far larger than the stored size and than one 4096-byte step, with incompressible parts
  // so that several output steps end mid-block.
  std::mt19937 random(7);
  // Each block adds 3000 equal bytes and 1500 random ones, so 64 blocks make 288,000 bytes. The
  // fixed seed gives the same content on every run.
  std::string content;
  for (int block = 0; block < 64; ++block) {
    content.append(3000, static_cast<char>('a' + block % 26));
    for (int i = 0; i < 1500; ++i) content.push_back(static_cast<char>(random()));
  }
  FixtureTable fixture;
  fixture.add("/big.bin", content);
  AssetTable table = fixture.table();
  auto found = table.find("/big.bin");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), content.size());
  // Written as a plain truth check so that a failure does not print the whole content.
  EXPECT_TRUE(text_of(*found) == content);
}

TEST(AssetTableEntries, ListsEveryKeyInOrderWithItsStoredData) {
  FixtureTable fixture = small_fixture();
  // Added last, yet expected between the other assets and /empty.txt, because the table orders
  // entries by key and not by insertion.
  fixture.add_stored("/assets/b-raw.bin", {1, 2, 3});
  AssetTable table = fixture.table();
  std::vector<std::string> keys;
  for (const auto& entry : table.entries()) keys.emplace_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/app.css", "/assets/app.js",
                                            "/assets/b-raw.bin", "/empty.txt", "/index.html"}));
  const auto* raw = table.entry("/assets/b-raw.bin");
  ASSERT_NE(raw, nullptr);
  // The three bytes come back as stored; entry does not try to decompress them.
  EXPECT_EQ(std::vector<std::uint8_t>(raw->data.begin(), raw->data.end()),
            (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(AssetTableScriptHashes, PageHashesComeBeforeTheHashesForEveryPage) {
  struct Case {
    const char* page;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"/index.html", {"'own-1'", "'own-2'", "'every'"}},
      {"/other.html", {"'every'"}},
      {"/INDEX.HTML", {"'every'"}},
  };
  FixtureTable fixture = small_fixture();
  // The first argument applies to every page and the second only to the page it names. The page
  // name is matched with its case, so /INDEX.HTML gets just the common hash.
  AssetTable table = fixture.table({"'every'"}, {{"/index.html", {"'own-1'", "'own-2'"}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(table.scriptHashesFor(c.page), c.expected);
  }
}

// ---- The table built into this program from the front end --------------------------------

// The local files that a page or stylesheet names, as keys, resolved against `base`.
std::vector<std::string> local_references(const std::string& text, const std::regex& pattern,
                                          const std::string& base) {
  std::vector<std::string> keys;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    std::string target = (*it)[1].str();
    // With neither character present, find_first_of returns npos and the whole target is kept. A
    // bare "#icon" becomes empty and is skipped below.
    target = target.substr(0, target.find_first_of("?#"));
    if (target.empty() || target.starts_with("data:") || target.starts_with("//") ||
        target.find("://") != std::string::npos) {
      continue;
    }
    // A relative target is joined to the folder of base and then normalized: "../webfonts/a.ttf"
    // in /assets/app.css becomes /assets/../webfonts/a.ttf and then /webfonts/a.ttf.
    std::string joined =
        target.starts_with('/') ? target : base.substr(0, base.rfind('/') + 1) + target;
    keys.push_back(std::filesystem::path(joined).lexically_normal().generic_string());
  }
  return keys;
}

// A missing or unreadable entry gives an empty string, the same as an empty file, so a caller that
// needs the content must check for it.
std::string embedded_text(const std::string& key) {
  auto bytes = embedded_asset_table().find(key);
  return bytes ? text_of(*bytes) : std::string();
}

TEST(EmbeddedAssetTable, HoldsEveryFileOfTheFrontEndOutputAsBuilt) {
  namespace fs = std::filesystem;
  const fs::path dist = vintrel_test::kEmbeddedDistDir;
  std::vector<std::string> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (item.is_regular_file()) {
      on_disk.push_back("/" + item.path().lexically_relative(dist).generic_string());
    }
  }
  // Directory iteration has no fixed order, so this side is sorted. The embedded keys are left as
  // they come, which makes the comparison check their order too.
  std::sort(on_disk.begin(), on_disk.end());
  std::vector<std::string> embedded;
  for (const auto& entry : embedded_asset_table().entries()) embedded.emplace_back(entry.key);
  ASSERT_EQ(embedded, on_disk);

  for (const auto& entry : embedded_asset_table().entries()) {
    SCOPED_TRACE(std::string(entry.key));
    // The leading slash is removed first, because joining a path that starts with "/" would
    // replace dist instead of extending it. Binary mode keeps line endings as they are on disk.
    std::ifstream in(dist / std::string(entry.key.substr(1)), std::ios::binary);
    std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    auto found = embedded_asset_table().find(entry.key);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(*found == file);
    EXPECT_EQ(entry.sniffed_type, vintrel_lib::shell::sniff_content_type(file));
  }
}

TEST(EmbeddedAssetTable, HasAnEntryForEveryFileTheIndexPageAndStylesheetsName) {
  const std::string index = embedded_text("/index.html");
  // Also stops the test if the page could not be read, since empty text would name no files.
  ASSERT_NE(index.find("<div id=\"root\" class=\"Root\"></div>"), std::string::npos);
  // The whitespace in front keeps attributes such as data-src from matching.
  const std::regex attribute(R"(\s(?:href|src)\s*=\s*["']([^"']*)["'])", std::regex::icase);
  std::vector<std::string> named = local_references(index, attribute, "/index.html");
  // Without this check a pattern that matches nothing would let the final loop pass with no work
  // done.
  EXPECT_FALSE(named.empty());

  const std::regex url(R"(url\(\s*["']?([^"')]*)["']?\s*\))");
  for (const auto& entry : embedded_asset_table().entries()) {
    std::string key(entry.key);
    if (!key.ends_with(".css")) continue;
    // The stylesheet's own key is the base, because relative addresses in CSS count from the
    // stylesheet and not from the page.
    for (const std::string& font : local_references(embedded_text(key), url, key)) {
      named.push_back(font);
    }
  }
  for (const std::string& key : named) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(embedded_asset_table().find(key).has_value());
  }
}

TEST(EmbeddedAssetTable, ScriptHashIsTheHashOfTheDecompressedBundle) {
  // sodium_init returns 1 when the library is already initialized, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  const std::string index = embedded_text("/index.html");
  const std::regex module_script(R"re(<script\b[^>]*\ssrc\s*=\s*"([^"]*)")re", std::regex::icase);
  std::vector<std::string> scripts = local_references(index, module_script, "/index.html");
  // The expected hash list has one entry, so the page must load exactly one script from a file.
  ASSERT_EQ(scripts.size(), 1u);
  auto bundle = embedded_asset_table().find(scripts[0]);
  ASSERT_TRUE(bundle.has_value());

  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bundle->data(), bundle->size());
  // The macro's length includes the terminating zero, which the conversion to std::string below
  // relies on.
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);

  std::vector<std::string> hashes = embedded_asset_table().scriptHashesFor("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  // A 32-byte digest takes 44 base64 characters; "sha256-" adds 7 and the two quotes 2, which
  // makes 53.
  EXPECT_EQ(hashes[0].size(), 53u);
  EXPECT_EQ(hashes[0], "'sha256-" + std::string(base64) + "'");
  // A page without hashes of its own gets the same list, so the bundle's hash is one that applies
  // to every page.
  EXPECT_EQ(embedded_asset_table().scriptHashesFor("/other.html"), hashes);
}

}  // namespace
