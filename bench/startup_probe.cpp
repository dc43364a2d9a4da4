// Starts a program and watches it from outside, the same way whatever the program is: when a
// marker line appears on its standard output (its window shown), when a region of the screen
// first showed what it finally settles on (the first drawn content), the processor time its
// processes had used when the window was shown, and their memory once the screen has settled.
// Prints one JSON line; bench/startup.mjs compares Vintrel with a bare WebKitGTK window through it.
//
//   startup_probe [--marker TEXT] [--region X,Y,W,H] [--settle MS] -- PROGRAM ARGS...
#include <fcntl.h>
#include <gdk/gdk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTimeoutMs = 60000;
constexpr int kPollMs = 2;

struct Region {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Options {
  std::string marker;
  std::optional<Region> region;
  double settle_ms = 1500;
  std::vector<char*> command;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) return std::nullopt;
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--marker") {
      options.marker = value;
    } else if (flag == "--settle") {
      options.settle_ms = std::stod(value);
    } else if (flag == "--region") {
      Region r;
      if (std::sscanf(value, "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) != 4) {
        return std::nullopt;
      }
      options.region = r;
    } else {
      return std::nullopt;
    }
  }
  for (++i; i < argc; ++i) options.command.push_back(argv[i]);
  if (options.command.empty()) return std::nullopt;
  options.command.push_back(nullptr);
  return options;
}

// FNV-1a over the region's pixels, row by row (the row stride may hold padding).
std::optional<std::uint64_t> region_hash(GdkWindow* root, const Region& r) {
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, r.x, r.y, r.width, r.height);
  if (pixels == nullptr) return std::nullopt;
  const guchar* data = gdk_pixbuf_read_pixels(pixels);
  const int stride = gdk_pixbuf_get_rowstride(pixels);
  const int row_bytes = gdk_pixbuf_get_width(pixels) * gdk_pixbuf_get_n_channels(pixels);
  std::uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < gdk_pixbuf_get_height(pixels); ++y) {
    for (const guchar* p = data + y * stride; p < data + y * stride + row_bytes; ++p) {
      hash = (hash ^ *p) * 1099511628211ull;
    }
  }
  g_object_unref(pixels);
  return hash;
}

// The program and every process below it: WebKit's web and network processes among them.
std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    children.emplace(parent, std::stoi(name));
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [begin, end] = children.equal_range(tree[i]);
    for (auto it = begin; it != end; ++it) tree.push_back(it->second);
  }
  return tree;
}

// Processor time the process has used so far, user and system, in milliseconds.
double cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  // utime and stime are the 12th and 13th fields after the command name.
  for (int i = 0; i < 11; ++i) rest >> field;
  double user = 0, system = 0;
  rest >> user >> system;
  return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:" && rollup >> value) return value;
    rollup.ignore(1 << 10, '\n');
  }
  return 0;
}

pid_t start(const Options& options, int* out) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that the whole tree can be ended at once.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  if (posix_spawnp(&pid, options.command[0], &actions, &attributes, options.command.data(),
                   environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipe_ends[1]);
  *out = pipe_ends[0];
  fcntl(*out, F_SETFL, O_NONBLOCK);
  return pid;
}

double since(Clock::time_point origin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - origin).count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: startup_probe [--marker TEXT] [--region X,Y,W,H] [--settle MS] -- "
                 "PROGRAM ARGS...\n");
    return 2;
  }
  // GDK would take "--" out of the arguments, so it gets none.
  gdk_init(nullptr, nullptr);
  GdkWindow* root = gdk_get_default_root_window();

  int out = -1;
  const Clock::time_point launched = Clock::now();
  const pid_t pid = start(*options, &out);
  if (pid < 0) {
    std::perror("startup_probe: cannot start the program");
    return 2;
  }

  std::string output;
  std::optional<double> shown = options->marker.empty() ? std::optional<double>(0) : std::nullopt;
  std::vector<std::pair<double, std::uint64_t>> changes;  // each new picture of the region
  double settled_from = 0;
  double cpu_at_shown = 0;
  while (since(launched) < kTimeoutMs) {
    pollfd waiting{out, POLLIN, 0};
    poll(&waiting, 1, kPollMs);
    char chunk[4096];
    for (ssize_t n; (n = read(out, chunk, sizeof chunk)) > 0;) output.append(chunk, n);
    const double now = since(launched);
    if (!shown && output.find(options->marker) != std::string::npos) {
      shown = settled_from = now;
      for (pid_t member : process_tree(pid)) cpu_at_shown += cpu_ms(member);
    }
    if (options->region) {
      const auto hash = region_hash(root, *options->region);
      if (hash && (changes.empty() || changes.back().second != *hash)) {
        changes.emplace_back(now, *hash);
        settled_from = now;
      }
    }
    if (shown && now - settled_from >= options->settle_ms) break;
  }
  const bool done = shown && since(launched) < kTimeoutMs;

  long memory = 0;
  for (pid_t member : process_tree(pid)) memory += pss_kib(member);
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  if (!done) {
    std::printf("{\"failed\":\"no marker and settled screen within %.0f ms\"}\n", kTimeoutMs);
    return 1;
  }
  // The first moment the region showed what it settled on.
  double content = -1;
  for (const auto& [at, hash] : changes) {
    if (hash == changes.back().second) {
      content = at;
      break;
    }
  }
  std::printf("{\"shownMs\":%.1f,\"contentMs\":%.1f,\"pssKiB\":%ld,\"cpuMsAtShown\":%.0f}\n",
              *shown, content, memory, cpu_at_shown);
  return 0;
}
