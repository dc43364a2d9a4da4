/*
 * Checks the whole-file write and the queue that orders such writes. The table tests run
 * atomic_write in a real temporary folder and compare the file, its mode and the full log, with
 * the expected lines built from the step that was reached. The queue tests swap the real write for
 * one that blocks until released, so further calls can arrive while a write is running, and the
 * answers show which content covered which caller. The last test sends saves through the command
 * dispatcher while a reader watches the file. The umask, file size limit and signal handler are
 * process-wide, so they are put back after use.
 */
#include "commands/file_operations/atomic_write.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_dispatcher.hpp"
#include "fakes/fake_app.hpp"
#include "shell/log_text.hpp"

namespace {

namespace fs = std::filesystem;
using vintrel_lib::base::Result;
using vintrel_lib::commands::file_operations::atomic_write;
using vintrel_lib::commands::file_operations::parent_of;
using vintrel_lib::commands::file_operations::WriteQueue;
using vintrel_test::LogCapture;
using Lines = std::vector<std::string>;

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X characters, so it needs a modifiable buffer
    // and not a constant.
    std::string pattern = (fs::temp_directory_path() / "vintrel-write-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  // Gives the owner full access to the folder again before removing it, as entries cannot be
  // deleted from a folder without write permission. Both calls take an error code, so cleaning up
  // does not throw from a destructor.
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Uses lstat, so a link left at the path would show its own mode and not that of the file it
// points to. A path that cannot be read gives 0, which no case expects.
unsigned mode_of(const fs::path& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

const char* const kLog = vintrel_lib::shell::logging::kFileOperations;

// The lines every write logs before the step that fails, or before the statistics.
enum class Reached { kParent, kOpen, kWrite, kRename };

// Builds the log step by step and returns as soon as the reached step is covered: 3 lines for
// kParent, 5 for kOpen, 7 for kWrite and 9 for kRename. A step's opening line is included, since
// it is logged before the step can fail. file_path must already be in the form the log shows.
Lines lines_until(Reached reached, const std::string& file_path, std::size_t size) {
  Lines lines = {"INFO 💾 ATOMIC_WRITE - Starting atomic write",
                 "DEBUG 📁 ATOMIC_WRITE - Target file: " + file_path,
                 "DEBUG 📏 ATOMIC_WRITE - Content size: " + std::to_string(size) + " bytes"};
  if (reached == Reached::kParent) return lines;
  lines.insert(lines.end(), {"DEBUG 🔄 ATOMIC_WRITE - Temporary file: " + file_path + ".tmp",
                             "DEBUG 📝 ATOMIC_WRITE - Step 1/3: Creating temporary file"});
  if (reached == Reached::kOpen) return lines;
  lines.insert(lines.end(), {"DEBUG ✅ ATOMIC_WRITE - Temporary file created successfully",
                             "DEBUG 📝 ATOMIC_WRITE - Step 2/3: Writing content"});
  if (reached == Reached::kWrite) return lines;
  lines.insert(lines.end(), {"INFO ✅ ATOMIC_WRITE - Content written and synchronized successfully",
                             "DEBUG 🔄 ATOMIC_WRITE - Step 3/3: Atomic rename"});
  return lines;
}

// A success passes through every step, so it takes the 9 lines up to the rename and adds 5 more.
Lines success_lines(const std::string& file_path, std::size_t size) {
  Lines lines = lines_until(Reached::kRename, file_path, size);
  lines.insert(lines.end(), {"INFO ✅ ATOMIC_WRITE - Atomic rename successful",
                             "INFO 🎉 ATOMIC_WRITE - Atomic write completed successfully",
                             "DEBUG 📊 ATOMIC_WRITE - Final statistics:",
                             "DEBUG    📏 Final size: " + std::to_string(size) + " bytes",
                             "DEBUG    ✅ Integrity: Size matches written content"});
  return lines;
}

// No file is created here, so the answers come from the text alone. An absent parent and an empty
// one are different results: "/" has none, while "plan.vrl" has "". Repeated slashes, a trailing
// slash and an inner "." disappear, but ".." stays, so "/docs/../plan.vrl" gives "/docs/..".
TEST(ParentOf, ReadsThePathTextAlone) {
  const struct {
    const char* path;
    std::optional<std::string> parent;
  } cases[] = {
      {"", std::nullopt},
      {"/", std::nullopt},
      {"//", std::nullopt},
      {"/.", std::nullopt},
      {"plan.vrl", ""},
      {"/plan.vrl", "/"},
      {"/docs/plan.vrl", "/docs"},
      {"/docs/plan.vrl/", "/docs"},
      {"docs//plan.vrl", "docs"},
      {"/docs/./plan.vrl", "/docs"},
      {"./plan.vrl", "."},
      {"/docs/../plan.vrl", "/docs/.."},
      {".", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(parent_of(c.path), c.parent);
  }
}

struct SuccessCase {
  const char* name;
  // Prepares the folder before the write. It runs before the log capture starts.
  std::function<void(const fs::path& dir)> before;
  std::string content;
  unsigned mode;  // of the file left at the path
  // Further checks on the folder after the write. It may be left empty, and the loop tests for
  // that before calling it.
  std::function<void(const fs::path& dir)> also;
};

TEST(AtomicWrite, ReplacesTheWholeFile) {
  // The mode of a new file depends on the umask, so it is fixed at 022 to make the expected 0644
  // hold under whatever umask the tests were started with.
  const mode_t old_umask = ::umask(022);
  // The leftover temporary file holds 4096 bytes and the new content 2, so a write that did not
  // truncate would leave a tail of x. The UTF-8 case has three characters of 2, 3 and 4 bytes, so
  // the log must say 9 bytes.
  const SuccessCase cases[] = {
      {"a new file is created", [](const fs::path&) {}, "[]", 0644, {}},
      {"an existing file is replaced",
       [](const fs::path& d) { write_file(d / "plan.vrl", "old"); },
       "new",
       0644,
       {}},
      {"a leftover temporary file is truncated and becomes the document",
       [](const fs::path& d) { write_file(d / "plan.vrl.tmp", std::string(4096, 'x')); },
       "ab",
       0644,
       {}},
      {"empty content gives an empty file",
       [](const fs::path& d) { write_file(d / "plan.vrl", "old"); },
       "",
       0644,
       {}},
      {"sizes count UTF-8 bytes", [](const fs::path&) {}, "é✓😀", 0644, {}},
      {"a private document stays private",
       [](const fs::path& d) {
         write_file(d / "plan.vrl", "old");
         // Without further options this call replaces the whole mode, so the file ends at exactly
         // 0600.
         fs::permissions(d / "plan.vrl", fs::perms::owner_read | fs::perms::owner_write);
       },
       "new",
       0600,
       {}},
      {"a group-readable document keeps its bits",
       [](const fs::path& d) {
         write_file(d / "plan.vrl", "old");
         ::chmod((d / "plan.vrl").c_str(), 0640);
       },
       "new",
       0640,
       {}},
      {"a symbolic link is replaced by a file and its target is left alone",
       [](const fs::path& d) {
         write_file(d / "elsewhere.vrl", "keep");
         // A rename acts on the name itself and not on what a link there points to, so the link
         // gives way to a regular file and elsewhere.vrl keeps its text.
         fs::create_symlink(d / "elsewhere.vrl", d / "plan.vrl");
       },
       "new", 0644,
       [](const fs::path& d) {
         EXPECT_FALSE(fs::is_symlink(d / "plan.vrl"));
         EXPECT_EQ(read_file(d / "elsewhere.vrl"), "keep");
       }},
  };
  for (const SuccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.before(dir.path());
    const std::string target = (dir.path() / "plan.vrl").string();
    LogCapture log(kLog);

    const auto result = atomic_write(target, c.content);

    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read_file(target), c.content);
    EXPECT_EQ(mode_of(target), c.mode);
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    // Compares the whole log, so a missing, extra or reordered line fails the case too.
    EXPECT_EQ(log.lines(), success_lines(target, c.content.size()));
    if (c.also) c.also(dir.path());
  }
  ::umask(old_umask);
}

TEST(AtomicWrite, APathHoldingLineBreaksGivesOneLogLineEach) {
  TempDir dir;
  // The name holds a real newline and carriage return. The log must show them as \x0a and \x0d, or
  // the rest of the name would begin a log line of its own, while the file on disk keeps the raw
  // characters.
  const std::string target = (dir.path() / "plan\n[2025-01-01][INFO] forged\r.vrl").string();
  const std::string shown = dir.path().string() + "/plan\\x0a[2025-01-01][INFO] forged\\x0d.vrl";
  LogCapture log(kLog);

  ASSERT_TRUE(atomic_write(target, "[]").ok());

  EXPECT_EQ(read_file(target), "[]");
  EXPECT_EQ(log.lines(), success_lines(shown, 2));
}

struct FailureCase {
  const char* name;
  std::function<void(const fs::path& dir)> before;
  // A function, because the path lies in a folder that exists only once the case runs. Some cases
  // ignore the folder and give a fixed path.
  std::function<std::string(const fs::path& dir)> path;
  Reached reached;
  // Called twice by the test: with the raw path for the returned error, and with the escaped path
  // for the log line.
  std::function<std::string(const std::string& path)> message;
  std::function<Lines(const std::string& path)> after_failure;  // lines after the failure line
  // Only the case that needs a limit sets one. The others keep this default, which
  // write_with_limit takes as no limit at all.
  rlim_t file_size_limit = RLIM_INFINITY;
};

std::string in_dir(const fs::path& dir, const std::string& name) { return (dir / name).string(); }

// Has to be longer than the 1024 byte limit of the file size case, so that the write there is cut
// off partway.
const std::string kContent = std::string(8192, 'n');

std::vector<FailureCase> failure_cases() {
  // Holds its own copy of the text and ignores the path, for messages that do not name the file.
  const auto fixed = [](std::string text) { return [text](const std::string&) { return text; }; };
  const auto none = [](const std::string&) { return Lines{}; };
  const auto nothing = [](const fs::path&) {};
  // The reached step is part of what each case checks. A parent that is a file, for example, gets
  // past the check that the parent exists and fails only when the temporary file is opened, while
  // a bare file name stops earlier because its parent is the empty path.
  std::vector<FailureCase> cases = {
      {"an empty path has no parent", nothing, [](const fs::path&) { return std::string(); },
       Reached::kParent, fixed("Unable to determine parent directory of target file"), none},
      {"the root alone has no parent", nothing, [](const fs::path&) { return std::string("/"); },
       Reached::kParent, fixed("Unable to determine parent directory of target file"), none},
      {"a bare file name has the empty parent", nothing,
       [](const fs::path&) { return std::string("vintrel-bare-name.vrl"); }, Reached::kParent,
       fixed("Parent directory does not exist: "), none},
      {"a missing parent", nothing, [](const fs::path& d) { return in_dir(d, "missing/plan.vrl"); },
       Reached::kParent,
       [](const std::string& p) { return "Parent directory does not exist: " + *parent_of(p); },
       none},
      {"a parent that is a file", [](const fs::path& d) { write_file(d / "file", "keep"); },
       [](const fs::path& d) { return in_dir(d, "file/plan.vrl"); }, Reached::kOpen,
       [](const std::string& p) {
         return "Unable to create temporary file " + p + ".tmp: Not a directory (os error 20)";
       },
       none},
      {"a link planted at the temporary path is not followed",
       [](const fs::path& d) {
         // The snapshot taken by the test shows that victim still holds "keep", so nothing was
         // written through the link.
         write_file(d / "victim", "keep");
         fs::create_symlink(d / "victim", d / "plan.vrl.tmp");
       },
       [](const fs::path& d) { return in_dir(d, "plan.vrl"); }, Reached::kOpen,
       [](const std::string& p) {
         return "Unable to create temporary file " + p +
                ".tmp: Too many levels of symbolic links (os error 40)";
       },
       none},
      {"a directory at the temporary path",
       [](const fs::path& d) { fs::create_directory(d / "plan.vrl.tmp"); },
       [](const fs::path& d) { return in_dir(d, "plan.vrl"); }, Reached::kOpen,
       [](const std::string& p) {
         return "Unable to create temporary file " + p + ".tmp: Is a directory (os error 21)";
       },
       none},
      {"a NUL byte in the file name", [](const fs::path& d) { write_file(d / "plan", "keep"); },
       [](const fs::path& d) { return in_dir(d, std::string("plan\0.vrl", 9)); }, Reached::kOpen,
       [](const std::string& p) {
         return "Unable to create temporary file " + p +
                ".tmp: file name contained an unexpected NUL byte";
       },
       none},
      {"a NUL byte in the folder name", nothing,
       [](const fs::path& d) { return in_dir(d, std::string("x\0/plan.vrl", 11)); }, Reached::kOpen,
       [](const std::string& p) {
         // The lengths given for the two NUL names, 9 and 11, count the NUL itself. Without them
         // the string would end at that byte and the case would test an ordinary name.
         return "Unable to create temporary file " + p +
                ".tmp: file name contained an unexpected NUL byte";
       },
       none},
      {"a target that is a directory",
       [](const fs::path& d) { fs::create_directory(d / "plan.vrl"); },
       [](const fs::path& d) { return in_dir(d, "plan.vrl"); }, Reached::kRename,
       [](const std::string& p) {
         return "Atomic rename failed from " + p + ".tmp to " + p +
                ": Is a directory (os error 21)";
       },
       [](const std::string& p) {
         // By the rename the temporary file is complete, so this failure also has to remove it,
         // and the log says so after noting that the target is unchanged.
         return Lines{"ERROR ❌ ATOMIC_WRITE - Target file remained unchanged",
                      "DEBUG 🧹 ATOMIC_WRITE - Temporary file cleaned up: " + p + ".tmp"};
       }},
      {"a write that the file size limit stops",
       [](const fs::path& d) { write_file(d / "plan.vrl", "keep"); },
       [](const fs::path& d) { return in_dir(d, "plan.vrl"); }, Reached::kWrite,
       fixed("Unable to write to temporary file: File too large (os error 27)"),
       [](const std::string& p) {
         // A failed write also removes its temporary file, but the log has no line about the
         // target here.
         return Lines{"DEBUG 🧹 ATOMIC_WRITE - Temporary file cleaned up: " + p + ".tmp"};
       },
       1024},
  };
  // Root writes into any folder, so a read-only one only fails for other users.
  if (::geteuid() != 0) {
    cases.push_back({"a folder that is not writable",
                     [](const fs::path& d) {
                       // The folder is made first and then loses its write permission. It can
                       // still be read, so the snapshot can list it.
                       fs::create_directory(d / "locked");
                       ::chmod((d / "locked").c_str(), 0555);
                     },
                     [](const fs::path& d) { return in_dir(d, "locked/plan.vrl"); }, Reached::kOpen,
                     [](const std::string& p) {
                       return "Unable to create temporary file " + p +
                              ".tmp: Permission denied (os error 13)";
                     },
                     none});
  }
  return cases;
}

// Runs with the file size limited, with the limit's signal ignored so the write sees EFBIG.
Result<void> write_with_limit(const std::string& path, rlim_t limit) {
  // Without a limit the process-wide settings are left alone.
  if (limit == RLIM_INFINITY) return atomic_write(path, kContent);
  struct rlimit old_limit;
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // Lowers only the soft limit. The hard limit stays as it was, because a process without
  // privileges could not raise it again afterwards.
  const struct rlimit new_limit = {limit, old_limit.rlim_max};
  // Must come before the limit is lowered, since the default action of SIGXFSZ ends the process.
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &new_limit);
  // The result is kept while the limit and then the handler are put back, so the test's later
  // steps run under the old settings.
  auto result = atomic_write(path, kContent);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  return result;
}

// Everything in the folder with its content, to show that a failure leaves it as it was.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Sorted by path, so two snapshots compare equal whatever order the folder is listed in.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // is_regular_file follows links, so a link to a file would count as one. The second test keeps
    // links out, and they are recorded as "<other>".
    const bool plain = entry.is_regular_file() && !entry.is_symlink();
    entries[entry.path().string()] = plain ? read_file(entry.path()) : "<other>";
  }
  return entries;
}

