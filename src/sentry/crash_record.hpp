#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "sentry/event.hpp"

// Fatal signals. A signal handler may only make async-signal-safe calls, so it cannot read the
// consent preference or send anything: it writes a fixed-size record into a folder, with the
// consent as set_consent() last gave it, and the next start sends the record only when that and
// the consent of that moment both hold; otherwise it is only deleted.
namespace vintrel_lib::sentry::crash {

inline constexpr std::size_t kMaxFrames = 64;
inline constexpr std::size_t kMaxImages = 192;
inline constexpr std::size_t kImageNameSize = 64;
inline constexpr std::size_t kBuildIdSize = 20;

struct ImageSlot {
  std::uint64_t start;
  std::uint64_t size;
  std::uint8_t build_id_size;
  std::uint8_t build_id[kBuildIdSize];
  char name[kImageNameSize];  // zero-terminated
};

struct Record {
  char magic[8];
  std::uint32_t record_size;
  std::int32_t signal_number;
  std::int32_t signal_code;
  std::uint32_t frame_count;
  std::uint32_t image_count;
  std::uint32_t consent_when_written;  // 1: the user had consented when the signal came
  std::uint64_t fault_address;
  std::int64_t seconds;  // when it happened, since the epoch
  std::int64_t nanoseconds;
  std::uint64_t frames[kMaxFrames];  // innermost first
  ImageSlot images[kMaxImages];      // the images loaded when the handlers were installed
};

// The signals that end the process with a record.
inline constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Prepares the record and its file names in the folder (created, mode 0700), gives this thread
// an alternate signal stack and installs the handlers. Once per process; false on failure, with
// nothing installed.
bool install(const std::filesystem::path& folder);

// The consent that a record written from now on carries. Kept current by the error-reporting
// client as the preference changes; none until it is first set.
void set_consent(bool given);

// Whether the user had consented when the record was written.
bool written_with_consent(const Record& record);

// Puts back the action that was in place before install() for this signal. For a caller that
// ends the process with this signal itself and has reported it already.
void restore_previous_action(int signal_number);

// The records left in the folder by earlier runs. Temporary files of a record that was never
// finished are deleted on the way.
std::vector<std::filesystem::path> pending_records(const std::filesystem::path& folder);

// The record in the file, or nothing when it is not a whole record of this format.
std::optional<Record> read_record(const std::filesystem::path& file);

// The event a record reports.
Event event_of(const Record& record);

// "SIGSEGV" and the like; "signal N" for others.
std::string signal_name(int signal_number);

}  // namespace vintrel_lib::sentry::crash
