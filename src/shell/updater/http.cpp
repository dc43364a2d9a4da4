/*
 * Parses URLs with libcurl and fetches a single resource over HTTPS into memory, up to a size
 * limit. https_get keeps a Transfer on its stack and runs the request, during which curl hands the
 * body to on_write piece by piece; the first piece goes through start, which judges the status and
 * the announced length. A refusal is noted in the Transfer and stops curl through the callback's
 * return value, and https_get then reports that note ahead of curl's own error.
 */
#include "shell/updater/http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "build_config.hpp"

namespace vintrel_lib::shell::updater {
namespace {

void init_curl() {
  static std::once_flag once;
  // call_once makes concurrent first callers wait until the global set-up is complete.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The pointers are borrowed from https_get and hold only while its request runs.
struct Transfer {
  CURL* easy = nullptr;
  const HttpRequest* request = nullptr;
  const ChunkCallback* on_chunk = nullptr;
  std::string body;
  bool started = false;
  std::optional<std::string> failure;  // why the write callback stopped the transfer
};

bool successful(long status) { return status >= 200 && status <= 299; }

std::string status_failure(long status) {
  return "the server answered with HTTP status " + std::to_string(status);
}

// Before the first chunk: the status and the announced length decide whether to go on at all.
bool start(Transfer& transfer) {
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  if (!successful(status)) {
    transfer.failure = status_failure(status);
    return false;
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  // Tested before the reserve below, so an oversized announcement cannot claim memory. An unknown
  // or zero length passes, and on_write then counts what really arrives.
  if (announced > 0 && static_cast<std::uint64_t>(announced) > transfer.request->max_body) {
    transfer.failure = "the server announced " + std::to_string(announced) +
                       " bytes, more than the limit of " +
                       std::to_string(transfer.request->max_body);
    return false;
  }
  if (announced > 0) transfer.body.reserve(static_cast<std::size_t>(announced));
  transfer.started = true;
  return true;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Returning less than the given length makes curl abort the transfer with a write error.
  if (!transfer.started && !start(transfer)) return 0;
  // With a limit of 100 and 90 bytes held, a chunk of 10 is kept and one of 11 is refused. The
  // test precedes the callback, so reported lengths never add up to more than the limit.
  if (transfer.body.size() + length > transfer.request->max_body) {
    transfer.failure =
        "the body is larger than the limit of " + std::to_string(transfer.request->max_body);
    return 0;
  }
  // Calling an empty std::function would throw, so the default callback is skipped.
  if (*transfer.on_chunk) {
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::optional<std::uint64_t> total;
    if (announced >= 0) total = static_cast<std::uint64_t>(announced);
    (*transfer.on_chunk)(length, total);
  }
  transfer.body.append(data, length);
  return length;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  init_curl();
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return fail("out of memory");
  const std::string copy(text);
  // curl reads the text as a C string and would silently ignore whatever follows a NUL.
  if (copy.find('\0') != std::string::npos) return fail("the URL holds a NUL byte");
  // Without flags curl does not guess a scheme, so a text such as "example.org/x" is refused.
  if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), 0)) {
    return fail(curl_url_strerror(code));
  }
  Url url;
  char* part = nullptr;
  if (const CURLUcode code = curl_url_get(handle.get(), CURLUPART_URL, &part, 0)) {
    return fail(curl_url_strerror(code));
  }
  // curl allocates each part; it is copied here and must be released with curl_free before the
  // pointer is used again.
  url.text = part;
  curl_free(part);
  if (const CURLUcode code = curl_url_get(handle.get(), CURLUPART_SCHEME, &part, 0)) {
    return fail(curl_url_strerror(code));
  }
  url.scheme = part;
  curl_free(part);
  return url;
}

Result<std::string> https_get(const HttpRequest& request, const ChunkCallback& on_chunk) {
  init_curl();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return fail("the HTTP client could not be started");
  const std::string accept = "Accept: " + request.accept;
  // curl keeps a pointer to this list instead of copying it, so it must outlive the request.
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
  const std::string agent = std::string("vintrel-updater/") + config::kVersionText;
  char error_buffer[CURL_ERROR_SIZE] = "";
  Transfer transfer;
  transfer.easy = easy.get();
  transfer.request = &request;
  transfer.on_chunk = &on_chunk;

  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Only HTTPS, for the address itself and for every redirect.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file->c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // No overall limit (a large bundle on a slow line may take long), but a dead line ends.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  // Together with the next line: less than 1 byte per second for 60 seconds ends the transfer.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(h);
  if (transfer.failure) return fail(*transfer.failure);
  if (code != CURLE_OK) {
    std::string message = curl_easy_strerror(code);
    if (error_buffer[0] != '\0') message += ": " + std::string(error_buffer);
    return fail(message);
  }
  // A response without a body may never reach on_write, so an empty 404 is caught only here.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (!successful(status)) return fail(status_failure(status));
  // A member is not moved implicitly on return; without std::move the whole body would be copied.
  return std::move(transfer.body);
}

}  // namespace vintrel_lib::shell::updater
