#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/single_instance/handover.hpp"

namespace vintrel_lib::shell::single_instance {

// One running instance per user: the first launch listens on a Unix socket, a later launch hands
// its working directory and arguments over to it. The socket lives in /tmp under a predictable
// name, so it is private to its user (mode 0600), a file that is not our own socket is never
// connected to or removed, and a peer of another user is not listened to. When that fixed path
// belongs to another user, the user's own socket path (in a folder private to the user) serves
// instead, under the same rules; a launch looks there first, so that it finds an instance of its
// user's wherever that one listens.
class SingleInstanceGuard {
 public:
  enum class Start {
    listening,    // this process is the one instance
    handed_over,  // a running instance has the message; this process should end
    unguarded,    // neither: run on without the guard
  };

  // Each connection has the whole read timeout to deliver at most max_message_bytes; at most
  // max_connections are served at once, further ones wait in the listen queue.
  struct Limits {
    std::size_t max_message_bytes = 1 << 20;
    std::chrono::milliseconds read_timeout{2000};
    std::size_t max_connections = 32;
  };

  explicit SingleInstanceGuard(std::string socket_path);
  SingleInstanceGuard(std::string socket_path, Limits limits);
  // `user_socket_path` empty: no path of the user's own, another user's socket leaves this
  // launch unguarded.
  SingleInstanceGuard(std::string socket_path, std::string user_socket_path);
  SingleInstanceGuard(std::string socket_path, std::string user_socket_path, Limits limits);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  Start start(const Handover& message);

  // Serves connections side by side and passes each complete hand-over to the callback, on the
  // calling thread, until release(). Returns at once when not listening.
  void serve(const std::function<void(Handover)>& on_handover);

  // Stops serving (waiting for a hand-over in progress) and removes the socket file if it is
  // still the one this guard created. Safe to call more than once.
  void release();

  // The path listened on, or else the fixed one.
  const std::string& socket_path() const { return path_; }
  // Whether this guard listens on the user's own path because another user holds the fixed one.
  bool on_user_path() const { return !user_path_.empty() && path_ == user_path_; }

 private:
  enum class Listen { listening, taken, failed };
  // Nothing when the path belongs to another user.
  std::optional<Start> start_at(const std::string& path, const Handover& message);
  Listen listen_here(const std::string& path);
  // Nothing when nobody listens at the path any more (its file is then removed).
  std::optional<Start> hand_over(const std::string& path, const Handover& message);

  std::string path_;
  std::string user_path_;
  Limits limits_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  dev_t socket_dev_ = 0;
  ino_t socket_ino_ = 0;
  std::mutex mutex_;
  std::condition_variable serving_done_;
  bool serving_ = false;
  bool released_ = false;
};

}  // namespace vintrel_lib::shell::single_instance