TEST(AtomicWrite, FailsWithTheMessageOfTheFailingStep) {
  for (const FailureCase& c : failure_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.before(dir.path());
    // Taken after the case has prepared the folder, so files and links placed there on purpose
    // count as part of the state to keep.
    const auto before = snapshot(dir.path());
    const std::string path = c.path(dir.path());
    LogCapture log(kLog);

    const auto result = write_with_limit(path, c.file_size_limit);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.message(path));
    // The page gets the path as it sent it; the log writes its NUL bytes escaped.
    const std::string shown = vintrel_lib::shell::logging::log_text(path);
    // The size is that of the full content even where the write is cut short, because it is logged
    // before the first step.
    Lines expected = lines_until(c.reached, shown, kContent.size());
    expected.push_back("ERROR ❌ ATOMIC_WRITE - " + c.message(shown));
    for (const auto& line : c.after_failure(shown)) expected.push_back(line);
    EXPECT_EQ(log.lines(), expected);
    // Equal snapshots mean both that old files kept their text and that no new temporary file
    // stayed behind.
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  // The bare name would put its temporary file in the current folder, which the snapshots do not
  // cover.
  EXPECT_FALSE(fs::exists("vintrel-bare-name.vrl.tmp"));
}

// A writer that holds every write until the test lets it go, and answers with what it wrote.
class HeldWriter {
 public:
  // Records the call before it blocks, so a test can see that a write has started while it is
  // still running. It answers with a failure on purpose: the error text carries the content, which
  // lets a test tell which write a caller was answered with.
  Result<void> write(const std::string& path, const std::string& content) {
    std::unique_lock lock(mutex_);
    written_.push_back(path + "=" + content);
    changed_.notify_all();
    // Waits on a count and not on the signal alone, so a release given before a write gets here is
    // not lost, and each release lets exactly one write go.
    changed_.wait(lock, [&] { return released_ > 0; });
    --released_;
    return vintrel_lib::base::fail("wrote " + content);
  }
  void release_one() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  // Counts writes that have started, not those that have finished.
  void wait_for_writes(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return written_.size() >= count; });
  }
  std::vector<std::string> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> written_;
  int released_ = 0;
};

