#pragma once

// A private CUPS scheduler and a socket "printer" for tests that must go through real CUPS.
// Everything lives in a temporary folder and listens on 127.0.0.1 only; the scheduler is a child
// of the test process, stopped by its process id.

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vintrel_test {

namespace cups_detail {

inline std::filesystem::path make_temp_dir(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// A listening TCP socket on 127.0.0.1 at a port the kernel chose.
inline int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

inline bool can_connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

inline std::optional<std::filesystem::path> find_program(const std::string& name) {
  std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
  // The administration tools live in sbin, which is not always on a user's PATH.
  path += ":/usr/sbin:/sbin:/usr/local/sbin";
  std::stringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const auto candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Starts a program with its output appended to a file; the child ends with the test process.
inline pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& output) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string output_path = output.string();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls from here to exec.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  const int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const int in = ::open("/dev/null", O_RDONLY);
  if (out < 0 || in < 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The exit status, or nothing when the child did not end in time (it is then killed).
inline std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace cups_detail

// Plays an AppSocket printer: accepts one connection at a time, reads it to its end and keeps
// the bytes as one job. While held, an accepted connection stays open and unread, so CUPS keeps
// the job processing.
class JobListener {
 public:
  JobListener() {
    fd_ = cups_detail::listen_on_loopback(port_);
    if (fd_ >= 0 && ::pipe2(wake_, O_CLOEXEC) == 0) thread_ = std::thread([this] { serve(); });
  }

  ~JobListener() {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        held_ = false;
      }
      changed_.notify_all();
      [[maybe_unused]] const auto written = ::write(wake_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {fd_, wake_[0], wake_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  JobListener(const JobListener&) = delete;
  JobListener& operator=(const JobListener&) = delete;

  bool ok() const { return thread_.joinable(); }
  std::string device_uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  // The next job received, in order; nothing when none arrived in time.
  std::optional<std::vector<std::uint8_t>> next_job(
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return !jobs_.empty(); })) return std::nullopt;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }

  int connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
  }

 private:
  void serve() {
    for (;;) {
      pollfd waits[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) continue;
      if (waits[1].revents) return;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      {
        std::unique_lock lock(mutex_);
        ++connections_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        if (stopping_) {
          ::close(client);
          return;
        }
      }
      std::vector<std::uint8_t> job = read_to_end(client);
      ::close(client);
      {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
      }
      changed_.notify_all();
    }
  }

  std::vector<std::uint8_t> read_to_end(int client) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    for (;;) {
      // Bounded, so a stuck backend cannot hang the test run.
      pollfd wait{client, POLLIN, 0};
      if (::poll(&wait, 1, 10000) <= 0) return bytes;
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return bytes;
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> jobs_;
  bool held_ = false;
  bool stopping_ = false;
  int connections_ = 0;
};

// A cupsd of its own: configuration, spool, cache, state and logs in a temporary folder, one
// listener on 127.0.0.1, no browsing, no web interface and no authentication.
class CupsServer {
 public:
  struct Outcome {
    std::optional<int> status;  // nothing when the tool did not finish in time
    std::string output;
  };

  static std::optional<std::filesystem::path> find_cupsd() {
    return cups_detail::find_program("cupsd");
  }

  CupsServer() = default;
  ~CupsServer() { stop(); }
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Empty on success, else what went wrong (with the scheduler's own log when it has one).
  std::string start(const std::filesystem::path& cupsd) {
    dir_ = cups_detail::make_temp_dir("vintrel-cups");
    if (dir_.empty()) return "cannot create a temporary folder";
    for (const char* sub : {"conf", "spool", "spool/tmp", "cache", "state", "log"}) {
      std::filesystem::create_directories(dir_ / sub);
    }
    // The backends run as the unprivileged user and must reach the spooled files below here.
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));

    const int listener = cups_detail::listen_on_loopback(port_);
    if (listener < 0) return "cannot find a free port";
    ::close(listener);

    write_configuration();
    pid_ = cups_detail::spawn(cupsd,
                              {"-f", "-c", (dir_ / "conf/cupsd.conf").string(), "-s",
                               (dir_ / "conf/cups-files.conf").string()},
                              dir_ / "log/cupsd.out");
    if (pid_ < 0) return "cannot start cupsd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cups_detail::can_connect(port_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "cupsd ended at start:\n" + logs();
      }
      if (std::chrono::steady_clock::now() > deadline) return "cupsd did not listen:\n" + logs();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  // Ends the scheduler by its process id, then removes its folder.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // Killed outright when it does not end in time.
      cups_detail::wait_for(pid_, std::chrono::seconds(5));
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
      dir_.clear();
    }
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Runs one of the CUPS tools against this scheduler, e.g. run("lpadmin", {"-x", "q"}).
  Outcome run(const std::string& tool, const std::vector<std::string>& args) {
    const auto program = cups_detail::find_program(tool);
    if (!program) return {std::nullopt, tool + " is not installed"};
    const auto output = dir_ / "log/tool.out";
    std::filesystem::remove(output);
    std::vector<std::string> all{"-h", address()};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = cups_detail::spawn(*program, all, output);
    if (pid < 0) return {std::nullopt, "cannot start " + tool};
    const auto status = cups_detail::wait_for(pid, std::chrono::seconds(10));
    return {status, cups_detail::read_file(output)};
  }

  std::string logs() const {
    return cups_detail::read_file(dir_ / "log/cupsd.out") +
           cups_detail::read_file(dir_ / "log/error_log");
  }

 private:
  void write_configuration() {
    // cupsd refuses to run its helpers as root; as root it takes lp, otherwise the caller.
    std::string user = "lp";
    std::string group = "lp";
    if (::geteuid() != 0) {
      if (const passwd* me = ::getpwuid(::geteuid())) user = me->pw_name;
      if (const struct group* mine = ::getgrgid(::getegid())) group = mine->gr_name;
    }
    const std::string d = dir_.string();
    std::ofstream(dir_ / "conf/cups-files.conf")
        << "User " << user << "\nGroup " << group << "\nSystemGroup root"
        << "\nServerRoot " << d << "/conf\nRequestRoot " << d << "/spool\nTempDir " << d
        << "/spool/tmp\nCacheDir " << d << "/cache\nStateDir " << d << "/state\nErrorLog " << d
        << "/log/error_log\nAccessLog " << d << "/log/access_log\nPageLog " << d
        << "/log/page_log\nPrintcap " << d << "/state/printcap\nFileDevice No\n";
    std::ofstream(dir_ / "conf/cupsd.conf")
        << "LogLevel info\nListen 127.0.0.1:" << port_
        << "\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\nDefaultAuthType None\n"
           "ErrorPolicy abort-job\nIdleExitTimeout 0\nMaxLogSize 0\n"
           "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  }

  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Points this thread's CUPS client calls at a server for as long as it lives.
class ScopedCupsServer {
 public:
  explicit ScopedCupsServer(const std::string& address) { cupsSetServer(address.c_str()); }
  ~ScopedCupsServer() { cupsSetServer(nullptr); }
  ScopedCupsServer(const ScopedCupsServer&) = delete;
  ScopedCupsServer& operator=(const ScopedCupsServer&) = delete;
};

}  // namespace vintrel_test
