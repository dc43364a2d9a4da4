// Replacing a file whole: what the new file keeps of the old one, where it may live, and what a
// failed replacement leaves.
#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "base/posix_io.hpp"
#include "commands/file_operations/atomic_write.hpp"
#include "fakes/startup_fakes.hpp"
#include "shell/modules/store/store_file.hpp"

namespace {

namespace fs = std::filesystem;
namespace base = vintrel_lib::base;
using vintrel_test::TempDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Keeps the nine permission bits plus setuid, setgid and sticky and drops the file type, so the
// result compares directly with a mode given to chmod. The struct starts zeroed, so a failed stat
// is reported as a test failure and then gives 0.
mode_t mode_of(const fs::path& path) {
  struct stat facts {};
  EXPECT_EQ(::stat(path.c_str(), &facts), 0) << path;
  return facts.st_mode & 07777;
}

// The program's two writers of whole files: documents, and its own settings stores.
struct Writer {
  const char* name;
  std::function<bool(const fs::path&, const std::string&)> write;
};

// Each lambda brings its writer's own result type down to a plain bool, so that one loop can hold
// both writers to the same rules about modes.
const Writer kWriters[] = {
    {"document",
     [](const fs::path& file, const std::string& text) {
       return vintrel_lib::commands::file_operations::atomic_write(file.string(), text).ok();
     }},
    {"store",
     [](const fs::path& file, const std::string& text) {
       return vintrel_lib::shell::modules::write_store_file(file, text).ok();
     }},
};

TEST(AtomicFile, TheNewFileKeepsEveryModeBitOfTheOld) {
  struct Case {
    const char* what;
    mode_t mode;
  } cases[] = {
      {"read and write for the owner", 0600},
      {"readable by all", 0644},
      {"executable", 0755},
      {"setuid", 04755},
      {"setgid", 02755},
      {"sticky", 01644},
  };
  for (const auto& writer : kWriters) {
    for (const auto& c : cases) {
      // Every pair of writer and mode gets a new folder, so no file or mode is carried over from
      // the pair before.
      TempDir dir;
      const fs::path file = dir.path() / "plan.vrl";
      write_file(file, "old");
      // chmod sets the bits exactly as given, while a mode passed when a file is created is first
      // cut by the umask.
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      // Where the system does not let this user set a bit, there is nothing to keep.
      if (mode_of(file) != c.mode) continue;
      ASSERT_TRUE(writer.write(file, "new")) << writer.name << ", " << c.what;
      EXPECT_EQ(read_file(file), "new") << writer.name << ", " << c.what;
      EXPECT_EQ(mode_of(file), c.mode) << writer.name << ", " << c.what;
    }
  }
}

TEST(AtomicFile, LandsWhereverTheTargetsFolderIs) {
  struct Case {
    const char* what;
    const char* target;  // from the test's folder, which is the current one
  } cases[] = {
      {"the current folder, named by no folder", "plan.vrl"},
      {"a folder below", "sub/plan.vrl"},
      {"a folder named with a dot", "./sub/plan.vrl"},
  };
  // The current folder belongs to the whole process, and the relative targets below are looked up
  // from it, so it is remembered here and put back after each case.
  const fs::path before = fs::current_path();
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directory(dir.path() / "sub");
    fs::current_path(dir.path());
    const std::string target = c.target;
    // The temporary name lies in the target's own folder, because a rename cannot cross from one
    // file system to another.
    const std::string temp = target + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << c.what;
    EXPECT_EQ(base::fill_replacement(fd, target, "whole"), 0) << c.what;
    EXPECT_EQ(base::put_in_place(temp, target), 0) << c.what;
    EXPECT_EQ(read_file(target), "whole") << c.what;
    EXPECT_FALSE(fs::exists(temp)) << c.what;
    // Steps out before dir is destroyed at the end of this pass, so the process does not stand in
    // a removed folder.
    fs::current_path(before);
  }
}

TEST(AtomicFile, AFailedReplacementLeavesTheOldFile) {
  struct Case {
    const char* what;
    // Runs the replacement's steps against `target`; gives the error number it stopped at.
    std::function<int(const fs::path& target)> replace;
    int error;
  } cases[] = {
      {"the bytes do not fit on the disk",
       [](const fs::path& target) {
         // /dev/full opens normally but answers a write with ENOSPC, which gives a full disk
         // without filling one.
         const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
         return base::fill_replacement(full, target.string(), "new");
       },
       ENOSPC},
      {"the temporary file cannot be written",
       [](const fs::path& target) {
         const fs::path temp = target.string() + ".tmp";
         write_file(temp, "");
         // The open itself succeeds. Writing through a descriptor opened only for reading is what
         // fails, with EBADF.
         const int read_only = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
         return base::fill_replacement(read_only, target.string(), "new");
       },
       EBADF},
      {"the temporary file is gone before the rename",
       [](const fs::path& target) {
         return base::put_in_place(target.string() + ".gone", target.string());
       },
       ENOENT},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path target = dir.path() / "plan.vrl";
    write_file(target, "old");
    // Each case stops before a rename succeeds, so the old bytes must still be found under the
    // target's name.
    EXPECT_EQ(c.replace(target), c.error) << c.what;
    EXPECT_EQ(read_file(target), "old") << c.what;
  }
}

}  // namespace