// Outcomes by caller, in the order the callers were answered.
class Outcomes {
 public:
  // The returned function refers to this object, which must therefore outlive the calls it is
  // given to. The lock is needed because answers can come from different threads.
  WriteQueue::Done for_caller(std::string caller) {
    return [this, caller](const Result<void>& outcome) {
      std::lock_guard lock(mutex_);
      answered_.push_back(caller + ": " + (outcome.ok() ? "ok" : outcome.error()));
    };
  }
  std::vector<std::string> answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> answered_;
};

TEST(WriteQueue, WaitingCallsAreCoalescedIntoTheNewestContent) {
  HeldWriter writer;
  WriteQueue queue([&](const std::string& p, const std::string& c) { return writer.write(p, c); });
  Outcomes outcomes;
  // submit does not return until the held write is released, so the first call needs a thread of
  // its own.
  std::thread first([&] { queue.submit(1, "/d/a.vrl", "one", outcomes.for_caller("1")); });
  // Makes sure call 1 is being written before the others arrive. Otherwise call 2 could start a
  // write on this thread and block it before it reaches release_one.
  writer.wait_for_writes(1);
  queue.submit(2, "/d/a.vrl", "two", outcomes.for_caller("2"));
  // Call 4 arrives before call 3. The number decides which content is newest and not the order of
  // arrival, so "four" is written and "three" is not.
  queue.submit(4, "/d/a.vrl", "four", outcomes.for_caller("4"));
  queue.submit(3, "/d/a.vrl", "three", outcomes.for_caller("3"));
  EXPECT_TRUE(outcomes.answered().empty());

  writer.release_one();
  writer.wait_for_writes(2);
  // The second write has started and is held, so this also shows that call 1 was answered before
  // the next write began.
  EXPECT_EQ(outcomes.answered(), (std::vector<std::string>{"1: wrote one"}));
  writer.release_one();
  first.join();

  EXPECT_EQ(writer.written(), (std::vector<std::string>{"/d/a.vrl=one", "/d/a.vrl=four"}));
  // One write answers all three waiting calls, in the order they arrived: 2, 4, 3.
  EXPECT_EQ(outcomes.answered(), (std::vector<std::string>{"1: wrote one", "2: wrote four",
                                                           "4: wrote four", "3: wrote four"}));
}

