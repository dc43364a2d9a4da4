/*
 * Records a fatal signal to disk and turns such records into events on a later start. install()
 * fills the global record and both file names ahead of time, because the handler may not allocate;
 * the handler adds only what the crash itself tells, writes a temporary file and renames it.
 * Later, pending_records() lists the files, read_record() checks one and event_of() converts it.
 * The record is written as raw memory, so writer and reader must agree on the layout of Record,
 * which the magic and the stored size check.
 */
#include "sentry/crash_record.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/posix_io.hpp"

namespace vintrel_lib::sentry::crash {
namespace {

constexpr char kMagic[8] = {'V', 'N', 'T', 'R', 'C', 'R', 'S', '1'};
constexpr const char* kRecordPrefix = "crash-";
constexpr const char* kRecordSuffix = ".record";
// The leading dot keeps an unfinished file from matching kRecordPrefix, so pending_records() can
// tell the two kinds apart.
constexpr const char* kTempPrefix = ".crash-";
constexpr const char* kTempSuffix = ".tmp";

// Everything the handler touches is prepared in advance: it allocates nothing.
Record g_record;
// Also compared in pending_records(), so that this process does not pick up its own files.
char g_record_path[PATH_MAX];
char g_temp_path[PATH_MAX];
// Indexed by signal number, hence NSIG entries rather than one for each handled signal.
struct sigaction g_previous[NSIG];
std::atomic<bool> g_installed{false};
// Set by the first fatal signal and never cleared, so a further one, even a fault inside the
// handler, skips the recording and goes straight to the earlier action.
std::atomic<bool> g_crashing{false};
// Read by the handler, so it must be lock-free.
std::atomic<bool> g_consent{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Gives the program counter at the moment of the signal, or 0 when there is no context or the
// architecture has no case here; the handler takes 0 as unknown.
std::uint64_t interrupted_address(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc == nullptr) return 0;
#if defined(__x86_64__)
  return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uint64_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

void on_fatal_signal(int signal_number, siginfo_t* info, void* context) {
  int saved_errno = errno;
  if (!g_crashing.exchange(true)) {
    g_record.signal_number = signal_number;
    g_record.signal_code = info != nullptr ? info->si_code : 0;
    // SIGABRT comes from a call and not from a memory access, so si_addr has no meaning for it and
    // 0 is stored.
    g_record.fault_address =
        info != nullptr && signal_number != SIGABRT
            ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info->si_addr))
            : 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    g_record.seconds = now.tv_sec;
    g_record.nanoseconds = now.tv_nsec;
    g_record.consent_when_written = g_consent.load() ? 1 : 0;

    // The stack as the unwinder sees it from here runs through this handler and the signal
    // frame; the report starts at the interrupted instruction.
    void* stack[kMaxFrames + 8];
    int depth = ::backtrace(stack, static_cast<int>(std::size(stack)));
    std::uint64_t pc = interrupted_address(context);
    int first = 0;
    while (first < depth && reinterpret_cast<std::uintptr_t>(stack[first]) != pc) ++first;
    std::uint32_t count = 0;
    // When the interrupted address is found, say at index 2, the two handler entries before it are
    // dropped. When it is not, it is put in front by itself if known, and the whole trace follows,
    // handler frames included, so that no caller is lost.
    if (first == depth) {
      first = 0;
      if (pc != 0) g_record.frames[count++] = pc;
    }
    for (int i = first; i < depth && count < kMaxFrames; ++i) {
      g_record.frames[count++] = reinterpret_cast<std::uintptr_t>(stack[i]);
    }
    g_record.frame_count = count;

    // O_NOFOLLOW makes the open fail if the name is a symbolic link, and mode 0600 keeps the
    // record readable by its owner only.
    int fd = ::open(g_temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      bool written = write_all(fd, &g_record, sizeof g_record) == 0;
      ::close(fd);
      // Renamed only when whole, so the next start never reads half a record.
      if (written) ::rename(g_temp_path, g_record_path);
    }
  }
  // Ends the process the way it would have ended without us: the earlier action, then the
  // signal again (a fault raises it anew as soon as the handler returns).
  ::sigaction(signal_number, &g_previous[signal_number], nullptr);
  // The signal is blocked while its own handler runs, so the one raised next stays pending and
  // reaches the restored action once the handler returns.
  errno = saved_errno;
  ::raise(signal_number);
}

bool format_path(char* out, const std::filesystem::path& folder, const char* prefix,
                 const std::string& id, const char* suffix) {
  // The length test leaves room for the terminating zero that the copy includes; a path is refused
  // rather than cut, since a shortened name would point elsewhere.
  std::string path = (folder / (prefix + id + suffix)).string();
  if (path.size() >= PATH_MAX) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

void fill_images() {
  auto images = loaded_images();
  std::uint32_t count = 0;
  for (const auto& image : images) {
    // Images beyond the limit are left out, and frames inside them will later find no image.
    if (count == kMaxImages) break;
    ImageSlot& slot = g_record.images[count++];
    slot.start = image.start;
    slot.size = image.size;
    slot.build_id_size = static_cast<std::uint8_t>(std::min(image.build_id.size(), kBuildIdSize));
    std::memcpy(slot.build_id, image.build_id.data(), slot.build_id_size);
    // At most 63 bytes of the name are copied, which keeps the last of the 64 for the terminator.
    std::size_t length = std::min(image.name.size(), kImageNameSize - 1);
    std::memcpy(slot.name, image.name.data(), length);
    slot.name[length] = '\0';
  }
  g_record.image_count = count;
}

bool has_name(const std::filesystem::path& file, const char* prefix, const char* suffix) {
  std::string name = file.filename().string();
  return name.starts_with(prefix) && name.ends_with(suffix) &&
         name.size() > std::strlen(prefix) + std::strlen(suffix);
}

std::string description(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
      return "Segmentation fault";
    case SIGBUS:
      return "Bus error";
    case SIGILL:
      return "Illegal instruction";
    case SIGFPE:
      return "Floating-point exception";
    case SIGABRT:
      return "Aborted";
    default:
      return "Fatal signal";
  }
}

}  // namespace

