/*
 * Exercises how a second launch passes its command line to the instance already running: the
 * message encoding, the Unix socket guard, the module around it, and what the application does
 * with the arguments it receives. A guard's start ends in listening, handed over or unguarded; a
 * listening guard then passes decoded messages to the callback given to serve, until release ends
 * the loop. Helpers run that loop on a thread and collect what arrives, while the module tests
 * fork a real second process. Socket tests work in a temporary folder of their own, and those that
 * need another user's files are skipped unless run as root.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "app/second_instance.hpp"
#include "fakes/acl_fakes.hpp"
#include "shell/log_text.hpp"
#include "shell/modules/process/process_module.hpp"
#include "shell/single_instance/guard.hpp"
#include "shell/single_instance/handover.hpp"
#include "shell/single_instance/runtime_folder.hpp"
#include "shell/single_instance/single_instance_module.hpp"

namespace {

using namespace vintrel_lib;
using shell::single_instance::decode_handover;
using shell::single_instance::encode_handover;
using shell::single_instance::Handover;
using shell::single_instance::SingleInstanceGuard;
using Start = SingleInstanceGuard::Start;
using namespace std::chrono_literals;

// ---- the message ------------------------------------------------------------------------------

TEST(SocketPath, ReplacesDotsAndDashes) {
  // Dots and dashes both become underscores, so org.my-app.x gives org_my_app_x, placed between
  // /tmp/ and _si.sock.
  EXPECT_EQ(shell::single_instance::socket_path_for("com.vintrel"), "/tmp/com_vintrel_si.sock");
  EXPECT_EQ(shell::single_instance::socket_path_for("org.my-app.x"), "/tmp/org_my_app_x_si.sock");
}

class HandoverRoundTrip : public testing::TestWithParam<Handover> {};

TEST_P(HandoverRoundTrip, DecodesWhatWasEncoded) {
  auto decoded = decode_handover(encode_handover(GetParam()));
  // Ends the test on a message that does not decode, since the next line dereferences the result.
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, GetParam());
}

// The empty strings matter most here: an empty argument in first, middle or last place must
// survive, as must an empty folder and an empty argument list. Non-ASCII text has to come back
// byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Messages, HandoverRoundTrip,
    testing::Values(Handover{"/home/ann", {"/usr/bin/vintrel"}},
                    Handover{"/home/ann", {"/usr/bin/vintrel", "/docs/a.vrl", "/docs/b.vrl"}},
                    Handover{"/home/ann", {"/usr/bin/vintrel", "", "/docs/a.vrl"}},
                    Handover{"/home/ann", {"", "x"}},
                    Handover{"/home/ann", {"/usr/bin/vintrel", "tail", ""}},
                    Handover{"", {"/usr/bin/vintrel", "a.vrl"}},
                    Handover{"/home/zoë/Überblick", {"vintrel", "/home/zoë/Plän 📋.vrl"}},
                    Handover{"/home/ann", {}}));

TEST(HandoverMessage, HasTheWireLayout) {
  // The folder ends with two NULs and the arguments are joined by single ones, so the last NUL
  // separates a.vrl from the empty argument after it and is no terminator. That makes 2 + 2 + 4 +
  // 1 + 5 + 1 = 15 bytes; the length is passed because a plain literal would stop at the first
  // NUL.
  EXPECT_EQ(encode_handover({"/w", {"prog", "a.vrl", ""}}), std::string("/w\0\0prog\0a.vrl\0", 15));
}

struct SplitCase {
  std::string message;
  std::optional<Handover> expected;
};

class HandoverSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(HandoverSplit, SplitsAtTheFirstPair) {
  EXPECT_EQ(decode_handover(GetParam().message), GetParam().expected);
}

// In "/w\0\0\0x" the first two NULs end the folder, and the third separates an empty argument from
// "x". A message that starts with the pair has an empty folder. With a single NUL, or no bytes at
// all, there is no pair and so no hand-over.
INSTANTIATE_TEST_SUITE_P(
    Messages, HandoverSplit,
    testing::Values(SplitCase{std::string("/w\0\0\0x", 6), Handover{"/w", {"", "x"}}},
                    SplitCase{std::string("\0\0p", 3), Handover{"", {"p"}}},
                    SplitCase{std::string("/w\0p", 4), std::nullopt}, SplitCase{"", std::nullopt}));

// ---- the guard --------------------------------------------------------------------------------

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/acl-si-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  // Takes any socket files and subfolders with it. Tests declare the folder before their guards,
  // so it is destroyed after them and a guard can still remove its own socket.
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Collects hand-overs from a serving thread.
class Received {
 public:
  void add(Handover handover) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(handover));
    changed_.notify_all();
  }
  // Returns a copy of everything collected once at least `count` items are there, or whatever
  // there is when the time runs out. The result may therefore be shorter or longer than `count`,
  // and callers check its size. Items added before the call count too, because the condition is
  // tested before waiting.
  std::vector<Handover> wait_for(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return items_.size() >= count; });
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handover> items_;
};

// A guard that is already serving when the constructor returns. The thread's lambda holds `this`,
// so the object must stay where it was built; the thread member rules out copying, and the
// declared destructor keeps the compiler from adding a move.
class ServingGuard {
 public:
  explicit ServingGuard(const std::string& path, SingleInstanceGuard::Limits limits = {})
      : guard(path, limits) {
    // Runs on the constructing thread, so the outcome is known and a listening socket exists
    // before the test goes on. The outcome is stored because a fatal assertion cannot be used in a
    // constructor; tests check `started` themselves.
    started = guard.start({"/first", {"first"}});
    thread =
        std::thread([this] { guard.serve([this](Handover h) { received.add(std::move(h)); }); });
  }
  ~ServingGuard() {
    // Release has to come first: it makes serve return, and joining before that would wait
    // forever.
    guard.release();
    thread.join();
  }
  SingleInstanceGuard guard;
  Start started;
  Received received;
  std::thread thread;
};

// Returns a connected descriptor that the caller must close, or -1 if nobody listens at the path.
int connect_to(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies no terminator; the zeroed address supplies it, as long as the path is shorter than
  // sun_path.
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closing the connection marks the end of the message, as the format itself carries no length.
void send_and_close(const std::string& path, const std::string& message) {
  int fd = connect_to(path);
  ASSERT_GE(fd, 0);
  // MSG_NOSIGNAL turns a connection the listener has closed into an error return; without it
  // SIGPIPE would end the whole test process.
  ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(message.size()));
  ::close(fd);
}

TEST(Guard, SecondGuardHandsOverToTheFirst) {
  TempFolder folder;
  ServingGuard first(folder.file("si.sock"));
  ASSERT_EQ(first.started, Start::listening);

  SingleInstanceGuard second(folder.file("si.sock"));
  EXPECT_EQ(second.start({"/home/ann", {"vintrel", "/docs/a.vrl"}}), Start::handed_over);
  // The hand-over is delivered on the serving thread, so it may arrive after start has returned to
  // the second guard.
  auto received = first.received.wait_for(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (Handover{"/home/ann", {"vintrel", "/docs/a.vrl"}}));
}

TEST(Guard, SocketIsPrivateAndRemovedAtRelease) {
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  {
    SingleInstanceGuard guard(path);
    ASSERT_EQ(guard.start({"/", {"p"}}), Start::listening);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Read and write for the owner and nothing for anyone else, whatever the umask of the test
    // run.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    guard.release();
    EXPECT_FALSE(std::filesystem::exists(path));
    // A repeated release must do nothing, since the first has already removed the socket.
    guard.release();
  }
}

TEST(Guard, ReleaseLeavesAFileThatIsNoLongerItsOwn) {
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  SingleInstanceGuard guard(path);
  ASSERT_EQ(guard.start({"/", {"p"}}), Start::listening);
  // Removing the file leaves the first guard's socket open but out of reach by path, so the next
  // guard finds nothing there and binds a new file under the same name.
  std::filesystem::remove(path);
  SingleInstanceGuard later(path);
  ASSERT_EQ(later.start({"/", {"p"}}), Start::listening);
  // The path now belongs to the later guard. Deleting by name alone would cut that instance off
  // from further launches, so release has to tell its own file from another at the same path.
  guard.release();
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(Guard, StaleSocketIsReplaced) {
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  {
    // A socket file whose owner is gone: nobody accepts on it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // bind creates the file and close does not remove it, which is what a crashed instance leaves
    // behind. Connecting to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  ServingGuard guard(path);
  EXPECT_EQ(guard.started, Start::listening);
  // Shows that the replacement is a working socket and not just a successful return: a further
  // launch reaches it.
  SingleInstanceGuard second(path);
  EXPECT_EQ(second.start({"/", {"again"}}), Start::handed_over);
  EXPECT_EQ(guard.received.wait_for(1).size(), 1u);
}

TEST(Guard, FileThatIsNotASocketIsNeitherUsedNorRemoved) {
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  { std::ofstream(path) << "keep me"; }
  SingleInstanceGuard guard(path);
  EXPECT_EQ(guard.start({"/", {"p"}}), Start::unguarded);
  // A guard that never listened owns no file, so its release must leave the content alone.
  guard.release();
  std::ifstream in(path);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep me");
}

TEST(Guard, UnusablePathRunsUnguarded) {
  TempFolder folder;
  // The first path lies in a folder that does not exist, so no socket can be created there. The
  // second has a name of 200 characters, more than the 108 bytes Linux has for a socket path. Both
  // let the application run without a guard.
  EXPECT_EQ(SingleInstanceGuard(folder.file("missing/si.sock")).start({"/", {"p"}}),
            Start::unguarded);
  EXPECT_EQ(SingleInstanceGuard(folder.file(std::string(200, 'x'))).start({"/", {"p"}}),
            Start::unguarded);
}

TEST(Guard, OversizedAndStalledMessagesAreDropped) {
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  // A limit of 64 bytes for a message and 300 ms for a connection, low enough for the test to
  // cross both quickly.
  ServingGuard first(path, {64, 300ms});
  ASSERT_EQ(first.started, Start::listening);

  // The message is 2 + 2 + 100 = 104 bytes, over the limit of 64; the last one below has 8.
  send_and_close(path, encode_handover({"/w", {std::string(100, 'a')}}));
  int stalled = connect_to(path);  // sends part of a message and never closes
  ASSERT_GE(stalled, 0);
  ASSERT_EQ(::send(stalled, "/w", 2, MSG_NOSIGNAL), 2);
  send_and_close(path, encode_handover({"/w", {"last"}}));

  // Waits before the stalled connection is closed, because closing it would end its message and no
  // longer test the stall. Only the small message may have come through.
  auto received = first.received.wait_for(1);
  ::close(stalled);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (Handover{"/w", {"last"}}));
}

// Whether the instance has cut the connection off, without waiting for it to do so.
bool cut_off(int fd) {
  char byte;
  // recv answers 0 once the other side has closed. On an open, silent connection MSG_DONTWAIT
  // makes it return -1 at once, so that case counts as not cut off.
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(Guard, IdlePeersDelayNoHandOverAndAreCutOffAfterTheirLimit) {
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  const SingleInstanceGuard::Limits limits;  // the real ones: 1 MiB, 2 s
  ServingGuard first(path, limits);
  ASSERT_EQ(first.started, Start::listening);

  std::vector<std::pair<int, std::chrono::steady_clock::time_point>> idle;
  for (int i = 0; i < 17; ++i) {
    int fd = connect_to(path);
    ASSERT_GE(fd, 0);
    idle.emplace_back(fd, std::chrono::steady_clock::now());
  }
  SingleInstanceGuard second(path);
  EXPECT_EQ(second.start({"/home/ann", {"vintrel", "/docs/a.vrl"}}), Start::handed_over);
  // Served one after the other, the hand-over would wait 17 times the limit.
  auto received = first.received.wait_for(1, limits.read_timeout * 4);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (Handover{"/home/ann", {"vintrel", "/docs/a.vrl"}}));
  // All idle connections are still open here, so the hand-over was read alongside them and did not
  // have to wait for one to expire.
  for (const auto& [fd, opened] : idle) EXPECT_FALSE(cut_off(fd)) << "cut before the hand-over";

  for (const auto& [fd, opened] : idle) {
    // Bounds the blocking read below to ten seconds, so a connection that is never cut off shows
    // up as -1 and fails the check, where otherwise the test would hang.
    timeval patience{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "an idle peer was never cut off";
    // Being cut off is not enough: it must not happen before the full read timeout, or a slow but
    // honest launch could lose its message.
    EXPECT_GE(std::chrono::steady_clock::now() - opened, limits.read_timeout);
    ::close(fd);
  }
}

TEST(Guard, ServesABoundedNumberOfConnectionsAtOnce) {
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  // The third limit allows two connections at a time, which the two idle ones below use up.
  ServingGuard first(path, {1 << 20, 300ms, 2});
  ASSERT_EQ(first.started, Start::listening);
  int idle[2] = {connect_to(path), connect_to(path)};
  ASSERT_GE(idle[0], 0);
  ASSERT_GE(idle[1], 0);

  // Connecting and sending succeed although both places are taken: the kernel queues the
  // connection and buffers its bytes until the guard accepts it.
  send_and_close(path, encode_handover({"/w", {"waited"}}));
  auto received = first.received.wait_for(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (Handover{"/w", {"waited"}}));
  // Taken only once an idle connection had used up its time and made room.
  EXPECT_TRUE(cut_off(idle[0]) || cut_off(idle[1]));
  ::close(idle[0]);
  ::close(idle[1]);
}

bool running_as_root() { return ::geteuid() == 0; }

TEST(Guard, SocketOfAnotherUserIsRefused) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to give a socket to another user";
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  ServingGuard other(path);
  ASSERT_EQ(other.started, Start::listening);
  // Changes only the owner of the file. The instance goes on listening, so the second guard could
  // connect and has to refuse because of the owner alone.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);

  SingleInstanceGuard second(path);
  EXPECT_EQ(second.start({"/", {"vintrel", "/docs/secret.vrl"}}), Start::unguarded);
  EXPECT_TRUE(std::filesystem::exists(path));
  // That nothing arrives can only be seen by waiting a while; 300 ms keeps the test short, and the
  // empty list means no arguments were passed on.
  EXPECT_TRUE(other.received.wait_for(1, 300ms).empty());
}

TEST(Guard, PeerOfAnotherUidIsNotListenedTo) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to connect as another user";
  TempFolder folder;
  // mkdtemp creates the folder for its owner alone; the other user must be able to pass through it
  // to reach the socket.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const std::string path = folder.file("si.sock");
  ServingGuard first(path);
  ASSERT_EQ(first.started, Start::listening);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // let the other user reach the uid check

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, since the process may no longer do so once it has given up root.
    // The child leaves through _exit with a code for each failed step; a normal return would run
    // the destructors and remove the folder the parent still uses.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string message = encode_handover({"/tmp", {"vintrel", "/tmp/evil.vrl"}});
    int fd = connect_to(path);
    if (fd < 0) ::_exit(3);
    // The listener may hang up before the message is through; either way it must not arrive.
    [[maybe_unused]] auto sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    ::close(fd);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Confirms that the child did change its user and connect. Otherwise the absence of its message
  // would prove nothing.
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // A message from the same user shows that the guard still serves after turning the other peer
  // away, and it must be the only one to arrive.
  send_and_close(path, encode_handover({"/w", {"own"}}));
  auto received = first.received.wait_for(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (Handover{"/w", {"own"}}));
}

// ---- the module in two real processes -------------------------------------------------------

// The first instance at `path`: each second launch goes to the application's own handler, and
// `handled` is kept at the first.
struct FirstInstance {
  explicit FirstInstance(const std::string& path)
      : module({"/usr/bin/vintrel"},
               [this](shell::AppHandle& a, const std::vector<std::string>& args,
                      const std::string& cwd) {
                 app::on_second_instance(a, args, cwd);
                 // Set after the handler has run, so a test that sees the future ready finds the
                 // events already recorded. A promise accepts one value, so an instance can take a
                 // single second launch.
                 handled.set_value();
               },
               {path, [](int) { FAIL() << "the first instance must not end"; }}) {
    app.spawn_on_thread = true;
  }

  acl_fakes::FakeApp app;
  std::promise<void> handled;
  // Declared last and so destroyed first, while the application and the promise its callback uses
  // still exist.
  shell::single_instance::SingleInstanceModule module;
};

// Runs a second launch of `args` from /tmp in a process of its own, once `prepare` has run there;
// answers its wait status, or -1. It ends with 7 when the hand-over did not end it.
int second_launch_status(
    const std::string& path, const std::vector<std::string>& args,
    const std::function<void()>& prepare = [] {}) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Runs after the fork, so redirected descriptors and added log sinks affect the child alone.
    prepare();
    // The working folder travels with the hand-over, so this decides how relative arguments are
    // resolved: plan.vrl becomes /tmp/plan.vrl in the first instance.
    if (::chdir("/tmp") != 0) ::_exit(5);
    acl_fakes::FakeApp child_app;
    shell::single_instance::SingleInstanceModule second(
        args, [](shell::AppHandle&, const std::vector<std::string>&, const std::string&) {},
        {path, [](int code) { ::_exit(code); }});
    (void)second.initialize(child_app);
    ::_exit(7);
  }
  int status = 0;
  // The raw wait status is returned, so callers must take it apart with WIFEXITED and WEXITSTATUS.
  return ::waitpid(child, &status, 0) == child ? status : -1;
}

TEST(SingleInstanceModule, SecondProcessHandsOverAndExitsQuietly) {
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  acl_fakes::LogCapture logs;
  FirstInstance first(path);
  ASSERT_TRUE(first.module.initialize(first.app).ok());

  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const int status = second_launch_status(path, {"/usr/bin/vintrel", "notes/plan.vrl"}, [&] {
    ::dup2(output[1], 1);
    ::dup2(output[1], 2);
    // Any log line of the second process would land in the pipe.
    shell::logging::add_sink(std::make_shared<spdlog::sinks::stdout_sink_st>());
  });
  ::close(output[1]);
  ASSERT_NE(status, -1);
  std::string written;
  char buffer[256];
  // The read ends at 0, which a pipe gives only when every write end is closed. The child's copies
  // went with its exit and the parent closed its own above; without that the loop would block.
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof(buffer))) > 0;) written.append(buffer, n);
  ::close(output[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(written, "");

  // The child can exit before the first instance has handled the message, so the events are read
  // only after this wait.
  ASSERT_EQ(first.handled.get_future().wait_for(5s), std::future_status::ready);
  ASSERT_EQ(first.app.events.size(), 1u);
  // The document was given relative to the child's folder /tmp, and the event carries the full
  // path, while the log line below keeps the argument as it was typed.
  EXPECT_EQ(first.app.events[0].payload, "/tmp/notes/plan.vrl");
  auto lines = logs.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      acl_fakes::LogLine{"vintrel_lib::app", "INFO",
                                         "✅ APP - .vrl file detected: notes/plan.vrl"}),
            lines.end());
  first.module.release();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- another user's socket at the fixed path --------------------------------------------------

// A socket file at the path, left by an instance of uid 65534 that is gone or still listening.
void plant_socket_of_another_user(const std::string& path, int* listening = nullptr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  // With `listening` set, the socket accepts connections and the caller has to close the
  // descriptor. Without it the descriptor is closed here and just the file remains, as after a
  // crash.
  if (listening) {
    ASSERT_EQ(::listen(fd, 4), 0);
    *listening = fd;
  } else {
    ::close(fd);
  }
}

// The folder a user's own socket goes in: private to this user, as $XDG_RUNTIME_DIR is.
std::string private_folder(const TempFolder& folder, const std::string& name = "run") {
  const std::string path = folder.file(name);
  std::filesystem::create_directory(path);
  // Sets the mode to exactly 0700, so the result does not depend on the umask under which the
  // folder was created.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(GuardOfAnotherUsersPath, ListensOnTheUsersOwnPathAndSecondLaunchesFindIt) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to give a socket to another user";
  TempFolder folder;
  const std::string fixed = folder.file("si.sock");
  const std::string own = private_folder(folder) + "/si.sock";
  // Both rounds use the same two paths, so each must leave them free: the fixed one is removed in
  // the middle of the round, the user's own by the release at its end.
  for (bool still_running : {false, true}) {
    SCOPED_TRACE(still_running ? "their instance runs" : "their instance left a stale socket");
    int theirs = -1;
    plant_socket_of_another_user(fixed, still_running ? &theirs : nullptr);

    // The second path is the one to turn to when the fixed path belongs to another user.
    SingleInstanceGuard first(fixed, own);
    ASSERT_EQ(first.start({"/", {"vintrel"}}), Start::listening);
    EXPECT_TRUE(first.on_user_path());
    EXPECT_EQ(first.socket_path(), own);
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(fixed.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u) << "the other user's socket is left alone";

    Received received;
    std::thread serving([&] { first.serve([&](Handover h) { received.add(std::move(h)); }); });
    SingleInstanceGuard second(fixed, own);
    // The second launch meets the same foreign socket, ends up at the same path of its own, and
    // finds the first instance there.
    EXPECT_EQ(second.start({"/home/ann", {"vintrel", "/docs/a.vrl"}}), Start::handed_over);
    // Their instance ends and the fixed path is free: a launch still finds this user's instance.
    if (theirs >= 0) ::close(theirs);
    std::filesystem::remove(fixed);
    // The fixed path is free now, so a guard that looked only there would start listening and
    // leave the user with two instances. It has to try the user's own path before taking the fixed
    // one.
    SingleInstanceGuard third(fixed, own);
    EXPECT_EQ(third.start({"/home/ann", {"vintrel", "/docs/b.vrl"}}), Start::handed_over);
    EXPECT_FALSE(std::filesystem::exists(fixed)) << "nobody took the fixed path";
    // Both launches arrive at the same first instance, in the order in which they were made.
    EXPECT_EQ(received.wait_for(2),
              (std::vector<Handover>{{"/home/ann", {"vintrel", "/docs/a.vrl"}},
                                     {"/home/ann", {"vintrel", "/docs/b.vrl"}}}));
    first.release();
    serving.join();
    EXPECT_FALSE(std::filesystem::exists(own));
  }
}

TEST(GuardOfAnotherUsersPath, ReplacesItsOwnStaleSocketAndRefusesAForeignOne) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to give a socket to another user";
  TempFolder folder;
  const std::string fixed = folder.file("si.sock");
  plant_socket_of_another_user(fixed);
  const std::string own = private_folder(folder) + "/si.sock";
  {
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);  // this user's instance that crashed
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, own.data(), own.size());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
  }
  {
    // The inner scope ends this guard, and with it its socket file, before a foreign socket is
    // planted at the same path; bind fails where a file already exists.
    SingleInstanceGuard guard(fixed, own);
    EXPECT_EQ(guard.start({"/", {"vintrel"}}), Start::listening);
    EXPECT_TRUE(guard.on_user_path());
  }
  // A socket of another user at the user's own path is not connected to or removed either.
  plant_socket_of_another_user(own);
  SingleInstanceGuard guard(fixed, own);
  // Both paths now hold a socket of another user, so there is nowhere left to listen and the
  // arguments must go to neither.
  EXPECT_EQ(guard.start({"/", {"vintrel", "/docs/secret.vrl"}}), Start::unguarded);
  EXPECT_TRUE(std::filesystem::exists(own));
}

TEST(RuntimeFolder, IsThePrivateXdgRuntimeDirOrAFallback) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to give a folder to another user";
  TempFolder folder;
  const std::string usable = private_folder(folder, "usable");
  const std::string shared = private_folder(folder, "shared");
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  const std::string foreign = private_folder(folder, "foreign");
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  const std::string link = folder.file("link");
  // The link leads to the usable folder, so its refusal below shows that the path itself is
  // examined and not what it points to.
  std::filesystem::create_directory_symlink(usable, link);
  const std::string file = folder.file("file");
  { std::ofstream(file) << "x"; }
  const std::string unusable = " is not a folder private to this user";
  // `value` is what the environment variable would hold, null when it is unset. The rows keep
  // pointers into the strings above, which outlive the table.
  const struct {
    const char* what;
    const char* value;
    std::string reason;  // empty: the value is the folder
  } cases[] = {
      {"private to the user", usable.c_str(), ""},
      {"unset", nullptr, "XDG_RUNTIME_DIR is not set"},
      {"empty", "", "XDG_RUNTIME_DIR is not set"},
      {"relative", "run", "XDG_RUNTIME_DIR (run)" + unusable},
      {"missing", "/nonexistent/run", "XDG_RUNTIME_DIR (/nonexistent/run)" + unusable},
      {"writable by others", shared.c_str(), "XDG_RUNTIME_DIR (" + shared + ")" + unusable},
      {"another user's", foreign.c_str(), "XDG_RUNTIME_DIR (" + foreign + ")" + unusable},
      {"a link", link.c_str(), "XDG_RUNTIME_DIR (" + link + ")" + unusable},
      {"a file", file.c_str(), "XDG_RUNTIME_DIR (" + file + ")" + unusable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto chosen = shell::single_instance::private_runtime_folder(c.value);
    EXPECT_EQ(chosen.fallback_reason, c.reason);
    if (c.reason.empty()) {
      // `value` cannot be null here: the one row with an empty reason is the usable folder.
      EXPECT_EQ(chosen.path, c.value);
      continue;
    }
    // The fallback is a folder private to the user, never the refused one.
    ASSERT_FALSE(chosen.path.empty());
    // An unset variable is compared as an empty string, since a path cannot be compared with a
    // null pointer.
    EXPECT_NE(chosen.path, c.value ? c.value : "");
    struct stat info {};
    ASSERT_EQ(::lstat(chosen.path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    // 022 are the write bits of group and others: mode 0755 would pass, 0775 would not.
    EXPECT_EQ(info.st_mode & 022, 0u);
  }
}

TEST(SingleInstanceModule, AnotherUsersSocketLeavesEachUserOneInstance) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to give a socket to another user";
  TempFolder folder;
  const std::string path = folder.file("com_vintrel_si.sock");
  plant_socket_of_another_user(path);
  const std::string runtime = private_folder(folder);
  // Set before the module starts, and inherited by the forked second launch, so both processes
  // arrive at the same path for the user's own socket.
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1), 0);
  // The user's own socket keeps the file name of the fixed one and changes only the folder.
  const std::string own = runtime + "/com_vintrel_si.sock";

  acl_fakes::LogCapture logs;
  FirstInstance first(path);
  ASSERT_TRUE(first.module.initialize(first.app).ok());
  struct stat info {};
  ASSERT_EQ(::lstat(own.c_str(), &info), 0) << "the instance listens on the user's own socket";
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const int status = second_launch_status(path, {"/usr/bin/vintrel", "plan.vrl"});
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second launch handed over";

  ASSERT_EQ(first.handled.get_future().wait_for(5s), std::future_status::ready);
  ASSERT_EQ(first.app.events.size(), 1u);
  EXPECT_EQ(first.app.events[0].payload, "/tmp/plan.vrl");
  // Runs the work queued for the main thread before the log lines are read.
  first.app.drain_main();
  const auto lines = logs.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      acl_fakes::LogLine{"vintrel_lib::app", "INFO",
                                         "🔒 APP - The single-instance socket " + path +
                                             " belongs to another user; listening on " + own}),
            lines.end());
  first.module.release();
  EXPECT_FALSE(std::filesystem::exists(own));
  // Releasing the module removes the socket it created and leaves the other user's file in place.
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
}

// ---- restart --------------------------------------------------------------------------------

TEST(Restart, GivesTheSocketUpBeforeTheNewImageStarts) {
  TempFolder folder;
  const std::string path = folder.file("si.sock");
  acl_fakes::FakeApp app;
  app.spawn_on_thread = true;
  shell::single_instance::SingleInstanceModule guard(
      {"/usr/bin/vintrel"}, [](shell::AppHandle&, const auto&, const auto&) {}, {path, [](int) {}});
  ASSERT_TRUE(guard.initialize(app).ok());

  std::vector<std::string> exec_args;
  Start new_image_start = Start::unguarded;
  // The first hook runs before the program is replaced, and the last takes the place of the real
  // exec, so the test can look at the state at the very moment a new image would start.
  shell::modules::ProcessModule process(
      {"/usr/bin/vintrel", "--flag"},
      {[&] { guard.release(); }, nullptr,
       [&](const std::string& executable, const std::vector<std::string>& args) {
         EXPECT_EQ(executable, process.executable());
         exec_args = args;
         // What the new process would find: nobody to hand over to.
         SingleInstanceGuard next(path);
         new_image_start = next.start({"/", args});
         // An exec that works never returns, so coming back from this hook means failure. The
         // error code set here is the one whose text appears in the answer below.
         errno = ENOEXEC;
       }});
  // Empty until the call is answered, which tells a missing answer from a failed one.
  std::optional<base::Result<base::Json>> answer;
  shell::Invocation call{"plugin:process|restart", base::Json::object(), nullptr,
                         [&](base::Result<base::Json> r) { answer = std::move(r); }};
  ASSERT_TRUE(process.handle(app, "restart", call));
  // Had the socket still been held at that moment, the new guard would have handed its arguments
  // to the process about to vanish.
  EXPECT_EQ(new_image_start, Start::listening);
  EXPECT_EQ(exec_args, (std::vector<std::string>{"/usr/bin/vintrel", "--flag"}));
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error(), "failed to restart: Exec format error");
}

TEST(Restart, StartsTheInstalledExecutable) {
  acl_fakes::FakeApp app;
  shell::modules::ProcessModule process({"x"}, {});
  // /proc/self/exe is the kernel's link to the running program, so the path to restart comes from
  // there and not from the argument "x".
  EXPECT_EQ(process.executable(), std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(Restart, NewImageInheritsNoOtherDescriptor) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open("/dev/null", O_RDONLY);  // opened without O_CLOEXEC on purpose
    // dup2 never copies the close-on-exec flag, so descriptor 100 would stay open in the new
    // program unless exec_program sees to it.
    if (fd < 0 || ::dup2(fd, 100) != 100) ::_exit(9);
    // The shell reports what it inherited: 1 if descriptor 100 is still open, 3 if it is gone. The
    // child's other codes mean that the preparation failed (9) or that the exec returned (8), so 3
    // can only come from the shell.
    shell::modules::exec_program(
        "/bin/sh", {"sh", "-c", "if [ -e /proc/self/fd/100 ]; then exit 1; fi; exit 3"});
    ::_exit(8);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(ProcessExit, EndsTheApplicationWithTheCode) {
  acl_fakes::FakeApp app;
  std::vector<int> codes;
  shell::modules::ProcessModule process(
      {"x"}, {nullptr, [&](int code) { codes.push_back(code); }, nullptr});
  // One call names a code and the other leaves it out, which must end the application with 0.
  for (base::Json args : {base::Json{{"code", 4}}, base::Json::object()}) {
    shell::Invocation call{"plugin:process|exit", args, nullptr, [](base::Result<base::Json>) {}};
    EXPECT_TRUE(process.handle(app, "exit", call));
  }
  EXPECT_EQ(codes, (std::vector<int>{4, 0}));
}

// ---- on_second_instance -----------------------------------------------------------------------

struct SecondLaunchCase {
  // Also becomes the name of the generated test, so two rows must still differ once punctuation
  // and spaces are replaced.
  std::string what;
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::string> announced;
  bool minimized = false;
  // By default the window is expected to end up focused, with or without documents; only the
  // minimized row says otherwise.
  bool focused = true;
};

class SecondLaunch : public testing::TestWithParam<SecondLaunchCase> {};

TEST_P(SecondLaunch, AnnouncesDocumentsThenFocuses) {
  const auto& c = GetParam();
  acl_fakes::FakeApp app;
  auto& window = app.add_window("main");
  window.minimized = c.minimized;
  acl_fakes::LogCapture logs;

  app::on_second_instance(app, c.args, c.cwd);

  std::vector<std::string> announced;
  for (const auto& event : app.events) {
    EXPECT_EQ(event.event, "file-opened");
    EXPECT_TRUE(event.kept_until_heard) << "a page that does not listen yet would lose it";
    announced.push_back(event.payload.get<std::string>());
  }
  EXPECT_EQ(announced, c.announced);
  // At this point the documents are announced but the focus is only queued; draining the main
  // queue below carries it out.
  EXPECT_EQ(window.focus_requests, 0) << "the focus is asked for on the main thread";
  app.drain_main();
  EXPECT_EQ(window.focused, c.focused);
  // A minimized window stays minimized: the second launch asks for focus but does not restore it.
  EXPECT_FALSE(window.minimized != c.minimized);

  auto lines = logs.lines();
  // The second line is read next, so a shorter log has to stop the test. The count in that line
  // includes the program itself.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].message, "📋 APP - Number of arguments: " + std::to_string(c.args.size()));
}

// The rows fix how an argument becomes a path. The ending must be .vrl in lower case, and the
// program's own path is checked like any other argument. A relative path is joined to the folder
// that was sent, without doubling a trailing slash ("/home/ann/" and "./plan.vrl" give
// /home/ann/plan.vrl) but with ".." left as written. Without a folder it stays relative.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecondLaunch,
    testing::Values(
        SecondLaunchCase{"no arguments", {"/usr/bin/vintrel"}, "/home/ann", {}},
        SecondLaunchCase{"two documents in order",
                         {"/usr/bin/vintrel", "/docs/a.vrl", "/docs/b.vrl"},
                         "/home/ann",
                         {"/docs/a.vrl", "/docs/b.vrl"}},
        SecondLaunchCase{"upper case extension", {"/usr/bin/vintrel", "/docs/A.VRL"}, "/", {}},
        SecondLaunchCase{"leading dash is a document",
                         {"/usr/bin/vintrel", "/docs/-plan.vrl"},
                         "/home/ann",
                         {"/docs/-plan.vrl"}},
        SecondLaunchCase{"relative dash path",
                         {"/usr/bin/vintrel", "-plan.vrl"},
                         "/home/ann",
                         {"/home/ann/-plan.vrl"}},
        SecondLaunchCase{"relative path against the sent cwd",
                         {"/usr/bin/vintrel", "notes/plan.vrl"},
                         "/home/ann",
                         {"/home/ann/notes/plan.vrl"}},
        SecondLaunchCase{"dot slash path",
                         {"/usr/bin/vintrel", "./plan.vrl"},
                         "/home/ann/",
                         {"/home/ann/plan.vrl"}},
        SecondLaunchCase{"parent folder kept as written",
                         {"/usr/bin/vintrel", "../plan.vrl"},
                         "/home/ann",
                         {"/home/ann/../plan.vrl"}},
        SecondLaunchCase{
            "relative path without cwd", {"/usr/bin/vintrel", "plan.vrl"}, "", {"plan.vrl"}},
        SecondLaunchCase{"program path ending in .vrl", {"/opt/tool.vrl"}, "/", {"/opt/tool.vrl"}},
        SecondLaunchCase{"extension alone", {"/usr/bin/vintrel", "/d/.vrl"}, "/", {"/d/.vrl"}},
        SecondLaunchCase{"too short", {"/usr/bin/vintrel", "vrl", ".vr", ""}, "/", {}},
        SecondLaunchCase{"other extension", {"/usr/bin/vintrel", "/d/a.vrl.txt"}, "/", {}},
        SecondLaunchCase{"minimized window",
                         {"/usr/bin/vintrel", "/docs/a.vrl"},
                         "/",
                         {"/docs/a.vrl"},
                         true,
                         false}),
    [](const testing::TestParamInfo<SecondLaunchCase>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores, so "dot slash path" becomes
      // dot_slash_path. The cast is needed because isalnum is undefined for negative char values.
      for (char c : info.param.what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(SecondLaunchLog, WritesEveryLineInOrder) {
  acl_fakes::FakeApp app;
  app.add_window("main");
  acl_fakes::LogCapture logs;
  app::on_second_instance(app, {"/usr/bin/vintrel", "/docs/a.vrl", "notes.txt"}, "/home/ann");
  const std::string t = "vintrel_lib::app";
  // All arguments are listed first and then checked one by one, so the line for an emitted event
  // stands between the checks of its own argument and the next.
  EXPECT_EQ(logs.lines(), (std::vector<acl_fakes::LogLine>{
                              {t, "DEBUG", "🔄 APP - Single-instance plugin activated"},
                              {t, "DEBUG", "📋 APP - Number of arguments: 3"},
                              {t, "DEBUG", "📋 APP - Argument 0: /usr/bin/vintrel"},
                              {t, "DEBUG", "📋 APP - Argument 1: /docs/a.vrl"},
                              {t, "DEBUG", "📋 APP - Argument 2: notes.txt"},
                              {t, "DEBUG", "🔍 APP - Checking argument: /usr/bin/vintrel"},
                              {t, "DEBUG", "❌ APP - Not a .vrl file: /usr/bin/vintrel"},
                              {t, "DEBUG", "🔍 APP - Checking argument: /docs/a.vrl"},
                              {t, "INFO", "✅ APP - .vrl file detected: /docs/a.vrl"},
                              {t, "DEBUG", "📡 APP - file-opened event emitted successfully"},
                              {t, "DEBUG", "🔍 APP - Checking argument: notes.txt"},
                              {t, "DEBUG", "❌ APP - Not a .vrl file: notes.txt"},
                          }));
}

TEST(SecondLaunchLog, FailedEmissionIsLoggedAndTheNextArgumentStillChecked) {
  acl_fakes::FakeApp app;
  // The quotes and the line break show that the error is escaped before logging, so it stays on
  // one line.
  app.emit_error = "webview \"main\" gone\n";
  acl_fakes::LogCapture logs;
  app::on_second_instance(app, {"p", "/a.vrl", "/b.vrl"}, "/");
  std::vector<std::string> errors;
  for (const auto& line : logs.lines()) {
    if (line.level == "ERROR") errors.push_back(line.message);
  }
  // One error for each of the two documents: the first failure does not end the loop, and "p" is
  // no document and so is never emitted.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "❌ APP - Error during emission: \"webview \\\"main\\\" gone\\n\"",
                        "❌ APP - Error during emission: \"webview \\\"main\\\" gone\\n\""}));
  app.drain_main();  // no window "main": nothing to focus, nothing fails
}

struct QuoteCase {
  std::string text;
  std::string quoted;
};

class DebugQuoted : public testing::TestWithParam<QuoteCase> {};

TEST_P(DebugQuoted, Escapes) {
  EXPECT_EQ(vintrel_lib::shell::logging::debug_quoted(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Texts, DebugQuoted,
                         testing::Values(QuoteCase{"plain", "\"plain\""},
                                         QuoteCase{"a\"b", "\"a\\\"b\""},
                                         QuoteCase{"back\\slash", "\"back\\\\slash\""},
                                         QuoteCase{"tab\tcr\rnl\n", "\"tab\\tcr\\rnl\\n\""},
                                         QuoteCase{std::string("nul\0", 4), "\"nul\\0\""},
                                         QuoteCase{"\x1b[0m", "\"\\u{1b}[0m\""},
                                         QuoteCase{"it's zoë", "\"it's zoë\""}));

}  // namespace