TEST(WriteQueue, OvertakenCallNeverWritesItsOlderContent) {
  HeldWriter writer;
  WriteQueue queue([&](const std::string& p, const std::string& c) { return writer.write(p, c); });
  Outcomes outcomes;
  // Call 3's task got a worker first; call 2 arrives while 3 is being written.
  std::thread newer([&] { queue.submit(3, "/d/a.vrl", "three", outcomes.for_caller("3")); });
  writer.wait_for_writes(1);
  // Call 2 is older than the write in progress, so it waits for that outcome and brings no write
  // of its own. One release is therefore enough for the whole test.
  queue.submit(2, "/d/a.vrl", "two", outcomes.for_caller("2"));
  EXPECT_TRUE(outcomes.answered().empty());
  writer.release_one();
  newer.join();
  // Call 1 arrives after 3 has landed: answered at once with what covered it.
  queue.submit(1, "/d/a.vrl", "one", outcomes.for_caller("1"));

  EXPECT_EQ(writer.written(), (std::vector<std::string>{"/d/a.vrl=three"}));
  // Calls 2 and 1 both get the outcome of call 3, the write that covered them.
  EXPECT_EQ(outcomes.answered(),
            (std::vector<std::string>{"3: wrote three", "2: wrote three", "1: wrote three"}));
}

