/*
 * Keeps one instance per user by means of a Unix socket. A launch examines the socket file, then
 * either sends its message to the listener behind it or puts a listening socket of its own in
 * place. A listening guard then runs serve(), which polls the listener, the open connections and a
 * stop descriptor in one thread. release() signals that stop descriptor from another thread, waits
 * for the loop to end and only then closes the descriptors. The mutex guards the handover between
 * these two, not the loop itself.
 */
#include "shell/single_instance/guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace vintrel_lib::shell::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor, closed on destruction. A negative value means none, and a moved-from
// object holds -1, so nothing is closed twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::optional<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for a zero byte, which the zeroed structure already holds, so a path
  // as long as sun_path is refused.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// Asks the kernel who is at the other end; when that fails, the peer counts as another user.
bool peer_is_own_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::geteuid();
}

// Goes on after partial sends and interrupts. MSG_NOSIGNAL turns a closed peer into an error
// instead of a SIGPIPE that would end the process.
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

enum class Existing { none, own_socket, other_user, unusable };

// Uses lstat, so a symbolic link is judged itself and is unusable even if it points to a socket.
// The owner is tested before the type: any file of another user gives other_user.
Existing inspect(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return errno == ENOENT ? Existing::none : Existing::unusable;
  if (info.st_uid != ::geteuid()) return Existing::other_user;
  return S_ISSOCK(info.st_mode) ? Existing::own_socket : Existing::unusable;
}

// One connection being read: what it sent so far and when its time is up.
struct Peer {
  Fd fd;
  std::string message;
  Clock::time_point deadline;
};

enum class Read { more, complete, dropped };

// One read per readiness, so that a fast sender cannot keep the others waiting.
Read read_some(Peer& peer, std::size_t max_bytes) {
  char buffer[16384];
  ssize_t n;
  do {
    n = ::recv(peer.fd.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Read::more : Read::dropped;
  // The end of the stream is the only mark that a message is complete; the sender gives it by
  // closing its socket.
  if (n == 0) return Read::complete;
  // Tested before the append, so the stored text never passes the limit; exactly max_bytes is
  // still accepted.
  if (peer.message.size() + static_cast<std::size_t>(n) > max_bytes) return Read::dropped;
  peer.message.append(buffer, static_cast<std::size_t>(n));
  return Read::more;
}

// Milliseconds until the first deadline, rounded up so that poll never wakes just before it;
// -1 (no limit) when nobody is connected.
int poll_timeout(const std::vector<Peer>& peers) {
  if (peers.empty()) return -1;
  auto first = std::min_element(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) {
                 return a.deadline < b.deadline;
               })->deadline;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
  // An overdue deadline gives 0, since a negative value would make poll wait without limit.
  return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// The deadline is fixed here and later reads do not extend it. A connection of another user is
// closed when this returns.
void accept_peer(int listen_fd, std::chrono::milliseconds read_timeout, std::vector<Peer>& peers) {
  Fd connection(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (connection.get() < 0 || !peer_is_own_user(connection.get())) return;
  peers.push_back({std::move(connection), {}, Clock::now() + read_timeout});
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(std::string socket_path)
    : SingleInstanceGuard(std::move(socket_path), Limits{}) {}

SingleInstanceGuard::SingleInstanceGuard(std::string socket_path, Limits limits)
    : path_(std::move(socket_path)), limits_(limits) {}

SingleInstanceGuard::SingleInstanceGuard(std::string socket_path, std::string user_socket_path)
    : SingleInstanceGuard(std::move(socket_path), std::move(user_socket_path), Limits{}) {}

SingleInstanceGuard::SingleInstanceGuard(std::string socket_path, std::string user_socket_path,
                                         Limits limits)
    : path_(std::move(socket_path)), user_path_(std::move(user_socket_path)), limits_(limits) {}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

SingleInstanceGuard::Start SingleInstanceGuard::start(const Handover& message) {
  // The user's instance may listen on the user's path, whoever holds the fixed one by now.
  if (!user_path_.empty() && address_of(user_path_) &&
      inspect(user_path_) == Existing::own_socket) {
    // No value means the file was stale and is now removed, so the launch goes on with the fixed
    // path.
    if (auto handed = hand_over(user_path_, message)) return *handed;
  }
  if (auto started = start_at(path_, message)) return *started;
  if (user_path_.empty()) return Start::unguarded;
  return start_at(user_path_, message).value_or(Start::unguarded);
}

std::optional<SingleInstanceGuard::Start> SingleInstanceGuard::start_at(const std::string& path,
                                                                        const Handover& message) {
  if (!address_of(path)) return Start::unguarded;
  // A second try only when another first launch took the path in between: it is the instance.
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (inspect(path)) {
      case Existing::other_user:
        return std::nullopt;
      case Existing::unusable:
        return Start::unguarded;
      case Existing::own_socket:
        // Without a result the stale file is gone, and this same attempt goes on to listen.
        if (auto handed = hand_over(path, message)) return *handed;
        break;
      case Existing::none:
        break;
    }
    switch (listen_here(path)) {
      case Listen::listening:
        return Start::listening;
      case Listen::failed:
        return Start::unguarded;
      case Listen::taken:
        break;
    }
  }
  return Start::unguarded;
}

std::optional<SingleInstanceGuard::Start> SingleInstanceGuard::hand_over(const std::string& path,
                                                                         const Handover& message) {
  auto address = address_of(path);
  Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!address || client.get() < 0) return Start::unguarded;
  // A running instance that does not accept must not hang this launch.
  timeval patience{2, 0};
  ::setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof(patience));
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) ==
      0) {
    // The listener's user is checked before the working directory and arguments are sent.
    if (!peer_is_own_user(client.get())) return Start::unguarded;
    return send_all(client.get(), encode_handover(message)) ? Start::handed_over : Start::unguarded;
  }
  // ECONNREFUSED means a file without a listener, ENOENT that the file vanished since it was
  // inspected. Any other error, such as a timeout, may come from a live instance, so its file
  // stays.
  if (errno != ECONNREFUSED && errno != ENOENT) return Start::unguarded;
  // Left by an instance that ended without cleaning up.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Start::unguarded;
  return std::nullopt;
}

