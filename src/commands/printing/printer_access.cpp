#include "commands/printing/printer_access.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "base/posix_io.hpp"
#include "base/utf8.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::commands::printing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kJobFileAttempts = 64;

// How long one wait of a listing lasts before its deadline is looked at.
constexpr std::chrono::milliseconds kListingSlice{250};

// Until when a connection's waits may go on; whether one was given up for it.
struct Patience {
  Clock::time_point deadline;
  bool gave_up = false;
};

// The library asks this each time a wait on the server has run its slice without news.
int keep_waiting(http_t*, void* data) {
  auto& patience = *static_cast<Patience*>(data);
  if (Clock::now() < patience.deadline) return 1;
  patience.gave_up = true;
  return 0;
}

// A connection to the configured print server in which every wait lasts `slice` and the waits
// end at `deadline`; the connecting itself may take `connect_bound`.
class ServerConnection {
 public:
  ServerConnection(std::chrono::milliseconds connect_bound, Clock::time_point deadline,
                   std::chrono::milliseconds slice)
      : patience_{deadline} {
    const auto start = Clock::now();
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         static_cast<int>(connect_bound.count()), nullptr);
    if (!http_) {
      // Refused at once: nobody is there. Still pending at the bound: somebody is, and is silent.
      patience_.gave_up = errno == ETIMEDOUT || Clock::now() - start >= connect_bound;
      return;
    }
    httpSetTimeout(http_, std::chrono::duration<double>(slice).count(), keep_waiting, &patience_);
  }
  ~ServerConnection() {
    if (http_) httpClose(http_);
  }
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  http_t* http() const { return http_; }
  bool gave_up() const { return patience_.gave_up; }

 private:
  Patience patience_;
  http_t* http_ = nullptr;
};

// One Print-Job request on a connection of its own, with no job options: the bytes are already
// in the printer's own language, and CUPS types a file that starts with ESC @ as raw, so it
// reaches the queue unfiltered. Any stall of `stall` gives the job up.
base::Result<void> send_job(const std::string& queue, const std::string& path,
                            std::chrono::milliseconds stall) {
  const ServerConnection server(stall, Clock::time_point::min(), stall);
  if (server.gave_up()) return base::fail(kPrintNoAnswer);
  if (!server.http()) return base::fail(kSubmitFailure);
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, path.c_str());
  const std::string resource = "/printers/" + queue;
  // Takes the request and frees it.
  ipp_t* response = cupsDoFileRequest(server.http(), request, resource.c_str(), path.c_str());
  ipp_attribute_t* job = response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING
                             ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)
                             : nullptr;
  const bool accepted = job && ippGetInteger(job, 0) != 0;
  ippDelete(response);
  if (server.gave_up()) return base::fail(kPrintNoAnswer);
  if (!accepted) return base::fail(kSubmitFailure);
  return {};
}

// One code point read from the UTF-8 text at `at`; nothing for a malformed sequence.
// The code points Unicode gives the White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::optional<PrinterRecord> first_where(const std::vector<PrinterRecord>& printers,
                                         std::string PrinterRecord::*field, std::string_view name) {
  for (const PrinterRecord& printer : printers) {
    if (printer.*field == name) return printer;
  }
  return std::nullopt;
}

}  // namespace

std::string_view state_name(PrinterState state) {
  switch (state) {
    case PrinterState::Ready:
      return "READY";
    case PrinterState::Offline:
      return "OFFLINE";
    case PrinterState::Paused:
      return "PAUSED";
    case PrinterState::Printing:
      return "PRINTING";
    case PrinterState::Unknown:
      break;
  }
  return "UNKNOWN";
}