TEST(WriteQueue, OtherTargetsDoNotWait) {
  HeldWriter writer;
  WriteQueue queue([&](const std::string& p, const std::string& c) { return writer.write(p, c); });
  Outcomes outcomes;
  std::thread a([&] { queue.submit(1, "/d/a.vrl", "a", outcomes.for_caller("a")); });
  writer.wait_for_writes(1);
  std::thread b([&] { queue.submit(2, "/d/b.vrl", "b", outcomes.for_caller("b")); });
  // Returns only if b starts while a is still held, so a queue that made b wait would hang here.
  writer.wait_for_writes(2);
  writer.release_one();
  writer.release_one();
  a.join();
  b.join();
  // Only the number of answers is checked, because the two threads may finish in either order.
  EXPECT_EQ(outcomes.answered().size(), 2u);
}

TEST(WriteQueue, TwoSpellingsOfOneDocumentShareItsTurn) {
  TempDir dir;
  fs::create_directory(dir.path() / "docs");
  HeldWriter writer;
  WriteQueue queue([&](const std::string& p, const std::string& c) { return writer.write(p, c); });
  Outcomes outcomes;
  const std::string plain = (dir.path() / "docs" / "a.vrl").string();
  // The doubled slash and the step through ".." lead to the same file as plain, though the text
  // differs.
  const std::string roundabout = dir.path().string() + "//docs/../docs/a.vrl";
  std::thread first([&] { queue.submit(1, plain, "one", outcomes.for_caller("1")); });
  writer.wait_for_writes(1);
  queue.submit(2, roundabout, "two", outcomes.for_caller("2"));
  // Call 2 has returned without starting a write, so it is waiting behind call 1 under the other
  // spelling.
  EXPECT_EQ(writer.written().size(), 1u);
  writer.release_one();
  writer.wait_for_writes(2);
  writer.release_one();
  first.join();
  // The writer still gets each path as its caller spelled it. Only the turn is shared.
  EXPECT_EQ(writer.written(), (std::vector<std::string>{plain + "=one", roundabout + "=two"}));
}