SingleInstanceGuard::Listen SingleInstanceGuard::listen_here(const std::string& path) {
  // Bound under a name of its own and linked into place only once it listens, so that a launch
  // finding the file always reaches a listener and never takes it for one left by a crash.
  const std::string staging = path + "." + std::to_string(::getpid());
  auto address = address_of(staging);
  Fd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!address || server.get() < 0) return Listen::failed;
  // A process that had the same id may have left this file, and bind fails on an existing name.
  if (inspect(staging) == Existing::own_socket) ::unlink(staging.c_str());
  // The file is created by bind; the mask keeps it private from the first moment.
  mode_t previous = ::umask(0077);
  int bound = ::bind(server.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
  ::umask(previous);
  if (bound != 0) return Listen::failed;
  const bool ready = ::chmod(staging.c_str(), 0600) == 0 &&
                     ::listen(server.get(), static_cast<int>(limits_.max_connections)) == 0;
  // link fails with EEXIST when the path exists, where rename would replace another launch's
  // socket.
  const int linked = ready ? ::link(staging.c_str(), path.c_str()) : -1;
  // Saved at once, because the unlink below may change errno.
  const int link_error = errno;
  ::unlink(staging.c_str());
  if (linked != 0) return ready && link_error == EEXIST ? Listen::taken : Listen::failed;
  struct stat info {};
  int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The device and inode numbers let release() tell this file from a later one at the same path.
  // Both names led to the same inode, so removing the staging name does not matter.
  if (::lstat(path.c_str(), &info) != 0 || stop < 0) {
    if (stop >= 0) ::close(stop);
    ::unlink(path.c_str());
    return Listen::failed;
  }
  std::lock_guard lock(mutex_);
  // From here on path_ is the path in use, which may be the user's own; release() and
  // on_user_path() rely on that.
  path_ = path;
  socket_dev_ = info.st_dev;
  socket_ino_ = info.st_ino;
  listen_fd_ = server.release();
  stop_fd_ = stop;
  return Listen::listening;
}

// The callback runs here without the mutex held. It must not call release(), which would wait for
// this very loop to end.
void SingleInstanceGuard::serve(const std::function<void(Handover)>& on_handover) {
  {
    std::lock_guard lock(mutex_);
    if (listen_fd_ < 0 || released_ || serving_) return;
    serving_ = true;
  }
  std::vector<Peer> peers;
  std::vector<pollfd> fds;
  for (;;) {
    const bool room = peers.size() < limits_.max_connections;
    // The descriptors are read without the mutex, as release() closes them only after serving_ is
    // false. When full, the listener keeps its slot but asks for no events, so peer i stays at
    // index i + 2.
    fds.assign({{stop_fd_, POLLIN, 0}, {listen_fd_, static_cast<short>(room ? POLLIN : 0), 0}});
    for (const Peer& peer : peers) fds.push_back({peer.fd.get(), POLLIN, 0});
    int ready = ::poll(fds.data(), fds.size(), poll_timeout(peers));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[0].revents & POLLIN)) break;

    const auto now = Clock::now();
    std::vector<Peer> open;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      // Tests for any event, not just POLLIN, so that a hang-up or an error is also read and ends
      // the peer.
      Read read = fds[i + 2].revents ? read_some(peers[i], limits_.max_message_bytes) : Read::more;
      if (read == Read::complete) {
        if (auto handover = decode_handover(peers[i].message)) on_handover(std::move(*handover));
      } else if (read == Read::more && now < peers[i].deadline) {
        open.push_back(std::move(peers[i]));
      }
    }
    peers = std::move(open);
    // Accepted last, because a peer added before the loop above would have no entry in fds.
    if (fds[1].revents & POLLIN) accept_peer(listen_fd_, limits_.read_timeout, peers);
  }
  peers.clear();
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
    // serve() never reads this counter, so the descriptor stays readable and the stop is seen even
    // if the loop is busy or has yet to poll.
    [[maybe_unused]] auto written = ::write(stop_fd_, &one, sizeof(one));
  }
  // Closing earlier could let the system reuse the numbers while serve() still polls them.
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
