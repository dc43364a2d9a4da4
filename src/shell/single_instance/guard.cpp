#include "shell/single_instance/guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace vintrel_lib::shell::single_instance {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::optional<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

bool peer_is_own_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::geteuid();
}

bool send_all(int fd, const std::string& message) {
  std::size_t sent = 0;
  while (sent < message.size()) {
    ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

enum class Existing { none, own_socket, foreign };

Existing inspect(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return errno == ENOENT ? Existing::none : Existing::foreign;
  if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) return Existing::foreign;
  return Existing::own_socket;
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(std::string socket_path)
    : SingleInstanceGuard(std::move(socket_path), Limits{}) {}

SingleInstanceGuard::SingleInstanceGuard(std::string socket_path, Limits limits)
    : path_(std::move(socket_path)), limits_(limits) {}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

SingleInstanceGuard::Start SingleInstanceGuard::start(const Handover& message) {
  auto address = address_of(path_);
  if (!address) return Start::unguarded;
  Existing existing = inspect(path_);
  if (existing == Existing::foreign) return Start::unguarded;

  if (existing == Existing::own_socket) {
    Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) return Start::unguarded;
    // A running instance that does not accept must not hang this launch.
    timeval patience{2, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof(patience));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) ==
        0) {
      if (!peer_is_own_user(client.get())) return Start::unguarded;
      return send_all(client.get(), encode_handover(message)) ? Start::handed_over
                                                              : Start::unguarded;
    }
    if (errno != ECONNREFUSED && errno != ENOENT) return Start::unguarded;
    // Left by an instance that ended without cleaning up.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return Start::unguarded;
  }
  return listen_here() ? Start::listening : Start::unguarded;
}

bool SingleInstanceGuard::listen_here() {
  auto address = address_of(path_);
  Fd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!address || server.get() < 0) return false;
  // The file is created by bind; the mask keeps it private from the first moment.
  mode_t previous = ::umask(0077);
  int bound = ::bind(server.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
  ::umask(previous);
  if (bound != 0) return false;
  struct stat info {};
  if (::chmod(path_.c_str(), 0600) != 0 || ::lstat(path_.c_str(), &info) != 0 ||
      ::listen(server.get(), 16) != 0) {
    ::unlink(path_.c_str());
    return false;
  }
  int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) {
    ::unlink(path_.c_str());
    return false;
  }
  std::lock_guard lock(mutex_);
  socket_dev_ = info.st_dev;
  socket_ino_ = info.st_ino;
  listen_fd_ = server.release();
  stop_fd_ = stop;
  return true;
}

bool SingleInstanceGuard::read_message(int connection, std::string& message) const {
  auto deadline = std::chrono::steady_clock::now() + limits_.read_timeout;
  char buffer[16384];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{connection, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
    ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (message.size() + static_cast<std::size_t>(n) > limits_.max_message_bytes) return false;
    message.append(buffer, static_cast<std::size_t>(n));
  }
}

void SingleInstanceGuard::serve(const std::function<void(Handover)>& on_handover) {
  {
    std::lock_guard lock(mutex_);
    if (listen_fd_ < 0 || released_ || serving_) return;
    serving_ = true;
  }
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) break;
    if (!(fds[0].revents & POLLIN)) continue;
    Fd connection(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) continue;
    if (!peer_is_own_user(connection.get())) continue;
    std::string message;
    if (!read_message(connection.get(), message)) continue;
    if (auto handover = decode_handover(message)) on_handover(std::move(*handover));
  }
  std::lock_guard lock(mutex_);
  serving_ = false;
  serving_done_.notify_all();
}

void SingleInstanceGuard::release() {
  std::unique_lock lock(mutex_);
  if (released_) return;
  released_ = true;
  if (stop_fd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_fd_, &one, sizeof(one));
  }
  serving_done_.wait(lock, [this] { return !serving_; });
  if (listen_fd_ >= 0) {
    struct stat info {};
    // Only the file this guard bound: a later instance may already own the path.
    if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == socket_dev_ &&
        info.st_ino == socket_ino_) {
      ::unlink(path_.c_str());
    }
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
  if (stop_fd_ >= 0) {
    ::close(stop_fd_);
    stop_fd_ = -1;
  }
}

}  // namespace vintrel_lib::shell::single_instance