TEST(WriteQueue, AReadOfTheTargetWaitsForItsRunningAndWaitingWrites) {
  HeldWriter writer;
  WriteQueue queue([&](const std::string& p, const std::string& c) { return writer.write(p, c); });
  Outcomes outcomes;
  std::vector<std::string> read;
  std::thread first([&] { queue.submit(1, "/d/a.vrl", "one", outcomes.for_caller("1")); });
  writer.wait_for_writes(1);
  queue.submit(2, "/d/a.vrl", "two", outcomes.for_caller("2"));
  // Notes the last write recorded at the moment the read runs, which shows whether it came after
  // "two" or too early.
  queue.after_writes("/d/a.vrl", [&] { read.push_back("a after " + writer.written().back()); });
  queue.after_writes("/d/b.vrl", [&] { read.push_back("b at once"); });
  EXPECT_EQ(read, std::vector<std::string>{"b at once"});

  writer.release_one();
  writer.wait_for_writes(2);
  // The first write has landed and the read still waits, because call 2 was queued for the same
  // target.
  EXPECT_EQ(read, std::vector<std::string>{"b at once"});
  writer.release_one();
  first.join();
  EXPECT_EQ(read, (std::vector<std::string>{"b at once", "a after /d/a.vrl=two"}));
  EXPECT_EQ(outcomes.answered(), (std::vector<std::string>{"1: wrote one", "2: wrote two"}));
  // Once the writes have landed, a read goes ahead at once.
  queue.after_writes("/d/a.vrl", [&] { read.push_back("a at once"); });
  EXPECT_EQ(read.back(), "a at once");
}