bool install(const std::filesystem::path& folder) {
  if (g_installed.load()) return true;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  ::chmod(folder.c_str(), 0700);

  // The process id alone can come round again in a later run; the piece of a fresh event id keeps
  // the names apart.
  std::string id = std::to_string(::getpid()) + "-" + new_event_id().substr(0, 8);
  // The whole structure goes to disk, so unused frames, image slots and padding must hold zeros
  // and not leftovers.
  std::memset(&g_record, 0, sizeof g_record);
  if (!format_path(g_record_path, folder, kRecordPrefix, id, kRecordSuffix) ||
      !format_path(g_temp_path, folder, kTempPrefix, id, kTempSuffix)) {
    return false;
  }
  std::memcpy(g_record.magic, kMagic, sizeof kMagic);
  g_record.record_size = sizeof(Record);
  fill_images();

  // The first backtrace loads the unwinder, which must not happen inside a handler.
  void* warm[4];
  (void)::backtrace(warm, 4);

  // A stack overflow leaves no stack to run the handler on but this one.
  static std::vector<char> alternate(
      std::max<std::size_t>(65536, static_cast<std::size_t>(SIGSTKSZ)));
  // The buffer is static because the kernel goes on using it as the signal stack after install()
  // has returned.
  stack_t stack{};
  stack.ss_sp = alternate.data();
  stack.ss_size = alternate.size();
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  // SA_SIGINFO delivers the fault details and the context the handler reads; without SA_ONSTACK
  // the alternate stack would not be used.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigemptyset(&action.sa_mask);
  for (int signal_number : kSignals)
    ::sigaction(signal_number, &action, &g_previous[signal_number]);
  // Set last, so an attempt that failed earlier can be repeated, while a call after success
  // returns at once.
  g_installed = true;
  return true;
}

