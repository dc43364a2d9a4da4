#include "sentry/transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "build_config.hpp"
#include "sentry/envelope.hpp"

namespace vintrel_lib::sentry {
namespace {

using namespace std::chrono_literals;

constexpr auto kDefaultBackoff = 60s;
// Far beyond any run of the program, small enough to add to a clock without overflow.
constexpr long long kLongestBackoff = 1'000'000'000;

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Whole seconds, a fraction rounded up; nothing for anything but a plain number.
std::optional<long long> parse_seconds(std::string_view text) {
  text = trim(text);
  auto dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
  };
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  long long seconds = 0;
  for (char c : whole) seconds = std::min(kLongestBackoff, seconds * 10 + (c - '0'));
  if (fraction.find_first_not_of('0') != std::string_view::npos) ++seconds;
  return std::min(seconds, kLongestBackoff);
}

bool header_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  return true;
}

size_t collect_header(char* data, size_t size, size_t count, void* target) {
  auto* answer = static_cast<RateLimitAnswer*>(target);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) *answer = {};  // a new response, after a 100 Continue say
  if (header_is(line, "retry-after")) {
    answer->retry_after = std::string(trim(line.substr(sizeof "retry-after")));
  } else if (header_is(line, "x-sentry-rate-limits")) {
    answer->sentry_rate_limits = std::string(trim(line.substr(sizeof "x-sentry-rate-limits")));
  }
  return size * count;
}

size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

std::optional<std::chrono::seconds> error_backoff(const RateLimitAnswer& answer) {
  if (answer.sentry_rate_limits) {
    long long longest = 0;
    for (auto entry : split(*answer.sentry_rate_limits, ',')) {
      auto fields = split(trim(entry), ':');
      if (fields.size() < 2) continue;
      auto seconds = parse_seconds(fields[0]);
      if (!seconds) continue;
      bool applies = trim(fields[1]).empty();
      for (auto category : split(fields[1], ';')) applies = applies || trim(category) == "error";
      if (applies) longest = std::max(longest, *seconds);
    }
    if (longest == 0) return std::nullopt;
    return std::chrono::seconds(longest);
  }
  if (answer.status != 429) return std::nullopt;
  if (!answer.retry_after) return kDefaultBackoff;
  if (auto seconds = parse_seconds(*answer.retry_after)) return std::chrono::seconds(*seconds);
  std::time_t until = ::curl_getdate(answer.retry_after->c_str(), nullptr);
  if (until < 0) return kDefaultBackoff;
  std::time_t now = std::time(nullptr);
  return std::chrono::seconds(
      std::min<long long>(std::max<long long>(until - now, 0), kLongestBackoff));
}

struct Transport::State {
  Dsn dsn;
  TransportSettings settings;
  std::string url;
  std::string auth;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;
  bool busy = false;
  bool stopping = false;
  bool exited = false;
  Clock::time_point limited_until{};
  CURLM* multi = nullptr;
  std::atomic<bool> abort{false};

  // One POST; nothing when no answer came.
  std::optional<RateLimitAnswer> send(const std::string& envelope) {
    CURL* easy = ::curl_easy_init();
    if (easy == nullptr) return std::nullopt;
    std::string auth_line = "X-Sentry-Auth: " + auth;
    std::string type_line = std::string("Content-Type: ") + kEnvelopeContentType;
    curl_slist* headers = ::curl_slist_append(nullptr, type_line.c_str());
    headers = ::curl_slist_append(headers, auth_line.c_str());
    headers = ::curl_slist_append(headers, "Expect:");
    RateLimitAnswer answer;
    std::string agent = std::string("vintrel-native/") + config::kVersionText;
    ::curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    ::curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    ::curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    ::curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    ::curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    ::curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    ::curl_easy_setopt(easy, CURLOPT_POSTFIELDS, envelope.data());
    ::curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    ::curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(settings.connect_timeout.count()));
    ::curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(settings.request_timeout.count()));
    ::curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collect_header);
    ::curl_easy_setopt(easy, CURLOPT_HEADERDATA, &answer);
    ::curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard_body);

    std::optional<RateLimitAnswer> result;
    if (::curl_multi_add_handle(multi, easy) == CURLM_OK) {
      int running = 1;
      while (!abort.load()) {
        if (::curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
        ::curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      }
      int left = 0;
      while (CURLMsg* message = ::curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy &&
            message->data.result == CURLE_OK) {
          ::curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
          result = answer;
        }
      }
      ::curl_multi_remove_handle(multi, easy);
    }
    ::curl_easy_cleanup(easy);
    ::curl_slist_free_all(headers);
    return result;
  }

  void run() {
    for (;;) {
      std::string envelope;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) break;
        envelope = std::move(queue.front());
        queue.pop_front();
        if (Clock::now() < limited_until) {
          changed.notify_all();
          continue;
        }
        busy = true;
      }
      auto answer = send(envelope);
      {
        std::lock_guard lock(mutex);
        busy = false;
        if (answer) {
          if (auto backoff = error_backoff(*answer)) {
            limited_until = std::max(limited_until, Clock::now() + *backoff);
          }
        }
      }
      changed.notify_all();
    }
    std::lock_guard lock(mutex);
    ::curl_multi_cleanup(multi);
    multi = nullptr;
    queue.clear();
    exited = true;
    changed.notify_all();
  }
};

Transport::Transport(Dsn dsn, TransportSettings settings) : state_(std::make_shared<State>()) {
  ::curl_global_init(CURL_GLOBAL_DEFAULT);
  state_->url = dsn.envelope_url();
  state_->auth = dsn.auth_header(std::string("vintrel-native/") + config::kVersionText);
  state_->dsn = std::move(dsn);
  state_->settings = settings;
  state_->multi = ::curl_multi_init();
  if (state_->multi == nullptr) {
    state_->stopping = state_->exited = true;
    return;
  }
  // The thread keeps the state alive, so it may outlive a transport abandoned at exit.
  std::thread([state = state_] { state->run(); }).detach();
}

Transport::~Transport() { close(Clock::now()); }

bool Transport::enqueue(std::string envelope) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping || Clock::now() < state_->limited_until ||
        state_->queue.size() >= state_->settings.queue_capacity) {
      return false;
    }
    state_->queue.push_back(std::move(envelope));
  }
  state_->changed.notify_all();
  return true;
}

bool Transport::flush(Clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_until(lock, deadline, [&] {
    return state_->exited || (state_->queue.empty() && !state_->busy);
  }) && !state_->exited;
}

void Transport::close(Clock::time_point deadline) {
  (void)flush(deadline);
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->abort = true;
  if (state_->multi != nullptr) ::curl_multi_wakeup(state_->multi);
  state_->changed.notify_all();
  // A transfer stops within a moment of being woken; one stuck beyond that (a name lookup, say)
  // is left to end with the process.
  state_->changed.wait_until(lock, std::max(deadline, Clock::now()) + 200ms,
                             [&] { return state_->exited; });
}

}  // namespace vintrel_lib::sentry