TEST(AtomicWrite, ConcurrentSavesLeaveTheLastContentWhole) {
  TempDir dir;
  const std::string target = (dir.path() / "plan.vrl").string();
  // The number at the front makes each content different, and the long tail gives a partly written
  // file something to be missing.
  const auto content = [](int i) { return "save " + std::to_string(i) + std::string(20000, 'x'); };
  std::set<std::string> contents;
  for (int i = 0; i < 20; ++i) contents.insert(content(i));

  // A reader never sees a mixed or truncated file while the saves run.
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      // The file does not exist until the first save lands, so the reader checks for it first.
      // After that, what it reads must be one of the 20 contents in full.
      if (fs::exists(target) && !contents.count(read_file(target))) ++torn;
    }
  });

  vintrel_test::FakeAppHandle app(4);
  std::vector<vintrel_test::CallProbe> probes(20);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(vintrel_lib::app::command_dispatcher(
        app, probes[i].call("atomic_write", {{"filePath", target}, {"content", content(i)}})));
  }
  for (auto& probe : probes) {
    const auto answer = probe.wait();
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->ok()) << answer->error();
    EXPECT_EQ(answer->value(), vintrel_test::Json(nullptr));
  }
  // The reader is stopped only after the workers are idle, so it watches for as long as saves can
  // still change the file.
  app.workers.wait_idle();
  done = true;
  reader.join();

  // The calls were sent in the order 0 to 19, so the last one must win even if a worker took up an
  // earlier one later.
  EXPECT_EQ(read_file(target), content(19));
  EXPECT_FALSE(fs::exists(target + ".tmp"));
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