void set_consent(bool given) { g_consent = given; }

bool written_with_consent(const Record& record) { return record.consent_when_written == 1; }

// The range check guards the array index; before install() there is no saved action to put back.
void restore_previous_action(int signal_number) {
  if (!g_installed.load() || signal_number <= 0 || signal_number >= NSIG) return;
  ::sigaction(signal_number, &g_previous[signal_number], nullptr);
}

std::vector<std::filesystem::path> pending_records(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> records;
  std::error_code error;
  // A folder that cannot be opened gives an empty list, and an error on the way ends the loop with
  // the records found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const auto& file = it->path();
    if (has_name(file, kRecordPrefix, kRecordSuffix)) {
      if (file.string() != g_record_path) records.push_back(file);
    } else if (has_name(file, kTempPrefix, kTempSuffix) && file.string() != g_temp_path) {
      // A separate error_code, because a failed deletion stored in error would end the loop.
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  }
  // Directory order is unspecified, so sorting makes the result repeatable. It is by path text,
  // not by time: "crash-10-" comes before "crash-9-".
  std::sort(records.begin(), records.end());
  return records;
}

std::optional<Record> read_record(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  Record record;
  if (!in.read(reinterpret_cast<char*>(&record), sizeof record)) return std::nullopt;
  // The file must end exactly where the record does; longer files are refused as well as shorter
  // ones.
  if (in.peek() != std::ifstream::traits_type::eof()) return std::nullopt;
  // The counts are checked because event_of() uses them as loop bounds over the fixed arrays.
  if (std::memcmp(record.magic, kMagic, sizeof kMagic) != 0 ||
      record.record_size != sizeof(Record) || record.frame_count > kMaxFrames ||
      record.image_count > kMaxImages) {
    return std::nullopt;
  }
  return record;
}

Event event_of(const Record& record) {
  auto time = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(record.seconds) + std::chrono::nanoseconds(record.nanoseconds)));
  Event event = base_event(time);

  std::vector<Image> images;
  images.reserve(record.image_count);
  for (std::uint32_t i = 0; i < record.image_count; ++i) {
    const ImageSlot& slot = record.images[i];
    Image image;
    image.start = slot.start;
    image.size = slot.size;
    // read_record() does not check the sizes inside a slot, so the build id length is capped here
    // and strnlen stops at the array's end even without a terminator.
    image.build_id.assign(reinterpret_cast<const char*>(slot.build_id),
                          std::min<std::size_t>(slot.build_id_size, kBuildIdSize));
    image.name.assign(slot.name, strnlen(slot.name, kImageNameSize));
    images.push_back(std::move(image));
  }
  std::vector<Frame> frames;
  for (std::uint32_t i = 0; i < record.frame_count; ++i) {
    // Addresses are matched against the images stored in the record, since the present process may
    // have its libraries loaded elsewhere.
    frames.push_back({record.frames[i], {}, image_of(images, record.frames[i])});
  }

  std::string name = signal_name(record.signal_number);
  std::string value = description(record.signal_number);
  // A fault address of 16 gives "Segmentation fault at 0x10"; an abort has no address to show.
  if (record.signal_number != SIGABRT) {
    char address[32];
    std::snprintf(address, sizeof address, " at 0x%llx",
                  static_cast<unsigned long long>(record.fault_address));
    value += address;
  }
  base::Json mechanism = {
      {"type", "signalhandler"},
      {"handled", false},
      {"synthetic", true},
      {"meta",
       {{"signal",
         {{"number", record.signal_number}, {"code", record.signal_code}, {"name", name}}}}}};
  add_exception(event, name, value, std::move(mechanism), frames);
  return event;
}

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

}  // namespace vintrel_lib::sentry::crash
