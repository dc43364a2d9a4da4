/*
 * Replaces a file through a temporary neighbour and lines up writes that aim at the same target. A
 * submitted call either writes on its own thread, joins a write that covers it, or leaves its
 * content as the one waiting write. The writing thread loops in write_due until nothing waits,
 * giving each outcome to the callers it covers. The mutex guards the table of targets and is not
 * held while content is written or callbacks run.
 */
#include "commands/file_operations/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/posix_io.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::commands::file_operations {
namespace {

std::shared_ptr<spdlog::logger> logger() {
  return shell::logging::get(shell::logging::kFileOperations);
}

std::atomic<std::uint64_t> progress{0};

// The count orders no other memory, so relaxed is enough. A successful write of 150 KiB adds at
// least seven: four steps in atomic_write and three or more chunks of up to 64 KiB.
void step_taken() { progress.fetch_add(1, std::memory_order_relaxed); }

// Bytes go out a chunk per call, so that a slow disk or pipe shows each chunk it takes.
constexpr std::size_t kChunk = 64 * 1024;

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Logs the failure line and gives the message that rejects the call.
base::Error failed(const std::string& message) {
  logger()->error("❌ ATOMIC_WRITE - {}", shell::logging::log_text(message));
  return base::fail(message);
}

// A path with a NUL byte would name a shorter path to the system, so it is refused outright.
base::Result<int> open_temp_file(const std::string& temp) {
  if (holds_nul(temp)) return base::fail("file name contained an unexpected NUL byte");
  // O_NOFOLLOW: a link planted at the temporary path must not redirect the write elsewhere.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return base::fail(os_error_text(errno));
  return fd;
}

void log_final_statistics(const std::string& file_path, std::size_t content_size) {
  const auto log = logger();
  log->debug("📊 ATOMIC_WRITE - Final statistics:");
  struct stat final_file;
  if (::stat(file_path.c_str(), &final_file) != 0) {
    log->debug("   ⚠️ Unable to read final file metadata: {}", os_error_text(errno));
    return;
  }
  const auto size = static_cast<std::uint64_t>(final_file.st_size);
  log->debug("   📏 Final size: {} bytes", size);
  if (size == content_size) log->debug("   ✅ Integrity: Size matches written content");
}

// Names the target by its real directory, so two spellings of one document share one queue.
std::string target_key(const std::string& file_path) {
  const auto parent = parent_of(file_path);
  if (!parent || parent->empty() || holds_nul(*parent)) return file_path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(parent->c_str(), nullptr),
                                                   &std::free);
  if (!real) return file_path;
  std::string_view rest = std::string_view(file_path).substr(parent->size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // With /link leading to /data, /link/a.txt and /data/a.txt both give /data/a.txt. A link as the
  // last component stays unresolved, since the rename replaces the link itself.
  return std::string(real.get()) + "/" + std::string(rest);
}

}  // namespace

std::uint64_t write_progress() { return progress.load(std::memory_order_relaxed); }

// Cuts at the end of the last component but one: /a/b.txt has ends 2 and 8 and gives /a, a//b/ has
// ends 1 and 4 and gives a, and a/./b gives a as well. A single component gives "/" or the empty
// string.
std::optional<std::string> parent_of(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  // End offsets of the components; "." counts only at the very start, as "./name".
  std::vector<std::size_t> ends;
  for (std::size_t at = 0; at < path.size();) {
    if (path[at] == '/') {
      ++at;
      continue;
    }
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(at, end - at) != "." || at == 0) ends.push_back(end);
    at = end;
  }
  if (ends.empty()) return std::nullopt;
  if (ends.size() == 1) return std::string(rooted ? "/" : "");
  return std::string(path.substr(0, ends[ends.size() - 2]));
}

void cleanup_temp_file(const std::string& temp) {
  struct stat existing;
  if (::stat(temp.c_str(), &existing) != 0) return;
  // The caller is already reporting the failed write, so trouble here is logged and goes no
  // further.
  if (::unlink(temp.c_str()) != 0) {
    logger()->error("⚠️ ATOMIC_WRITE - Failed to clean up temporary file {}: {}",
                    shell::logging::log_text(temp), os_error_text(errno));
    return;
  }
  logger()->debug("🧹 ATOMIC_WRITE - Temporary file cleaned up: {}",
                  shell::logging::log_text(temp));
}

