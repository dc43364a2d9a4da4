#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vintrel_lib::commands::file_operations {

// Replaces the file at file_path with content: written to file_path + ".tmp", flushed to stable
// storage, then renamed over the target, so the path always names a whole old or new file.
base::Result<void> atomic_write(const std::string& file_path, const std::string& content);

// Grows with every step of every write and with every chunk of bytes written: a close that waits
// for the writes reads it to tell a write that goes on from one that has stopped.
std::uint64_t write_progress();

// Removes the temporary file of a failed write, if there is one; never fails.
void cleanup_temp_file(const std::string& temp);

// The path without its last component, read from the text alone; nothing for "" and the root.
std::optional<std::string> parent_of(std::string_view path);

// Calls are numbered in the order they reach the dispatcher, before their tasks race for workers.
using WriteTicket = std::uint64_t;
WriteTicket take_write_ticket();

// Keeps writes of one target apart: one at a time, and a call arriving while one runs waits as
// the next write, replacing any older waiting content. Calls overtaken this way are answered
// with the outcome of the write that carried the newer content.
class WriteQueue {
 public:
  using Writer = std::function<base::Result<void>(const std::string&, const std::string&)>;
  using Done = std::function<void(const base::Result<void>&)>;

  explicit WriteQueue(Writer writer = atomic_write);

  // Runs on the calling thread while writes of this target are due; returns at once when another
  // thread is already writing it.
  void submit(WriteTicket ticket, std::string file_path, std::string content, Done done);

  // Runs `then` once no write of the target runs or waits: at once on the calling thread when none
  // does, else on the thread that writes the target, after the last of its writes has landed.
  void after_writes(const std::string& file_path, std::function<void()> then);

 private:
  struct Waiting {
    WriteTicket ticket = 0;
    std::string file_path;
    std::string content;
    std::vector<Done> callers;
  };
  // Kept after the last write so that an overtaken call arriving late finds what covered it.
  struct Target {
    bool writing = false;
    WriteTicket writing_ticket = 0;
    std::vector<Done> writing_callers;
    std::optional<Waiting> next;
    WriteTicket landed_ticket = 0;
    base::Result<void> landed;
    std::vector<std::function<void()>> after;
  };

  void write_due(const std::string& key, Waiting write);

  Writer writer_;
  std::mutex mutex_;
  std::map<std::string, Target> targets_;
};

// The queue of the command's writes, shared by every call of the process.
WriteQueue& write_queue();

// What the command runs for one call: the write, in turn with the other calls for its target.
void write_in_turn(WriteTicket ticket, std::string file_path, std::string content,
                   WriteQueue::Done done);

}  // namespace vintrel_lib::commands::file_operations