std::uint32_t parse_state_number(const char* text) {
  if (!text) return 0;
  std::string_view digits(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint32_t>(c - '0');
    if (value > (std::numeric_limits<std::uint32_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

PrinterState printer_state(const char* state_option, const char* reasons_option) {
  if (reasons_option && std::strstr(reasons_option, "offline-report")) {
    return PrinterState::Offline;
  }
  switch (parse_state_number(state_option)) {
    case kIppStateIdle:
      return PrinterState::Ready;
    case kIppStateProcessing:
      return PrinterState::Printing;
    case kIppStateStopped:
      return PrinterState::Paused;
    default:
      return PrinterState::Unknown;
  }
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto c = decode_utf8_at(text, begin);
    if (!c.valid || !is_white_space(c.code_point)) break;
    begin += c.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the lead byte of the last code point (at most three continuation bytes).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const auto c = decode_utf8_at(text, start);
    if (!c.valid || start + c.length != end || !is_white_space(c.code_point)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

PrinterRecord record_from_dest(const cups_dest_t& dest) {
  const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
  std::string queue = dest.name ? dest.name : "";
  std::string shown = info ? trim_white_space(info) : std::string();
  // A queue made without a description would be an empty entry that nothing could print to.
  if (shown.empty()) shown = queue;
  return PrinterRecord{
      .display_name = std::move(shown),
      .destination_name = std::move(queue),
      .is_default = dest.is_default == 1,
      .state =
          printer_state(cupsGetOption("printer-state", dest.num_options, dest.options),
                        cupsGetOption("printer-state-reasons", dest.num_options, dest.options)),
  };
}

std::optional<PrinterRecord> find_in(const std::vector<PrinterRecord>& printers,
                                     std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (auto shown = first_where(printers, &PrinterRecord::display_name, name)) return shown;
  return first_where(printers, &PrinterRecord::destination_name, name);
}

std::string server_name() {
  const std::string server = cupsServer();
  if (server.starts_with("/")) return server;
  return server + ":" + std::to_string(ippPort());
}

base::Result<std::vector<PrinterRecord>> list_printers(std::chrono::milliseconds bound) {
  const ServerConnection server(bound, Clock::now() + bound, kListingSlice);
  if (server.gave_up()) return base::fail(kListNoAnswer);
  std::vector<PrinterRecord> printers;
  if (!server.http()) return printers;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(server.http(), &dests);
  printers.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) printers.push_back(record_from_dest(dests[i]));
  cupsFreeDests(count, dests);
  // A list the server stopped answering half-way through is no list.
  if (server.gave_up()) return base::fail(kListNoAnswer);
  return printers;
}

base::Result<std::optional<PrinterRecord>> find_printer(std::string_view name) {
  auto printers = list_printers();
  if (!printers) return base::fail(printers.error());
  return find_in(printers.value(), name);
}

std::string bracketed_names(const std::vector<PrinterRecord>& printers) {
  std::string out = "[";
  for (const PrinterRecord& printer : printers) {
    if (out.size() > 1) out += ", ";
    out += shell::logging::debug_quoted(printer.display_name);
  }
  return out + "]";
}

std::string nanosecond_stem() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() %
                        1'000'000'000);
}

base::Result<std::filesystem::path> write_job_file(const std::filesystem::path& folder,
                                                   std::span<const std::uint8_t> bytes,
                                                   const std::function<std::string()>& next_name) {
  for (int attempt = 0; attempt < kJobFileAttempts; ++attempt) {
    const std::filesystem::path path = folder / next_name();
    // O_EXCL also refuses a dangling link, so nothing planted at the name is written through.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      break;
    }
    const bool written = write_all(fd, bytes.data(), bytes.size()) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed) return path;
    ::unlink(path.c_str());
    break;
  }
  return base::fail(kTempFileFailure);
}

base::Result<void> submit(const PrinterRecord& printer, std::span<const std::uint8_t> bytes,
                          const std::filesystem::path& temp_folder,
                          std::chrono::milliseconds stall) {
  auto file = write_job_file(temp_folder, bytes);
  if (!file) return base::fail(file.error());
  const std::string path = file.value().string();
  auto sent = send_job(printer.destination_name, path, stall);
  // CUPS has read the whole file or given up by the time the request returns.
  ::unlink(path.c_str());
  return sent;
}

}  // namespace vintrel_lib::commands::printing