base::Result<void> atomic_write(const std::string& file_path, const std::string& content) {
  const auto log = logger();
  step_taken();
  log->info("💾 ATOMIC_WRITE - Starting atomic write");
  log->debug("📁 ATOMIC_WRITE - Target file: {}", shell::logging::log_text(file_path));
  log->debug("📏 ATOMIC_WRITE - Content size: {} bytes", content.size());

  const auto parent = parent_of(file_path);
  // A bare name does have a parent, the empty string, which the stat below refuses; a relative
  // target therefore needs a folder in its text, as in ./name.
  if (!parent) return failed("Unable to determine parent directory of target file");
  // A parent holding a NUL byte cannot be asked about; the open below refuses such a path.
  struct stat parent_status;
  if (!holds_nul(*parent) && ::stat(parent->c_str(), &parent_status) != 0) {
    return failed("Parent directory does not exist: " + *parent);
  }

  // The name depends on the target alone, so two writes of one target at once would fill the same
  // temporary file; WriteQueue keeps them apart.
  const std::string temp = file_path + ".tmp";
  log->debug("🔄 ATOMIC_WRITE - Temporary file: {}", shell::logging::log_text(temp));
  log->debug("📝 ATOMIC_WRITE - Step 1/3: Creating temporary file");
  const auto fd = open_temp_file(temp);
  if (!fd) return failed("Unable to create temporary file " + temp + ": " + fd.error());
  step_taken();
  log->debug("✅ ATOMIC_WRITE - Temporary file created successfully");

  log->debug("📝 ATOMIC_WRITE - Step 2/3: Writing content");
  // The descriptor is closed by fill_replacement on success and failure alike, so nothing here
  // closes it. kWroteNothing is not zero, so it counts as a failure too.
  if (const int error = fill_replacement(fd.value(), file_path, content, kChunk, &step_taken)) {
    auto failure =
        failed("Unable to write to temporary file: " +
               (error == kWroteNothing ? "failed to write whole buffer" : os_error_text(error)));
    cleanup_temp_file(temp);
    return failure;
  }
  step_taken();
  log->info("✅ ATOMIC_WRITE - Content written and synchronized successfully");

  log->debug("🔄 ATOMIC_WRITE - Step 3/3: Atomic rename");
  if (const int error = put_in_place(temp, file_path)) {
    auto failure = failed("Atomic rename failed from " + temp + " to " + file_path + ": " +
                          os_error_text(error));
    log->error("❌ ATOMIC_WRITE - Target file remained unchanged");
    cleanup_temp_file(temp);
    return failure;
  }
  step_taken();
  log->info("✅ ATOMIC_WRITE - Atomic rename successful");
  log->info("🎉 ATOMIC_WRITE - Atomic write completed successfully");
  log_final_statistics(file_path, content.size());
  return {};
}

WriteTicket take_write_ticket() {
  // Tickets start at 1, which leaves 0 for a target where nothing has landed, so its first call is
  // not taken for a covered one.
  static std::atomic<WriteTicket> last{0};
  return ++last;
}

WriteQueue::WriteQueue(Writer writer) : writer_(std::move(writer)) {}

// While ticket 5 is being written, 7 becomes the waiting write, 6 joins it and loses its content,
// and 4 joins the running write. When 5 lands, its outcome answers 4 and 5; then 7 is written and
// answers 6 and 7.
void WriteQueue::submit(WriteTicket ticket, std::string file_path, std::string content, Done done) {
  const std::string key = target_key(file_path);
  std::optional<base::Result<void>> covered;
  {
    std::lock_guard lock(mutex_);
    Target& target = targets_[key];
    if (ticket <= target.landed_ticket) {
      // Copied under the lock, because another thread may replace the stored outcome before done
      // runs.
      covered = target.landed;
    } else if (target.writing && ticket <= target.writing_ticket) {
      target.writing_callers.push_back(std::move(done));
      return;
    } else if (target.writing) {
      if (!target.next) target.next.emplace();
      Waiting& next = *target.next;
      next.callers.push_back(std::move(done));
      // A fresh Waiting has ticket 0, so the first call fills it; later only a newer ticket
      // replaces the content.
      if (ticket > next.ticket) {
        next.ticket = ticket;
        next.file_path = std::move(file_path);
        next.content = std::move(content);
      }
      return;
    } else {
      target.writing = true;
      target.writing_ticket = ticket;
      target.writing_callers.push_back(std::move(done));
    }
  }
  if (covered) {
    done(*covered);
    return;
  }
  // The list of callers is empty because this call's done already sits in writing_callers, where
  // write_due collects it.
  write_due(key, Waiting{ticket, std::move(file_path), std::move(content), {}});
}

void WriteQueue::after_writes(const std::string& file_path, std::function<void()> then) {
  {
    std::lock_guard lock(mutex_);
    const auto it = targets_.find(target_key(file_path));
    if (it != targets_.end() && it->second.writing) {
      it->second.after.push_back(std::move(then));
      return;
    }
  }
  then();
}

void WriteQueue::write_due(const std::string& key, Waiting write) {
  for (;;) {
    const base::Result<void> outcome = writer_(write.file_path, write.content);
    std::vector<Done> callers;
    std::optional<Waiting> next;
    std::vector<std::function<void()>> after;
    {
      std::lock_guard lock(mutex_);
      Target& target = targets_[key];
      // Failures are recorded too: an older call that arrives later gets this outcome, and its
      // content is not written.
      target.landed_ticket = target.writing_ticket;
      target.landed = outcome;
      callers = std::exchange(target.writing_callers, {});
      next = std::exchange(target.next, std::nullopt);
      if (next) {
        // writing stays true between the two writes, so a call arriving now queues up instead of
        // starting a second writer.
        target.writing_ticket = next->ticket;
        target.writing_callers = std::move(next->callers);
      } else {
        target.writing = false;
        after = std::exchange(target.after, {});
      }
    }
    // These run without the lock, so a callback may itself call submit or after_writes; the mutex
    // is not recursive.
    for (const Done& caller : callers) caller(outcome);
    for (const auto& then : after) then();
    if (!next) return;
    write = std::move(*next);
  }
}

WriteQueue& write_queue() {
  static WriteQueue queue;
  return queue;
}

void write_in_turn(WriteTicket ticket, std::string file_path, std::string content,
                   WriteQueue::Done done) {
  write_queue().submit(ticket, std::move(file_path), std::move(content), std::move(done));
}

}  // namespace vintrel_lib::commands::file_operations
