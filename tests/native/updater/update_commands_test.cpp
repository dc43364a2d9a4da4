/*
 * Runs the check and install commands against a local HTTPS server and compares answers, events,
 * log lines and the files on disk. A test publishes a signed bundle with its manifest and calls
 * check(), which leaves a record in the pending slot; the install command then works from that
 * record alone. Failure cases change the served files, the settings or the record between those
 * steps, so the order of publish, check, change and install matters. The keys, the server and the
 * counter of bundles are shared by the suite, while the app, slot, log and installation are new
 * for each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commands/updater/pending_update.hpp"
#include "commands/updater/update_commands.hpp"
#include "fakes/fake_app.hpp"
#include "shell/modules/store/store_registry.hpp"
#include "updater/update_rig.hpp"

namespace {

using namespace vintrel_lib;
using namespace vintrel_test::update_rig;
using commands::updater::CheckSettings;
using commands::updater::PendingUpdate;
using commands::updater::UpdateRecord;
using vintrel_test::FakeAppHandle;
using vintrel_test::LogCapture;
using vintrel_test::TempDir;

// Bytes that gzip cannot shrink, so that the bundle arrives in several chunks.
std::string noise(std::size_t size) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The whole answer is compared as text, so the order of the fields counts, as does the use of null
// instead of leaving a field out.
constexpr const char* kNoUpdate = R"({"version":"","date":null,"body":null,"available":false})";

// The defaults describe a release newer than the running 0.1.39. A test changes only the fields it
// names. Changing the version alters the manifest only: the entries still hold the files of 0.2.0.
struct Release {
  std::string version = "0.2.0";
  std::vector<TarEntry> entries = installation_entries("0.2.0");
  std::string target = "linux-x86_64";
  bool legacy_signature = false;
  bool with_length = true;
};

// Keys and the HTTPS server live as long as the suite; each test has its own installation, store
// and slot.
class UpdateCommandsTest : public testing::Test {
 public:  // the cases' arrangements reach in from lambdas
  static void SetUpTestSuite() {
    shared_ = new TempDir;
    keys_ = new Keys(shared_->path() / "keys");
    other_keys_ = new Keys(shared_->path() / "other");
    server_ = new HttpsServer(shared_->path() / "server");
  }
  static void TearDownTestSuite() {
    // Deleted in reverse order of creation, so that the shared folder goes last, after the server
    // and the keys that keep files in it.
    delete server_;
    delete other_keys_;
    delete keys_;
    delete shared_;
  }

  UpdateCommandsTest() {
    lay_out(installation(), installation_entries("0.1.39"));
    app.state().manage(std::make_shared<shell::modules::StoreRegistry>(dir.path() / "data"));
    // The app and the test hold the same slot, so a test can read or alter the record that the
    // commands use.
    app.state().manage(slot);
    settings.release_host = server_->origin();
    settings.updater.pubkey = keys_->setting();
    settings.updater.running_version = "0.1.39";
    // The server's certificate comes from the test's own authority. Without this file the
    // connection is refused, which one of the failure cases relies on.
    settings.updater.ca_file = server_->ca_file();
    settings.updater.installation = installation();
  }

  fs::path installation() const { return dir.path() / "install" / "vintrel"; }

  // Signs the release's bundle, serves it and a stable manifest that points at it; the bundle.
  std::string publish(const Release& release, const Keys& signer) {
    const std::string bundle = make_tar_gz(release.entries);
    // A new name for every bundle, so that publishing again does not replace a bundle to which an
    // earlier manifest or pending record still points.
    const std::string name = "bundle-" + std::to_string(++published_) + ".tar.gz";
    const fs::path local = shared_->path() / name;
    write_file(local, bundle);
    const std::string signature = sign(local, signer, {release.legacy_signature});
    // with_length decides whether the response states its size, and so whether the download can
    // report a total when it starts.
    server_->serve(name, bundle, "200 OK", "Content-Type: application/octet-stream\r\n",
                   release.with_length);
    serve_manifest(base::Json{
        {"version", release.version},
        {"notes", "Fixes"},
        {"pub_date", "2025-07-01T09:05:30.250+02:00"},
        {"platforms",
         {{release.target, {{"url", server_->url(name)}, {"signature", base64(signature)}}}}}});
    return bundle;
  }

  void serve_manifest(const base::Json& manifest) {
    // The file name is fixed, whatever target the release is for. A target therefore selects an
    // entry inside the manifest and not another manifest.
    server_->serve("linux-x86_64.json", base::to_json_text(manifest), "200 OK",
                   "Content-Type: application/json\r\n");
  }

  // Points the pending record's download elsewhere.
  void redirect_download(const std::string& name) {
    std::lock_guard lock(slot->mutex);
    // Needs a check that found a release beforehand, since the record is used without testing that
    // there is one. The signature in the record stays that of the published bundle.
    slot->update->download_url = server_->url(name);
  }

  base::Result<base::Json> check(const std::optional<std::string>& target = std::nullopt) {
    return commands::updater::check_for_update(app, target, settings);
  }

  // The events since the last mark.
  std::vector<std::string> events() const {
    // Also checks the name of each event, so the tests themselves compare only the payloads.
    std::vector<std::string> texts;
    const auto all = app.events();
    for (auto event = all.begin() + static_cast<long>(event_mark); event != all.end(); ++event) {
      EXPECT_EQ(event->name, "update-download-event");
      texts.push_back(base::to_json_text(event->payload));
    }
    return texts;
  }

  // The app keeps its events for the whole test. In a loop over cases the mark separates those of
  // one case from those before it.
  void mark_events() { event_mark = app.events().size(); }

  std::optional<std::string> pending_version() {
    // The slot's mutex is taken here, so a caller must not be holding it.
    std::lock_guard lock(slot->mutex);
    if (!slot->update) return std::nullopt;
    return slot->update->version;
  }

  // The lines of the commands themselves, without those of the channel lookup.
  std::vector<std::string> command_lines() const {
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
      // The level is part of the prefix. "INFO 🔍" begins a line of the check command and is kept,
      // while "DEBUG 🔍" belongs to the channel lookup and is dropped.
      if (line.rfind("DEBUG 🔍 ", 0) != 0 && line.rfind("INFO 🌐 ", 0) != 0) lines.push_back(line);
    }
    return lines;
  }

  void expect_installation_untouched(const std::map<std::string, std::string>& before) {
    EXPECT_EQ(snapshot(installation()), before);
    EXPECT_EQ(names_in(installation().parent_path()), std::vector<std::string>{"vintrel"});
  }

  static inline TempDir* shared_ = nullptr;
  static inline Keys* keys_ = nullptr;
  static inline Keys* other_keys_ = nullptr;
  static inline HttpsServer* server_ = nullptr;
  // Static like the server, because the names it numbers share one server and one folder across
  // all the tests.
  static inline int published_ = 0;

  TempDir dir;
  FakeAppHandle app{1};
  std::shared_ptr<PendingUpdate> slot = std::make_shared<PendingUpdate>();
  CheckSettings settings;
  std::size_t event_mark = 0;
  LogCapture log{shell::logging::kUpdater};
};

TEST_F(UpdateCommandsTest, CheckFindsANewerReleaseAndKeepsItPending) {
  publish({}, *keys_);

  const auto answer = check();

  ASSERT_TRUE(answer.ok()) << answer.error();
  // The manifest gives 2025-07-01T09:05:30.250+02:00. The answer writes the hour without its
  // leading zero, the fraction without its trailing zero and the offset with seconds, which makes
  // 9:05:30.25 +02:00:00.
  EXPECT_EQ(
      base::to_json_text(answer.value()),
      R"({"version":"0.2.0","date":"2025-07-01 9:05:30.25 +02:00:00","body":"Fixes","available":true})");
  EXPECT_EQ(pending_version(), "0.2.0");
  EXPECT_EQ(command_lines(), (std::vector<std::string>{
                                 "INFO 🔍 UPDATER - Checking for updates...",
                                 "INFO ✅ UPDATER - Update available: v0.2.0",
                                 "DEBUG 💾 UPDATER - Update stored in memory",
                             }));
}

TEST_F(UpdateCommandsTest, CheckFindsNothingForAnEqualOrOlderReleaseAndKeepsAnEarlierOne) {
  // A newer release is made pending first, so that each later check without a result has something
  // it could wrongly clear.
  publish({.version = "0.9.0"}, *keys_);
  ASSERT_TRUE(check().ok());
  // None of the four is newer than 0.1.39. The first is equal. 0.1.2 is older because 2 is less
  // than 39 as a number, though not when compared as text. "+rebuilt" is build metadata, which
  // does not count in the order, and "-rc.1" marks a pre-release, which comes before the release
  // itself.
  for (const char* version : {"0.1.39", "0.1.2", "0.1.39+rebuilt", "0.1.39-rc.1"}) {
    SCOPED_TRACE(version);
    publish({.version = version}, *keys_);
    log.clear();

    const auto answer = check();

    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(base::to_json_text(answer.value()), kNoUpdate);
    EXPECT_EQ(pending_version(), "0.9.0");
    EXPECT_EQ(command_lines(), (std::vector<std::string>{
                                   "INFO 🔍 UPDATER - Checking for updates...",
                                   "INFO ℹ️ UPDATER - No update available",
                               }));
  }
}

TEST_F(UpdateCommandsTest, ALaterCheckReplacesThePendingRelease) {
  publish({.version = "0.2.0"}, *keys_);
  ASSERT_TRUE(check().ok());
  publish({.version = "0.3.0"}, *keys_);
  ASSERT_TRUE(check().ok());
  EXPECT_EQ(pending_version(), "0.3.0");
}

TEST_F(UpdateCommandsTest, ATargetChoosesTheManifestEntry) {
  // The manifest has an entry for this target only, so the check without a target fails on the
  // default one and the check that names the target succeeds.
  publish({.target = "darwin-universal"}, *keys_);
  const auto default_target = check();
  ASSERT_FALSE(default_target.ok());
  EXPECT_NE(default_target.error().find("no entry for the target 'linux-x86_64'"),
            std::string::npos);

  log.clear();
  const auto given = check("darwin-universal");
  ASSERT_TRUE(given.ok()) << given.error();
  EXPECT_EQ(command_lines()[1], "DEBUG 🎯 UPDATER - Target specified: darwin-universal");

  log.clear();
  // An empty target is not the same as none: it is logged as specified and looked up as it stands,
  // without falling back to the default.
  const auto empty = check("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(command_lines()[1], "DEBUG 🎯 UPDATER - Target specified: ");
  EXPECT_EQ(empty.error(),
            "Error checking for updates: the release manifest has no entry for "
            "the target ''");
}

TEST_F(UpdateCommandsTest, AFailedCheckIsReportedAndLeavesThePendingReleaseAlone) {
  // This release stays pending throughout the loop. Some cases publish another one, and the failed
  // check must not put that in its place.
  publish({.version = "0.9.0"}, *keys_);
  ASSERT_TRUE(check().ok());
  const struct {
    const char* name;
    std::function<void(UpdateCommandsTest&)> arrange;
    const char* error_part;
  } cases[] = {
      {"missing manifest",
       [](UpdateCommandsTest&) { server_->serve("linux-x86_64.json", "gone", "404 Not Found"); },
       "HTTP status 404"},
      {"server error",
       [](UpdateCommandsTest&) {
         server_->serve("linux-x86_64.json", "{}", "500 Internal Server Error");
       },
       "HTTP status 500"},
      {"not JSON", [](UpdateCommandsTest&) { server_->serve("linux-x86_64.json", "<html>"); },
       "not valid JSON"},
      {"bundle over http",
       [](UpdateCommandsTest& t) {
         // This manifest has no list of platforms and gives its address at the top level. It is
         // readable in that form, so what is refused is the http address.
         t.serve_manifest(
             {{"version", "1.0.0"}, {"url", "http://127.0.0.1:1/b.tar.gz"}, {"signature", "s"}});
       },
       "only https addresses are allowed"},
      {"redirect to http",
       [](UpdateCommandsTest&) {
         server_->serve("linux-x86_64.json", "", "302 Found",
                        "Location: http://127.0.0.1:1/linux-x86_64.json\r\n");
       },
       "Protocol \"http\" not supported"},
      {"manifest over the limit",
       [](UpdateCommandsTest& t) {
         // Ten bytes are fewer than any manifest that publish writes, so the limit is reached by
         // an otherwise good one.
         t.settings.updater.limits.max_manifest_bytes = 10;
         t.publish({}, *keys_);
       },
       "more than the limit of 10"},
      // Without the test's own certificate authority the system's must refuse the server.
      {"certificate not trusted",
       [](UpdateCommandsTest& t) {
         t.publish({}, *keys_);
         t.settings.updater.ca_file.reset();
       },
       "certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    log.clear();

    const auto answer = check();

    ASSERT_FALSE(answer.ok());
    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with this prefix.
    EXPECT_EQ(answer.error().rfind("Error checking for updates: ", 0), 0u) << answer.error();
    EXPECT_NE(answer.error().find(c.error_part), std::string::npos) << answer.error();
    EXPECT_EQ(command_lines(), (std::vector<std::string>{
                                   "INFO 🔍 UPDATER - Checking for updates...",
                                   "ERROR ❌ UPDATER - " + answer.error(),
                               }));
    EXPECT_EQ(pending_version(), "0.9.0");
    // Two cases change these settings, and without the reset the cases after them would fail for
    // the wrong reason.
    settings.updater.ca_file = server_->ca_file();
    settings.updater.limits = {};
  }
}

TEST_F(UpdateCommandsTest, ABadSettingFailsBeforeAnyRequest) {
  // The last field tells whether the failure is also logged. The two problems with the address are
  // only returned, while those with the key and the version also write an error line. The version
  // "0.1" is refused because it has two parts where three are needed.
  const struct {
    const char* name;
    std::function<void(CheckSettings&)> arrange;
    const char* prefix;
    bool error_line;
  } cases[] = {
      {"invalid URL", [](CheckSettings& s) { s.release_host = "https://bad host"; },
       "Invalid update URL: ", false},
      {"not https", [](CheckSettings& s) { s.release_host = "http://127.0.0.1:1"; },
       "Error setting endpoints: ", false},
      {"bad key", [](CheckSettings& s) { s.updater.pubkey = "bm90IGEga2V5"; },
       "Error building updater: ", true},
      {"bad version", [](CheckSettings& s) { s.updater.running_version = "0.1"; },
       "Error building updater: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy, so the fixture's settings need no reset.
    CheckSettings changed = settings;
    c.arrange(changed);
    log.clear();

    const auto answer = commands::updater::check_for_update(app, std::nullopt, changed);

    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().rfind(c.prefix, 0), 0u) << answer.error();
    std::vector<std::string> expected = {"INFO 🔍 UPDATER - Checking for updates..."};
    if (c.error_line) expected.push_back("ERROR ❌ UPDATER - " + answer.error());
    EXPECT_EQ(command_lines(), expected);
  }
}

TEST_F(UpdateCommandsTest, AStoreErrorReachesTheCallerWordForWord) {
  // This app has neither a store nor a slot. The store is needed first, so its error comes back
  // without the prefix of the check command and without an error line in the log.
  FakeAppHandle without_store(1);

  const auto answer = commands::updater::check_for_update(without_store, std::nullopt, settings);

  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Unable to access store: the store module is not running");
  EXPECT_EQ(command_lines(), std::vector<std::string>{"INFO 🔍 UPDATER - Checking for updates..."});
}

TEST_F(UpdateCommandsTest, DownloadReportsEveryChunkThenInstalls) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    TempDir other;
    // Has to be set before check(): the install command receives only the app, so the path can
    // reach it only through the pending record. Each round uses a new folder, because the round
    // before has already updated its own.
    settings.updater.installation = other.path() / "vintrel";
    lay_out(*settings.updater.installation, installation_entries("0.1.39"));
    Release release;
    // Large enough to arrive in several chunks.
    release.entries.push_back({"./data", TarEntry::kFile, noise(300000)});
    const std::string bundle = publish(release, *keys_);
    ASSERT_TRUE(check().ok());
    log.clear();

    const auto installed = commands::updater::download_and_install_update(app);

    ASSERT_TRUE(installed.ok()) << installed.error();
    const auto sent = events();
    // At least one Started, one Progress and one Finished.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), R"({"event":"Started","data":{"content_length":)" +
                                std::to_string(bundle.size()) + "}}");
    EXPECT_EQ(sent.back(), R"({"event":"Finished"})");
    std::uint64_t received = 0;
    // Leaves out the first and the last event, which were compared above. Everything between them
    // must be Progress, and the chunk lengths must add up to the size of the bundle, so no chunk
    // is lost or reported twice.
    for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
      const auto payload = base::Json::parse(sent[i]);
      ASSERT_EQ(payload["event"], "Progress") << sent[i];
      received += payload["data"]["chunk_length"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, bundle.size());

    const auto lines = command_lines();
    EXPECT_EQ(lines.front(), "INFO 📥 UPDATER - Starting download and installation...");
    EXPECT_EQ(lines[1], "INFO 🚀 UPDATER - Installing version: 0.2.0");
    EXPECT_EQ(lines[2], "DEBUG 📡 UPDATER - Download started (size: Some(" +
                            std::to_string(bundle.size()) + "))");
    // Counted from the end, so the check does not depend on how many lines come before it.
    EXPECT_EQ(lines[lines.size() - 2], "INFO ✅ UPDATER - Download finished");
    EXPECT_EQ(lines.back(), "INFO 🎉 UPDATER - Installation completed successfully");

    const fs::path executable = *settings.updater.installation / "vintrel";
    EXPECT_EQ(read_file(executable), "#!/bin/sh\necho 0.2.0\n");
    // Running the file shows that it is complete and kept its executable mode, which reading its
    // text alone would not.
    EXPECT_EQ(run({executable.string()}), 0);
    EXPECT_EQ(names_in(other.path()), std::vector<std::string>{"vintrel"});
    // A successful install uses up the record, so the same update cannot be installed a second
    // time without another check.
    EXPECT_EQ(pending_version(), std::nullopt);
    mark_events();
  }
}

TEST_F(UpdateCommandsTest, AnUpdateFirstRemovesWhatAnInterruptedOneLeftBehind) {
  const fs::path left = abandon_staging(installation());
  ASSERT_FALSE(left.empty());
  publish(Release{}, *keys_);
  ASSERT_TRUE(check().ok());
  log.clear();

  const auto installed = commands::updater::download_and_install_update(app);

  ASSERT_TRUE(installed.ok()) << installed.error();
  const auto lines = command_lines();
  ASSERT_GE(lines.size(), 3u);
  // The position of the lines fixes the order: the leftover folder is removed after the release
  // has been taken from the slot and before the download begins.
  EXPECT_EQ(lines[1], "INFO 🚀 UPDATER - Installing version: 0.2.0");
  EXPECT_EQ(lines[2], "INFO 🧹 UPDATER - Removed the staging folder of an interrupted update: " +
                          left.string());
  EXPECT_EQ(names_in(installation().parent_path()), std::vector<std::string>{"vintrel"});
}

TEST_F(UpdateCommandsTest, DownloadWithoutALengthStartsWithNone) {
  publish({.with_length = false}, *keys_);
  ASSERT_TRUE(check().ok());
  log.clear();

  const auto installed = commands::updater::download_and_install_update(app);

  ASSERT_TRUE(installed.ok()) << installed.error();
  // A size that is not known is sent as null and logged as None. It is not reported as zero and
  // does not stop the download.
  EXPECT_EQ(events().front(), R"({"event":"Started","data":{"content_length":null}})");
  EXPECT_EQ(command_lines()[2], "DEBUG 📡 UPDATER - Download started (size: None)");
}

TEST_F(UpdateCommandsTest, AFailedDownloadEmitsNoEventBeforeTheBodyAndIsNotRetried) {
  const struct {
    const char* name;
    std::function<void(UpdateCommandsTest&)> arrange;
    const char* error_part;
  } cases[] = {
      {"not found",
       [](UpdateCommandsTest& t) {
         server_->serve("missing.tar.gz", "not here", "404 Not Found");
         t.redirect_download("missing.tar.gz");
       },
       "HTTP status 404"},
      {"not found without a body",
       [](UpdateCommandsTest& t) {
         server_->serve("empty404.tar.gz", "", "404 Not Found");
         t.redirect_download("empty404.tar.gz");
       },
       "HTTP status 404"},
      {"over the limit",
       [](UpdateCommandsTest& t) {
         std::lock_guard lock(t.slot->mutex);
         // The limit is read from the record and not from the settings, so it can still be lowered
         // after the check.
         t.slot->update->limits.max_bundle_bytes = 100;
       },
       "more than the limit of 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish({}, *keys_);
    ASSERT_TRUE(check().ok());
    // Must come after check(), because most of these arrangements edit the pending record, which a
    // later check would replace.
    c.arrange(*this);
    const auto before = snapshot(installation());
    log.clear();
    mark_events();

    const auto installed = commands::updater::download_and_install_update(app);

    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().rfind("Installation error: ", 0), 0u) << installed.error();
    EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << installed.error();
    // The first case has a body with its 404. That body is not the bundle, so it must not be
    // announced as a download either.
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(command_lines(), (std::vector<std::string>{
                                   "INFO 📥 UPDATER - Starting download and installation...",
                                   "INFO 🚀 UPDATER - Installing version: 0.2.0",
                                   "ERROR ❌ UPDATER - " + installed.error(),
                               }));
    expect_installation_untouched(before);

    // The first attempt took the record out of the slot and a failure does not put it back.
    // Another try needs another check, which is why each case publishes and checks anew.
    const auto retry = commands::updater::download_and_install_update(app);
    ASSERT_FALSE(retry.ok());
    EXPECT_EQ(retry.error(), "No pending update. Please check for updates first.");
  }
}

TEST_F(UpdateCommandsTest, AnEmptyBodyOnlyFinishesAndIsStillVerified) {
  publish({}, *keys_);
  ASSERT_TRUE(check().ok());
  const fs::path empty = shared_->path() / "empty.tar.gz";
  write_file(empty, "");
  // The empty file is properly signed with the right key. The address and the signature in the
  // record are both replaced, because the published signature belongs to the other bundle.
  const std::string signature = sign(empty, *keys_);
  server_->serve("empty.tar.gz", "");
  redirect_download("empty.tar.gz");
  {
    // The braces end the lock before the install command runs, since that command needs the same
    // slot.
    std::lock_guard lock(slot->mutex);
    slot->update->signature = base64(signature);
  }
  const auto before = snapshot(installation());

  const auto installed = commands::updater::download_and_install_update(app);

  // The signature holds, so it is the unpacking that refuses the empty bundle.
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("not a gzip tar archive"), std::string::npos)
      << installed.error();
  // Started goes out with the first bytes of the body. None arrive here, so Finished stands alone.
  EXPECT_EQ(events(), std::vector<std::string>{R"({"event":"Finished"})"});
  expect_installation_untouched(before);
}

TEST_F(UpdateCommandsTest, ABodyCutShortEndsWithoutFinished) {
  publish({}, *keys_);
  ASSERT_TRUE(check().ok());
  // The header promises 100000 bytes, but the body ends after the 16 characters of "only a few
  // bytes". Those 16 are reported as one chunk, and the missing rest turns the download into an
  // error, so Finished is not sent.
  server_->serve_raw("short.tar.gz",
                     "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n"
                     "only a few bytes");
  redirect_download("short.tar.gz");
  const auto before = snapshot(installation());

  const auto installed = commands::updater::download_and_install_update(app);

  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error().rfind("Installation error: ", 0), 0u) << installed.error();
  EXPECT_EQ(events(), (std::vector<std::string>{
                          R"({"event":"Started","data":{"content_length":100000}})",
                          R"({"event":"Progress","data":{"chunk_length":16}})",
                      }));
  expect_installation_untouched(before);
}

TEST_F(UpdateCommandsTest, ABundleThatFailsItsSignatureIsNeverUnpacked) {
  const struct {
    const char* name;
    std::function<void(UpdateCommandsTest&)> arrange;
    const char* error_part;
  } cases[] = {
      {"signed with another key", [](UpdateCommandsTest& t) { t.publish({}, *other_keys_); },
       "signed with key"},
      {"tampered bundle",
       [](UpdateCommandsTest& t) {
         std::string bundle = t.publish({}, *keys_);
         // One changed bit in the middle leaves the length as it was, so the download itself
         // succeeds and the signature has to catch the change.
         bundle[bundle.size() / 2] ^= 0x20;
         server_->serve("tampered.tar.gz", bundle);
         // The record has to exist before its address can be changed, so this case does its own
         // check.
         ASSERT_TRUE(t.check().ok());
         t.redirect_download("tampered.tar.gz");
       },
       "does not match the update"},
      {"edited trusted comment",
       [](UpdateCommandsTest& t) {
         t.publish({}, *keys_);
         ASSERT_TRUE(t.check().ok());
         std::lock_guard lock(t.slot->mutex);
         auto& signature = t.slot->update->signature;
         std::string text = from_base64(signature);
         // The search text begins with a newline so that it cannot match inside "untrusted
         // comment: " on the first line. It is 18 characters long, so the position found plus 18
         // is the first letter of the comment, and only that letter is replaced.
         text.replace(text.find("\ntrusted comment: ") + 18, 1, "X");
         signature = base64(text);
       },
       "trusted comment does not match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    // Checks only if the arrangement has not done so. A second check would fetch the manifest
    // again and overwrite the address or signature that the case has just changed.
    if (!pending_version()) {
      ASSERT_TRUE(check().ok());
    }
    const auto before = snapshot(installation());
    log.clear();
    mark_events();

    const auto installed = commands::updater::download_and_install_update(app);

    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().rfind("Installation error: ", 0), 0u) << installed.error();
    EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << installed.error();
    ASSERT_FALSE(events().empty());
    // Finished says that the transfer is complete, not that the bundle was accepted. It comes
    // before the signature is checked, so a caller has to wait for the result of the command.
    EXPECT_EQ(events().back(), R"({"event":"Finished"})");
    const auto lines = command_lines();
    EXPECT_EQ(lines[lines.size() - 2], "INFO ✅ UPDATER - Download finished");
    EXPECT_EQ(lines.back(), "ERROR ❌ UPDATER - " + installed.error());
    expect_installation_untouched(before);
  }
}

TEST_F(UpdateCommandsTest, ASignedBundleThatLeavesItsFolderIsRefused) {
  Release release;
  // The bundle is signed with the right key and passes that check, so the unpacking has to refuse
  // the path by itself.
  release.entries.push_back({"../escaped", TarEntry::kFile, "x"});
  publish(release, *keys_);
  ASSERT_TRUE(check().ok());
  const auto before = snapshot(installation());

  const auto installed = commands::updater::download_and_install_update(app);

  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("'..'"), std::string::npos) << installed.error();
  expect_installation_untouched(before);
  EXPECT_FALSE(fs::exists(installation().parent_path().parent_path() / "escaped"));
}

TEST_F(UpdateCommandsTest, TheSlotDecidesBeforeAnyDownload) {
  UpdateRecord record;
  record.version = "0.2.0";
  const struct {
    const char* name;
    std::function<void(FakeAppHandle&)> arrange;
    const char* message;
    // Whether the slot still holds a record after the refusal. A poisoned slot keeps the one it
    // had; where there is no slot the value is not looked at.
    bool kept;
  } cases[] = {
      {"no slot", [](FakeAppHandle&) {}, "Update state not initialized", false},
      {"poisoned slot",
       [&](FakeAppHandle& a) {
         auto poisoned = std::make_shared<PendingUpdate>();
         poisoned->poisoned = true;
         poisoned->update = record;
         a.state().manage(poisoned);
       },
       "Unable to access pending update", true},
      {"empty slot", [](FakeAppHandle& a) { a.state().manage(std::make_shared<PendingUpdate>()); },
       "No pending update. Please check for updates first.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAppHandle fresh(1);
    c.arrange(fresh);
    log.clear();

    const auto installed = commands::updater::download_and_install_update(fresh);

    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), c.message);
    // The line with the version is missing, which shows that each refusal comes before a release
    // has been taken from the slot.
    EXPECT_EQ(command_lines(),
              std::vector<std::string>{"INFO 📥 UPDATER - Starting download and installation..."});
    EXPECT_TRUE(fresh.events().empty());
    if (auto kept = fresh.state().try_get<PendingUpdate>()) {
      EXPECT_EQ(kept->update.has_value(), c.kept);
    }
  }
}

TEST_F(UpdateCommandsTest, ACheckWithoutASlotStillAnswers) {
  FakeAppHandle without_slot(1);
  // The store is registered but the slot is not, and the separate folder keeps this store's data
  // away from that of the fixture's app.
  without_slot.state().manage(
      std::make_shared<shell::modules::StoreRegistry>(dir.path() / "data2"));
  publish({}, *keys_);

  const auto answer = commands::updater::check_for_update(without_slot, std::nullopt, settings);

  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["available"], true);
  // With a slot, the line about storing the update would follow. Here the search result is the
  // last line: the release is reported to the caller but is not kept for a later install.
  EXPECT_EQ(command_lines().back(), "INFO ✅ UPDATER - Update available: v0.2.0");
}

}  // namespace
