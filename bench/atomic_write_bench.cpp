// atomic_write against a plain write + fsync + rename of the same bytes, run alternately so
// that both see the same disk state; prints the ratio of the medians.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/file_operations/atomic_write.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The temporary file sits beside the target, so the rename stays within one file system. The fsync
// comes before the rename, so the data is flushed before the final name points at it. A failed
// step aborts the program, which keeps a broken run out of the medians.
void plain_write(const std::string& path, const std::string& content) {
  const std::string temp = path + ".plain";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  // write may take fewer bytes than asked, so each pass resumes at done; empty content skips the
  // loop.
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) std::abort();
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) std::abort();
}

double seconds_of(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The copy is sorted, leaving the caller's order alone. With 21 values this picks index 10, with 7
// index 3. An empty vector has no middle, so runs must be at least 1.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void compare(const std::filesystem::path& dir, const char* label, std::size_t size, int runs) {
  const std::string content(size, 'v');
  const std::string ours = (dir / "ours.vrl").string();
  const std::string plain = (dir / "plain.vrl").string();
  std::vector<double> ours_times;
  std::vector<double> plain_times;
  for (int run = 0; run < runs; ++run) {
    ours_times.push_back(seconds_of([&] {
      if (!vintrel_lib::commands::file_operations::atomic_write(ours, content)) std::abort();
    }));
    plain_times.push_back(seconds_of([&] { plain_write(plain, content); }));
  }
  const double ours_median = median(ours_times);
  const double plain_median = median(plain_times);
  std::printf("atomic_write %s: %.2f ms, plain write %.2f ms\n", label, ours_median * 1e3,
              plain_median * 1e3);
  std::printf("atomic_write %s ratio: %.2f\n", label, ours_median / plain_median);
}

}  // namespace

int main() {
  // mkdtemp overwrites the six X characters in place, hence a mutable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vintrel-bench-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  // The shifts give 1,048,576 and 20,971,520 bytes.
  compare(dir, "1MB", 1 << 20, 21);
  compare(dir, "20MB", 20 << 20, 7);
  std::filesystem::remove_all(dir);
  return 0;
}
