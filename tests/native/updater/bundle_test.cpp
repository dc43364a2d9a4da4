/*
 * Installs tar.gz bundles built in memory over a small installation in a temporary folder, then
 * checks what is on disk and the wording of the error. A refusal test takes a snapshot first and
 * compares it afterwards, together with the names in the surrounding folders, so that both a
 * changed file and a forgotten staging folder show up. The read-only case needs a child process,
 * because it may have to give up root for good. The later tests put staging folders beside the
 * installation, some genuine and some nearly so, and check which of them the cleanup removes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/updater/bundle.hpp"
#include "updater/update_rig.hpp"

namespace {

using namespace vintrel_lib::shell::updater;
using namespace vintrel_test::update_rig;
using vintrel_test::TempDir;

// An installed copy's own folder at <root>/room/vintrel (as <prefix>/lib/vintrel), version 0.1.39.
class BundleTest : public testing::Test {
 protected:
  // The folder member is declared further down but is still constructed before this body runs, so
  // the paths below it can already be used here.
  BundleTest() { lay_out(installation(), installation_entries("0.1.39")); }

  // The installation sits one level down, so that entries climbing out of it still land inside
  // this test's own folder, where the test can see them.
  fs::path room() const { return dir.path() / "room"; }
  fs::path installation() const { return room() / "vintrel"; }

  // The refused bundle left the installation as it was and nothing beside it.
  void expect_untouched(const std::map<std::string, std::string>& before) {
    // The three checks move outwards: the files of the installation, then its parent, where
    // staging takes place, then the temporary folder above that. A staging folder that was not
    // removed fails the second check, and an entry that climbed two levels fails the third.
    EXPECT_EQ(snapshot(installation()), before);
    EXPECT_EQ(names_in(room()), std::vector<std::string>{"vintrel"});
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"room"});
  }

  TempDir dir;
};

TEST_F(BundleTest, ReplacesTheWholeInstallationInOneExchange) {
  // The check at the end expects 0750 again, so the mode set here has to survive the exchange of
  // the whole folder for a new one.
  fs::permissions(installation(), fs::perms(0750));
  auto entries = installation_entries("0.2.0");
  entries.push_back({"./resources/", TarEntry::kFolder, "", 0755});
  entries.push_back({"./resources/com.vintrel.svg", TarEntry::kFile, "<svg/>", 0644});

  // The empty braces stand for a default BundleLimits; the test of the size limits passes its own.
  const auto installed = install_bundle(make_tar_gz(entries), installation(), {});

  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_file(installation() / "vintrel"), "#!/bin/sh\necho 0.2.0\n");
  EXPECT_EQ(read_file(installation() / "resources/com.vintrel.svg"), "<svg/>");
  EXPECT_EQ(access((installation() / "vintrel").c_str(), X_OK), 0);
  struct stat info;
  ASSERT_EQ(stat(installation().c_str(), &info), 0);
  // The mask keeps the nine permission bits, because st_mode also carries the file type.
  EXPECT_EQ(info.st_mode & 0777, 0750u) << "the folder keeps its mode";
  EXPECT_EQ(names_in(room()), std::vector<std::string>{"vintrel"}) << "no staging left";
}

TEST_F(BundleTest, KeepsLinksThatStayInsideAndDropsSpecialModeBits) {
  // The entries cover what has to be accepted but adjusted. Mode 06755 carries the set-user and
  // set-group bits and must arrive as 0755. Mode 0777 lets everyone write and must also arrive as
  // 0755. A relative link is kept when its target stays inside: "../lib" seen from share/ leads to
  // the bundle's own lib/.
  auto entries = installation_entries("0.2.0");
  entries.push_back({"./lib/", TarEntry::kFolder, "", 0755});
  entries.push_back({"./lib/libx.so.1", TarEntry::kFile, "elf", 06755});
  entries.push_back({"./lib/libx.so", TarEntry::kSymlink, "libx.so.1"});
  entries.push_back({"./share/lib", TarEntry::kSymlink, "../lib"});
  entries.push_back({"./share/open", TarEntry::kFile, "x", 0777});

  const auto installed = install_bundle(make_tar_gz(entries), installation(), {});

  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(fs::read_symlink(installation() / "lib/libx.so"), "libx.so.1");
  // This read passes through two links, share/lib to lib and then libx.so to libx.so.1, so it
  // gives "elf" only if both still resolve in the final place.
  EXPECT_EQ(read_file(installation() / "share/lib/libx.so"), "elf");
  struct stat info;
  ASSERT_EQ(lstat((installation() / "lib/libx.so.1").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  ASSERT_EQ(lstat((installation() / "share/open").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(BundleTest, RefusesEntriesThatLeaveTheStagingFolderAndWritesNothingOutside) {
  // The link cases differ in how they climb. From ./bin, "../../x" goes up two levels and ends one
  // above the root of the bundle. From the root, "bin/../.." goes down one and up two and ends in
  // the same place, so a check that looks only at the start of the target would miss it.
  const struct {
    const char* name;
    TarEntry entry;
    const char* error_part;
  } cases[] = {
      {"dot-dot", {"../x", TarEntry::kFile, "escaped"}, "'..'"},
      {"dot-dot inside", {"./bin/../../x", TarEntry::kFile, "escaped"}, "'..'"},
      {"absolute",
       {(fs::temp_directory_path() / "vintrel-abs-x").string(), TarEntry::kFile, "x"},
       "absolute path"},
      {"absolute link", {"./bin/out", TarEntry::kSymlink, "/etc"}, "link that leaves"},
      {"link climbing out", {"./bin/out", TarEntry::kSymlink, "../../x"}, "link that leaves"},
      {"link climbing after a name",
       {"./out", TarEntry::kSymlink, "bin/../.."},
       "link that leaves"},
      {"hard link", {"./bin/hard", TarEntry::kHardlink, "/etc/passwd"}, "hard link"},
      {"fifo", {"./bin/fifo", TarEntry::kFifo, ""}, "special file"},
  };
  // One snapshot serves the whole loop, since every refusal must leave the installation exactly as
  // it was for the next case.
  const auto before = snapshot(installation());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = installation_entries("0.2.0");
    // The bad entry follows a complete set of good ones, so the refusal comes when there is
    // already valid content to throw away.
    entries.push_back(c.entry);
    // A later entry that would write through a planted link must never be reached.
    entries.push_back({"./bin/out/planted", TarEntry::kFile, "planted"});

    const auto installed = install_bundle(make_tar_gz(entries), installation(), {});

    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << installed.error();
    expect_untouched(before);
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    // The absolute path lies outside this test's folder, where expect_untouched cannot see it, so
    // it needs a check of its own.
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "vintrel-abs-x"));
  }
}

TEST_F(BundleTest, RefusesBundlesThatAreNotACompleteInstallation) {
  const auto without_executable = [] {
    auto entries = installation_entries("0.2.0");
    // Counts on the executable being the second of the installation's entries; a different order
    // in the rig would make this case and the next one test something else.
    entries.erase(entries.begin() + 1);
    return entries;
  }();
  const auto not_executable = [] {
    auto entries = installation_entries("0.2.0");
    entries[1].mode = 0644;
    return entries;
  }();
  const auto without_marker = [] {
    auto entries = installation_entries("0.2.0");
    // Counts on the last entry being the one by which a folder is recognised as an installation.
    // The executable stays, so the refusal must come from the missing marker alone.
    entries.pop_back();
    return entries;
  }();
  const struct {
    const char* name;
    std::string archive;
    const char* error_part;
  } cases[] = {
      {"not an archive", "plain bytes", "not a gzip tar archive"},
      {"empty", "", "not a gzip tar archive"},
      {"cut short",
       [] {
         // The first half still begins with a proper gzip header, so the error has to be about
         // truncation and not about the format.
         const std::string whole = make_tar_gz(installation_entries("0.2.0"));
         return whole.substr(0, whole.size() / 2);
       }(),
       "truncated"},
      {"no executable", make_tar_gz(without_executable), "no executable vintrel"},
      {"executable without its mode", make_tar_gz(not_executable), "no executable vintrel"},
      // Installed, it could never be updated again.
      {"not an installation folder", make_tar_gz(without_marker),
       "the update bundle is not a Vintrel installation folder"},
  };
  const auto before = snapshot(installation());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto installed = install_bundle(c.archive, installation(), {});
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << installed.error();
    expect_untouched(before);
  }
}

TEST_F(BundleTest, AReleaseThatDropsAFileLeavesOnlyWhatItBrings) {
  // A file that the new release does not bring. Unpacking over the old folder would keep it, while
  // exchanging the folder drops it.
  write_file(installation() / "resources/old.svg", "<svg/>");

  const auto installed =
      install_bundle(make_tar_gz(installation_entries("0.2.0")), installation(), {});

  ASSERT_TRUE(installed.ok()) << installed.error();
  // The same entries are laid out a second time in a separate folder as the reference, so one
  // comparison finds leftovers as well as missing or altered files.
  TempDir expected;
  lay_out(expected.path() / "vintrel", installation_entries("0.2.0"));
  EXPECT_EQ(snapshot(installation()), snapshot(expected.path() / "vintrel"));
  EXPECT_EQ(names_in(room()), std::vector<std::string>{"vintrel"});
}

TEST_F(BundleTest, RefusesAFolderThatIsNotAVintrelInstallation) {
  // A shared folder such as <prefix>/bin holding the executable among other programs.
  const fs::path shared = room() / "bin";
  // The folder holds a working executable of the right name but no marker, so the name of the
  // program must not be enough to have the folder replaced. The other program would be lost with
  // it.
  write_file(shared / "vintrel", "#!/bin/sh\necho 0.1.39\n");
  write_file(shared / "other-program", "#!/bin/sh\n");
  const auto before = snapshot(shared);

  const auto installed = install_bundle(make_tar_gz(installation_entries("0.2.0")), shared, {});

  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("is not a Vintrel installation folder"), std::string::npos)
      << installed.error();
  EXPECT_EQ(snapshot(shared), before);
  // The extra parentheses are needed because the macro would otherwise take the comma inside the
  // braces as the start of another argument.
  EXPECT_EQ(names_in(room()), (std::vector<std::string>{"bin", "vintrel"}));
}

TEST_F(BundleTest, StopsAtItsSizeLimits) {
  auto entries = installation_entries("0.2.0");
  // The 5000 equal bytes shrink to almost nothing in gzip, so the byte limit has to count what is
  // unpacked and not the size of the archive.
  entries.push_back({"./big", TarEntry::kFile, std::string(5000, 'x')});
  const std::string archive = make_tar_gz(entries);
  // Each case makes one limit tight and leaves the other wide. The 5000 bytes exceed 4096 with 100
  // entries allowed. In the second case 1 << 20 is 1048576 bytes, far above 5000, so the count of
  // entries is what stops it.
  const struct {
    const char* name;
    BundleLimits limits;
    const char* error_part;
  } cases[] = {
      {"bytes", {4096, 100}, "more than 4096 bytes"},
      {"entries", {1 << 20, 3}, "more than 3 entries"},
  };
  const auto before = snapshot(installation());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto installed = install_bundle(archive, installation(), c.limits);
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << installed.error();
    expect_untouched(before);
  }
}

// Runs in a child process that, when started as root, drops to an unprivileged user first, so
// that the folder's permissions are enforced.
int install_into_read_only_parent() {
  // The group has to go first: once the user id is changed, the process no longer has the right to
  // change its group. The temporary folder is made after this, so that it belongs to the
  // unprivileged user. The return values 2 to 6 tell which step failed, and 0 means that all of
  // them held.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
  TempDir dir;
  const fs::path installation = dir.path() / "vintrel";
  lay_out(installation, installation_entries("0.1.39"));
  const auto before = snapshot(installation);
  // Without write permission on the parent no staging folder can be made beside the installation,
  // though the installation itself stays writable.
  fs::permissions(dir.path(), fs::perms(0555));

  const auto installed =
      install_bundle(make_tar_gz(installation_entries("0.2.0")), installation, {});

  // Write permission comes back before the first early return, so that the temporary folder can be
  // emptied on every path out.
  fs::permissions(dir.path(), fs::perms(0755));
  if (installed.ok()) return 3;
  // The parent process matches its pattern against what the child writes to stderr, so the message
  // has to be printed there.
  std::fprintf(stderr, "%s\n", installed.error().c_str());
  if (installed.error().find("Permission denied") == std::string::npos) return 4;
  if (snapshot(installation) != before) return 5;
  if (names_in(dir.path()) != std::vector<std::string>{"vintrel"}) return 6;
  return 0;
}

TEST(BundleInstall, FailsWithTheSystemsErrorWhenTheReplacementIsRefused) {
  // In this style the child starts the test program afresh and runs up to this statement, instead
  // of going on from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The function returns its result and std::exit is called outside it, because exiting from
  // within would skip the destructor of its temporary folder.
  EXPECT_EXIT(std::exit(install_into_read_only_parent()), testing::ExitedWithCode(0),
              "Unable to create a staging folder in .*Permission denied");
}

// ---- what an interrupted update leaves behind ---------------------------------------------------

class InterruptedUpdateTest : public BundleTest {
 protected:
  // A folder named as ours, in the installation's parent.
  fs::path named(const std::string& letters) const {
    return room() / (".vintrel.update-" + letters);
  }
  // Builds a staging folder by hand with a full tree in it. An empty marker text means that no
  // marker file is written at all, which differs from a marker with the wrong text.
  fs::path look_alike(const std::string& letters, const std::string& marker_text) const {
    const fs::path folder = named(letters);
    lay_out(folder / "tree", installation_entries("0.2.0"));
    if (!marker_text.empty()) write_file(folder / std::string(kStagingMarker), marker_text);
    return folder;
  }
};

TEST_F(InterruptedUpdateTest, RemovesOnlyOurAbandonedStagingFolders) {
  const std::string ours_text(kStagingMarkerText);
  const fs::path abandoned = abandon_staging(installation());
  ASSERT_FALSE(abandoned.empty());
  ASSERT_TRUE(fs::exists(abandoned / std::string(kStagingMarker)));
  ASSERT_TRUE(fs::exists(abandoned / "tree" / "vintrel")) << "the child filled its tree";
  // Cut off while it was being emptied: the marker goes last, so what is left is still ours.
  const fs::path half_removed = abandon_staging(installation());
  // Takes away part of the tree and leaves the marker, the state of a removal that was stopped
  // halfway.
  fs::remove_all(half_removed / "tree" / "vintrel");

  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path linked_target = look_alike("Target", ours_text);
  // The marked folder moves out of the searched parent, so that it can be reached from there only
  // through the link made below.
  fs::rename(linked_target, elsewhere / "staged");
  // The lambdas run while the table is being built, so all the folders exist before the cleanup is
  // called. Each look-alike misses in one respect. The suffixes such as "NoMark" and "Abc123" have
  // six characters, while "TooLong1" has eight, so that one is spared for its name although its
  // marker is right.
  const struct {
    const char* what;
    fs::path path;
    bool removed;
  } cases[] = {
      {"a folder a killed update left", abandoned, true},
      {"a folder left while it was being removed", half_removed, true},
      {"a look-alike without the marker", look_alike("NoMark", ""), false},
      {"a look-alike whose marker says something else", look_alike("Other1", "mine\n"), false},
      {"a look-alike with a link for its marker",
       [&] {
         const fs::path folder = look_alike("Linked", "");
         write_file(elsewhere / "marker", ours_text);
         fs::create_symlink(elsewhere / "marker", folder / std::string(kStagingMarker));
         return folder;
       }(),
       false},
      {"a file of our name",
       [&] {
         write_file(named("AFile1"), ours_text);
         return named("AFile1");
       }(),
       false},
      {"a link of our name to a marked folder",
       [&] {
         fs::create_directory_symlink(elsewhere / "staged", named("ALink1"));
         return named("ALink1");
       }(),
       false},
      {"a marked folder of another name", look_alike("TooLong1", ours_text), false},
      {"a marked folder of another program's name",
       [&] {
         const fs::path folder = room() / ".other.update-Abc123";
         lay_out(folder / "tree", installation_entries("0.2.0"));
         write_file(folder / std::string(kStagingMarker), ours_text);
         return folder;
       }(),
       false},
      {"the installation itself", installation(), false},
  };
  const auto installed_before = snapshot(installation());

  const auto removed = remove_interrupted_staging(installation());

  std::vector<fs::path> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // symlink_status looks at the path itself. For the case that is a link, a plain exists would
    // answer for the target and would not notice that the link had been removed.
    EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), !c.removed);
    if (c.removed) expected.push_back(c.path);
  }
  // Both lists are sorted because the order in which the folders are found is not part of what is
  // tested.
  std::sort(expected.begin(), expected.end());
  auto sorted = removed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(snapshot(installation()), installed_before);
  EXPECT_EQ(read_file(elsewhere / "staged" / std::string(kStagingMarker)), ours_text)
      << "a link's target is not followed";
}

TEST_F(InterruptedUpdateTest, KeepsTheFolderOfAnUpdateStillRunningAndOfAnotherUser) {
  // The object stays alive during the cleanup, which makes its folder that of a running update. It
  // has the same kind of name and marker as an abandoned one, so those two cannot be what tells
  // them apart.
  auto running = StagingFolder::create(installation());
  ASSERT_TRUE(running.ok()) << running.error();
  const fs::path in_use = running.value()->path();
  const fs::path foreign = abandon_staging(installation());
  ASSERT_FALSE(foreign.empty());
  const bool as_root = ::geteuid() == 0;
  // Giving a folder to another user takes root. Without root the second folder remains our own, so
  // nothing is asserted about it and only the running update is tested.
  if (as_root) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }

  const auto removed = remove_interrupted_staging(installation());

  EXPECT_TRUE(fs::exists(in_use / std::string(kStagingMarker))) << "an update is using it";
  if (as_root) {
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(fs::exists(foreign)) << "another user's folder";
  }
  running.value().reset();
  EXPECT_FALSE(fs::exists(in_use)) << "the update removes its own folder when it ends";
}

TEST_F(InterruptedUpdateTest, KeepsTheStagingMarkerOutOfTheInstalledTree) {
  const auto installed =
      install_bundle(make_tar_gz(installation_entries("0.2.0")), installation(), {});
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_file(installation() / "vintrel"), "#!/bin/sh\necho 0.2.0\n");
  EXPECT_FALSE(fs::exists(installation() / std::string(kStagingMarker)));
  EXPECT_EQ(names_in(room()), std::vector<std::string>{"vintrel"});
}

TEST(RunningInstallation, IsRefusedForAProgramOutsideAnInstalledLayout) {
  // The test program lives in the build folder, not in <prefix>/lib/vintrel/vintrel.
  const auto installation = running_installation();
  ASSERT_FALSE(installation.ok());
  EXPECT_NE(installation.error().find("is not an installed copy"), std::string::npos);
}

}  // namespace
