/*
 * Answers HTTP requests on the loopback interface so that a test can check what a client really
 * sends. One server thread takes connections one after another: it reads a request, builds the
 * answer from the current settings, records the request, wakes wait_for() and then either replies
 * and closes or keeps the connection open. The test's thread changes the settings and reads the
 * records under the same mutex. The socket is listening before the constructor returns, so port()
 * can be used at once.
 */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vintrel_test {

// An error-reporting service on 127.0.0.1 and a free port, in a thread of the test: it records
// every request and answers as told, or never.
class FakeCollector {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };

  FakeCollector() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname() below writes the chosen one back
    // into address.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~FakeCollector() {
    // One byte in the pipe wakes the server thread from its poll. The descriptors are closed after
    // the join, because until then the thread may still be using them.
    char byte = 0;
    (void)::write(stop_[1], &byte, 1);
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  FakeCollector(const FakeCollector&) = delete;
  FakeCollector& operator=(const FakeCollector&) = delete;

  int port() const { return port_; }

  std::string dsn() const {
    return "http://0123456789abcdef0123456789abcdef@127.0.0.1:" + std::to_string(port_) +
           "/1234567890123456";
  }

  // Every following request is answered with this status and these extra headers.
  void answer_with(int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
    std::lock_guard lock(mutex_);
    status_ = status;
    headers_ = std::move(headers);
    // Also ends the silent mode set by never_answer(). The new headers replace the earlier ones.
    silent_ = false;
  }

  // Every following request is read and then left without an answer until the end.
  void never_answer() {
    std::lock_guard lock(mutex_);
    silent_ = true;
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  void forget_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

  // Whether at least this many requests came within the time.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Counts what has been recorded since the last forget_requests(), including requests from
    // before this call, so it can return true without waiting.
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      // A failed poll, for example one interrupted by a signal, is simply tried again.
      if (::poll(fds, 2, -1) < 0) continue;
      // Looked at before the listener, so a connection that is pending when the stop arrives is
      // not served.
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Request request;
      // A request that breaks off or stalls is neither recorded nor answered.
      if (!read_request(client, request)) {
        ::close(client);
        continue;
      }
      bool silent;
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        silent = silent_;
        answer = "HTTP/1.1 " + std::to_string(status_) + " Answer\r\nContent-Length: 0\r\n";
        for (const auto& [name, value] : headers_) answer += name + ": " + value + "\r\n";
        answer += "Connection: close\r\n\r\n";
        // Recorded before the answer is sent, so a client that has its answer can rely on
        // requests() containing the request.
        requests_.push_back(std::move(request));
      }
      arrived_.notify_all();
      if (silent) {
        // Keeping the descriptor open makes the client wait; closing it would show up as an ended
        // connection instead.
        held_.push_back(client);
        continue;
      }
      (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  // Reads one request with a Content-Length body; gives up after a second of silence.
  static bool read_request(int fd, Request& request) {
    std::string data;
    std::size_t header_end = std::string::npos;
    std::size_t body_size = 0;
    for (;;) {
      // The 4 is the length of the blank-line marker "\r\n\r\n". With the marker at offset 100 and
      // a body of 20 bytes, reading ends at 124 bytes or more.
      if (header_end != std::string::npos && data.size() >= header_end + 4 + body_size) break;
      pollfd in{fd, POLLIN, 0};
      if (::poll(&in, 1, 1000) <= 0) return false;
      char buffer[8192];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
      if (header_end == std::string::npos) {
        // The marker may be split between two reads, so the search covers everything received so
        // far.
        header_end = data.find("\r\n\r\n");
        if (header_end == std::string::npos) continue;
        parse_head(data.substr(0, header_end), request);
        auto length = request.headers.find("content-length");
        // Without a Content-Length the body counts as empty and the request is complete with its
        // head.
        body_size = length == request.headers.end() ? 0 : std::stoul(length->second);
      }
    }
    request.body = data.substr(header_end + 4, body_size);
    return true;
  }

  static void parse_head(const std::string& head, Request& request) {
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    std::size_t space = first.find(' ');
    request.method = first.substr(0, space);
    // For "POST /api/1/ HTTP/1.1" the spaces are at 4 and 12, so the path starts at 5 and is 12 -
    // 4 - 1 = 7 characters long.
    request.path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
    while (line_end != std::string::npos) {
      std::size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      // The last line has no line break after it: line_end is then npos, substr() takes the rest,
      // and the loop ends after this line.
      std::string line = head.substr(start, line_end - start);
      std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      // std::tolower() needs a value in the range of unsigned char; a negative char would be
      // undefined behavior.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t value = line.find_first_not_of(' ', colon + 1);
      // Leading spaces are dropped, a header without a value is stored as empty, and a repeated
      // header keeps its last value.
      request.headers[name] = value == std::string::npos ? "" : line.substr(value);
    }
  }

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  std::vector<int> held_;  // connections left unanswered, touched by the server thread only

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Request> requests_;
  int status_ = 200;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool silent_ = false;
};

}  // namespace vintrel_test
