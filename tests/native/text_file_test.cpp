#include "shell/modules/fs/text_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vintrel_lib::shell::modules::kTextFileLimit;
using vintrel_lib::shell::modules::read_text_file;

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/vintrel-text-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file of `size` bytes that takes no room: nothing in it is ever written.
void sparse(const std::string& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << std::strerror(errno);
  ::close(fd);
}

// A socket bound at the path and still open while the test reads it.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~BoundSocket() { ::close(fd_); }

 private:
  int fd_;
};

struct Case {
  std::string what;
  std::string name;                                 // the path read, inside the folder
  std::function<void(const std::string&)> prepare;  // makes what the path names
  std::uint64_t limit;
  std::optional<std::string> text;  // what is read, or nothing when refused
  std::string error;                // the refusal after the path, when refused
};

// Only a regular file is read, and only up to the limit; everything else is refused at once,
// before anything is read, with the path and the reason. A pipe nobody writes to and a device
// that never ends would otherwise hold the test (and the application's worker) for good.
TEST(TextFileRead, ReadsRegularFilesWithinTheLimitAndRefusesEverythingElse) {
  TempDir dir;
  const std::string kText = "[{\"id\":\"milk\"}] ünïcode ✓";
  const std::vector<Case> cases = {
      {"a regular file", "plan.vrl", [&](const auto& p) { write(p, kText); }, kTextFileLimit, kText,
       ""},
      {"an empty file", "empty.vrl", [](const auto& p) { write(p, ""); }, kTextFileLimit, "", ""},
      {"a link to a regular file", "link.vrl",
       [&](const auto& p) {
         write(p + ".target", kText);
         fs::create_symlink(p + ".target", p);
       },
       kTextFileLimit, kText, ""},
      {"a file of exactly the limit", "sixteen.vrl",
       [](const auto& p) { write(p, std::string(16, 'x')); }, 16, std::string(16, 'x'), ""},
      {"a folder", "Plans.vrl", [](const auto& p) { fs::create_directory(p); }, kTextFileLimit,
       std::nullopt, "failed to read {path}: Is a directory"},
      {"a named pipe with no writer", "x.vrl", [](const auto& p) { ::mkfifo(p.c_str(), 0600); },
       kTextFileLimit, std::nullopt, "{path} is not a regular file"},
      {"a character device", "/dev/zero", [](const auto&) {}, kTextFileLimit, std::nullopt,
       "{path} is not a regular file"},
      {"a link to a device that never ends", "zero.vrl",
       [](const auto& p) { fs::create_symlink("/dev/zero", p); }, kTextFileLimit, std::nullopt,
       "{path} is not a regular file"},
      {"a socket", "sock.vrl", [](const auto&) {}, kTextFileLimit, std::nullopt,
       "{path} is not a regular file"},
      {"a file one byte past the limit", "seventeen.vrl",
       [](const auto& p) { write(p, std::string(17, 'x')); }, 16, std::nullopt,
       "{path} is larger than 16 bytes, the most a text file may hold"},
      {"a file past the real limit", "huge.vrl",
       [](const auto& p) { sparse(p, kTextFileLimit + 1); }, kTextFileLimit, std::nullopt,
       "{path} is larger than 1 GiB, the most a text file may hold"},
      {"a missing file", "gone.vrl", [](const auto&) {}, kTextFileLimit, std::nullopt,
       "failed to read {path}: No such file or directory"},
  };
  const BoundSocket socket(dir / "sock.vrl");
  for (const Case& c : cases) {
    const std::string path = c.name.starts_with("/") ? c.name : dir / c.name;
    c.prepare(path);
    const auto read = read_text_file(path, c.limit);
    if (c.text) {
      ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
      EXPECT_EQ(read.value(), *c.text) << c.what;
      continue;
    }
    ASSERT_FALSE(read.ok()) << c.what << " was read";
    std::string expected = c.error;
    expected.replace(expected.find("{path}"), 6, path);
    EXPECT_EQ(read.error(), expected) << c.what;
  }
}

}  // namespace
