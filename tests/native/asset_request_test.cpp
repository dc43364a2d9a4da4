/*
 * Sends URLs to answer_asset_request against small in-memory tables and checks the status, body,
 * headers and debug lines that come back. A path is looked up as it is, then with ".html" added,
 * then as a folder with "/index.html", and at last as the index page, with one debug line for each
 * fallback tried. Most tests store each key as its own content, so the body tells which entry
 * answered. The fixture owns the bytes that its table refers to, so it is declared before the
 * table and lives longer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_fixture.hpp"
#include "shell/assets/asset_request.hpp"
#include "shell/assets/asset_table.hpp"

namespace {

using vintrel_lib::shell::answer_asset_request;
using vintrel_lib::shell::AssetResponse;
using vintrel_test::bytes_of;
using vintrel_test::CapturedDebugLines;
using vintrel_test::FixtureTable;

constexpr const char* kOrigin = "vintrel://localhost";
constexpr const char* kTarget = "vintrel_lib::shell";
// U+FFFD written as its three UTF-8 bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

// Every file holds its own key, so a body names the entry that answered.
FixtureTable fixture_with(const std::vector<std::string>& keys) {
  FixtureTable fixture;
  for (const std::string& key : keys) fixture.add(key, key);
  return fixture;
}

std::string header(const AssetResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<none>";
}

// Builds the debug lines expected when path itself has no usable entry. The fallbacks are listed
// in the order they are tried, and the last one is the entry that answers: misses("about",
// {"about.html"}) is a single line although the request succeeds. Paths and fallbacks are written
// without the leading slash that the keys have.
std::vector<std::string> misses(const std::string& path, const std::vector<std::string>& tried) {
  std::vector<std::string> lines;
  for (const std::string& fallback : tried) {
    lines.push_back("Asset `" + path + "` not found; fallback to " + fallback);
  }
  return lines;
}

TEST(AnswerAssetRequest, FindsTheEntryOrFallsBack) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // besides "/index.html"
    std::string url;
    std::string answered_by;
    std::vector<std::string> debug_lines;
  };
  // An empty list of debug lines means the first lookup succeeded. For "/about" with only the
  // index page stored, about.html, about/index.html and index.html are tried in turn, which gives
  // three lines. In the "path.html" case both candidates exist, which fixes their order. In
  // "#x?v=1/" everything from the "#" on is dropped, so neither the later "?" nor the final slash
  // matters. A URL with another host is not stripped of its origin; the whole address serves as
  // the path and ends at the index page.
  const std::vector<Case> cases = {
      {"the root", {}, "vintrel://localhost/", "/index.html", {}},
      {"the bare origin", {}, "vintrel://localhost", "/index.html", {}},
      {"the index page by name", {}, "vintrel://localhost/index.html", "/index.html", {}},
      {"a nested file",
       {"/assets/app.js"},
       "vintrel://localhost/assets/app.js",
       "/assets/app.js",
       {}},
      {"path.html",
       {"/about.html", "/about/index.html"},
       "vintrel://localhost/about",
       "/about.html",
       misses("about", {"about.html"})},
      {"path/index.html",
       {"/about/index.html"},
       "vintrel://localhost/about",
       "/about/index.html",
       misses("about", {"about.html", "about/index.html"})},
      {"nothing matches",
       {},
       "vintrel://localhost/about",
       "/index.html",
       misses("about", {"about.html", "about/index.html", "index.html"})},
      {"one trailing slash is dropped",
       {"/about.html"},
       "vintrel://localhost/about/",
       "/about.html",
       misses("about", {"about.html"})},
      {"the query is cut",
       {"/assets/app.css"},
       "vintrel://localhost/assets/app.css?v=1",
       "/assets/app.css",
       {}},
      {"the fragment is cut",
       {"/assets/app.css"},
       "vintrel://localhost/assets/app.css#x",
       "/assets/app.css",
       {}},
      {"cut at the first of them",
       {"/assets/app.css"},
       "vintrel://localhost/assets/app.css#x?v=1/",
       "/assets/app.css",
       {}},
      {"a query on the root", {}, "vintrel://localhost/?v=1", "/index.html", {}},
      {"another case is another key",
       {},
       "vintrel://localhost/Index.html",
       "/index.html",
       misses("Index.html", {"Index.html.html", "Index.html/index.html", "index.html"})},
      {"a source map that is not stored",
       {"/assets/app.js"},
       "vintrel://localhost/assets/app.js.map",
       "/index.html",
       misses("assets/app.js.map",
              {"assets/app.js.map.html", "assets/app.js.map/index.html", "index.html"})},
      {"an encoded dot",
       {"/assets/app.css"},
       "vintrel://localhost/assets/app%2Ecss",
       "/assets/app.css",
       {}},
      {"an encoded dot in lower case",
       {"/assets/app.css"},
       "vintrel://localhost/assets/app%2ecss",
       "/assets/app.css",
       {}},
      {"an encoded slash",
       {"/assets/app.css"},
       "vintrel://localhost/assets%2Fapp.css",
       "/assets/app.css",
       {}},
      {"encoded UTF-8",
       {"/caf\xC3\xA9.txt"},
       "vintrel://localhost/caf%C3%A9.txt",
       "/caf\xC3\xA9.txt",
       {}},
      {"a percent sign without hex digits",
       {"/100%", "/a%2"},
       "vintrel://localhost/100%",
       "/100%",
       {}},
      {"a percent sign with one hex digit", {"/a%2"}, "vintrel://localhost/a%2", "/a%2", {}},
      {"an address of another host is no path of ours",
       {"/assets/app.js"},
       "vintrel://other/assets/app.js",
       "/index.html",
       misses("vintrel://other/assets/app.js",
              {"vintrel://other/assets/app.js.html", "vintrel://other/assets/app.js/index.html",
               "index.html"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys = c.keys;
    // Each table gets the index page, so the last fallback has something to answer with and the
    // status stays 200.
    keys.push_back("/index.html");
    FixtureTable fixture = fixture_with(keys);
    auto table = fixture.table();
    // The capture lives for one pass of the loop, so a case sees only the lines of its own
    // request.
    CapturedDebugLines log(kTarget);
    AssetResponse response = answer_asset_request(table, c.url, kOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, bytes_of(c.answered_by));
    // The whole list is compared, so an extra, missing or reordered line fails the case.
    EXPECT_EQ(log.lines(), c.debug_lines);
  }
}

TEST(AnswerAssetRequest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    const char* encoded;
    std::string decoded;
  };
  // The start of a valid sequence that breaks off becomes one replacement character, while a byte
  // that cannot begin or continue a sequence is replaced by itself. In E2 82 28 the first two
  // bytes are a proper start, so they give one character and the "(" is kept. In ED A0 80 the A0
  // may not follow ED, so all three bytes are replaced separately.
  const std::vector<Case> cases = {
      {"caf%E9", "caf" + kReplacement},                           // a Latin-1 byte
      {"%FF%FE", kReplacement + kReplacement},                    // never in UTF-8
      {"%E2%82%28", kReplacement + "("},                          // a cut sequence counts once
      {"x%E2%82", "x" + kReplacement},                            // cut by the end
      {"%C0%AF", kReplacement + kReplacement},                    // an overlong slash
      {"%ED%A0%80", kReplacement + kReplacement + kReplacement},  // a surrogate
      {"%F4%90%80%80", kReplacement + kReplacement + kReplacement + kReplacement},  // > U+10FFFF
      {"%E2%82%AC", "\xE2\x82\xAC"},  // the euro sign is valid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    const std::string& decoded = c.decoded;
    // The entry is stored under the decoded name. If the request decoded to anything else, the
    // index page would answer and the body would be "/index.html".
    FixtureTable fixture = fixture_with({"/index.html", "/" + decoded});
    auto table = fixture.table();
    CapturedDebugLines log(kTarget);
    AssetResponse response =
        answer_asset_request(table, std::string(kOrigin) + "/" + c.encoded, kOrigin);
    EXPECT_EQ(response.body, bytes_of("/" + decoded));
    // No debug line means that the decoded path matched directly and no fallback was needed.
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(AnswerAssetRequest, AnEntryThatDoesNotDecompressCountsAsMissing) {
  // These bytes are put into the table uncompressed, so the key exists but its data cannot be
  // unpacked.
  const std::vector<std::uint8_t> damaged = bytes_of("not brotli");
  struct Case {
    const char* name;
    const char* damaged_key;
    std::vector<std::string> keys;
    std::string url;
    std::string answered_by;
    std::vector<std::string> debug_lines;
  };
  // The debug lines are the same as for a key that is not there. In the second case about.html is
  // present but damaged, so the search goes on to about/index.html instead of stopping with an
  // error.
  const std::vector<Case> cases = {
      {"the file itself",
       "/assets/app.js",
       {},
       "vintrel://localhost/assets/app.js",
       "/index.html",
       misses("assets/app.js", {"assets/app.js.html", "assets/app.js/index.html", "index.html"})},
      {"the first fallback",
       "/about.html",
       {"/about/index.html"},
       "vintrel://localhost/about",
       "/about/index.html",
       misses("about", {"about.html", "about/index.html"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys = c.keys;
    keys.push_back("/index.html");
    FixtureTable fixture = fixture_with(keys);
    fixture.add_stored(c.damaged_key, damaged);
    auto table = fixture.table();
    CapturedDebugLines log(kTarget);
    AssetResponse response = answer_asset_request(table, c.url, kOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, bytes_of(c.answered_by));
    EXPECT_EQ(log.lines(), c.debug_lines);
  }
}

TEST(AnswerAssetRequest, WithoutAnIndexPageNothingAnswers) {
  FixtureTable fixture = fixture_with({"/assets/app.js"});
  // The root maps straight to the index page, and a damaged one leaves no further fallback. The
  // script that is also stored must not be served in its place.
  fixture.add_stored("/index.html", bytes_of("damaged"));
  auto table = fixture.table();
  AssetResponse response = answer_asset_request(table, "vintrel://localhost/", kOrigin);
  EXPECT_EQ(response.status, 404);
  EXPECT_TRUE(response.body.empty());
  // The origin header is sent with the 404 as well.
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), kOrigin);
}

TEST(AnswerAssetRequest, TypeAndHeadersFollowTheContentAndTheKey) {
  // The length is given because the literal contains zero bytes; without it the string would end
  // at the first one. The text is appended separately, which in the next line also keeps the "f"
  // of "font" from being read as part of the \x0c escape.
  const std::string woff2 = std::string("wOF2\0\1\0\0", 8) + "font data";
  const std::string ttf = std::string("\0\1\0\0\0\x0c", 6) + "font data";
  const std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><body></body></html>";
  FixtureTable fixture;
  fixture.add("/index.html", page)
      .add("/assets/index-abc.js", "export const a = 1;")
      .add("/assets/index-abc.css", "body { color: red }")
      .add("/assets/Inter-abc.woff2", woff2)
      .add("/webfonts/icons.ttf", ttf)
      .add("/vintrel.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>")
      .add("/commented.svg", "<!-- drawn by hand --> <svg></svg>")
      .add("/LOUD.SVG", "<svg></svg>")
      .add("/fragment.html", "just text")
      .add("/about.html", "<p>about</p>")
      .add("/data.bin", "\x01\x02\x03");
  auto table = fixture.table();
  struct Case {
    const char* url;
    const char* type;
  };
  // The type depends on both the bytes and the key of the entry that answered. Scripts and
  // stylesheets are plain text told apart by extension, and the fonts are stored with recognizable
  // leading bytes. "/about" has no extension of its own and is answered by /about.html.
  const Case cases[] = {
      {"vintrel://localhost/", "text/html"},
      {"vintrel://localhost/assets/index-abc.js", "text/javascript"},
      {"vintrel://localhost/assets/index-abc.css?v=1", "text/css"},
      {"vintrel://localhost/assets/Inter-abc.woff2", "application/font-woff"},
      {"vintrel://localhost/webfonts/icons.ttf", "application/font-sfnt"},
      {"vintrel://localhost/vintrel.svg", "image/svg+xml"},
      {"vintrel://localhost/commented.svg", "image/svg+xml"},  // not HTML for looking like it
      {"vintrel://localhost/LOUD.SVG", "image/svg+xml"},
      {"vintrel://localhost/fragment.html", "text/html"},  // by its extension
      {"vintrel://localhost/about", "text/html"},          // by its content
      {"vintrel://localhost/data.bin", "application/octet-stream"},
      // A fallback page is HTML whatever was asked for.
      {"vintrel://localhost/missing.svg", "text/html"},
      {"vintrel://localhost/missing.css", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    AssetResponse response = answer_asset_request(table, c.url, kOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.mime_type, c.type);
    // The type is given twice, as a field and as a header, and the two must agree.
    EXPECT_EQ(header(response, "Content-Type"), c.type);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "vintrel://localhost");
    // The table was built without script hashes, and no policy header is expected on any of these
    // answers.
    EXPECT_EQ(header(response, "Content-Security-Policy"), "<none>");
  }
}

}  // namespace
