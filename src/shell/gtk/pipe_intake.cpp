// The calls that come through the page bridge extension: their shared memory, read on the worker
// pool, routed on the main thread, and answered into the same memory.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "shell/bridge_pipe.hpp"
#include "shell/gtk/webview_window.hpp"
#include "shell/large_text.hpp"
#include "shell/pipe_wire.hpp"

namespace vintrel_lib::shell::gtk {

// A call's shared memory, held until its answer is written.
class CallMemory {
 public:
  explicit CallMemory(int fd) : fd_(fd) {}
  CallMemory(const CallMemory&) = delete;
  CallMemory& operator=(const CallMemory&) = delete;
  ~CallMemory() {
    if (fd_ >= 0) close(fd_);
  }

  // Only a memory file of the extension's is read, and only such a file is written back into.
  bool is_shared_memory() const {
    struct stat facts {};
    return fd_ >= 0 && fcntl(fd_, F_GET_SEALS) >= 0 && fstat(fd_, &facts) == 0 &&
           S_ISREG(facts.st_mode);
  }

  // Worker thread: the call's first `size` bytes, as the extension wrote them. Read rather than
  // mapped, so that a file cut short meanwhile ends the read instead of the process.
  Result<std::string> read(std::uint64_t size) const {
    if (!is_shared_memory()) return fail("the call did not come in the extension's memory");
    std::string body;
    reserve_large_text(body, size);
    body.resize(size);
    for (std::size_t done = 0; done < size;) {
      const ssize_t got = pread(fd_, body.data() + done, size - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail(std::string("the call could not be read: ") + g_strerror(errno));
      if (got == 0) return fail("the call could not be read: it ends before its size");
      done += static_cast<std::size_t>(got);
    }
    return body;
  }

  // A text answer, written over the call from its start; the file grows where the text is longer.
  Result<void> write(const std::string& text) const {
    struct stat facts {};
    if (fstat(fd_, &facts) != 0 || (static_cast<std::size_t>(facts.st_size) < text.size() &&
                                    ftruncate(fd_, static_cast<off_t>(text.size())) != 0)) {
      return fail(std::string("the answer could not be handed to the page: ") + g_strerror(errno));
    }
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote =
          pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        return fail(std::string("the answer could not be handed to the page: ") +
                    g_strerror(wrote < 0 ? errno : ENOSPC));
      }
      done += static_cast<std::size_t>(wrote);
    }
    return {};
  }

 private:
  int fd_;
};

namespace {

// An answer as it leaves the window, a text already in the call's memory.
struct SentAnswer {
  std::string kind;
  std::string message;
  std::uint64_t size = 0;
};

// Any thread.
SentAnswer sent_answer(PipeAnswer answer, const CallMemory& memory) {
  if (answer.kind != pipe_wire::kTextAnswer) {
    return {std::string(answer.kind), std::move(answer.message)};
  }
  if (auto written = memory.write(answer.text); !written) {
    return {std::string(pipe_wire::kErrorAnswer), written.error()};
  }
  return {std::string(answer.kind), {}, answer.text.size()};
}

// Main thread.
void send_answer(WebKitUserMessage* call, const SentAnswer& answer) {
  GVariant* parameters = g_variant_new(pipe_wire::kAnswerParameters.data(), answer.kind.c_str(),
                                       answer.message.c_str(), static_cast<guint64>(answer.size));
  webkit_user_message_send_reply(call,
                                 webkit_user_message_new(pipe_wire::kMessage.data(), parameters));
  g_object_unref(call);
}

}  // namespace

gboolean WebviewWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), pipe_wire::kMessage.data()) != 0) {
    return FALSE;
  }
  static_cast<WebviewWindow*>(self)->handle_pipe_call(WEBKIT_USER_MESSAGE(g_object_ref(message)));
  return TRUE;
}

void WebviewWindow::handle_pipe_call(WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* descriptors = webkit_user_message_get_fd_list(message);
  const gchar* token = "";
  const gchar* command = "";
  const gchar* payload = "";
  guint64 size = 0;
  const bool well_formed =
      parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(pipe_wire::kCallParameters.data())) &&
      descriptors != nullptr && g_unix_fd_list_get_length(descriptors) == 1;
  if (well_formed) g_variant_get(parameters, "(&s&s&st)", &token, &command, &payload, &size);
  // Nothing of a call is read before its token and page are known to be ours.
  if (!well_formed || !token_matches(token, token_) ||
      !is_own_page(webkit_web_view_get_uri(view_))) {
    const auto refusal = pipe_refusal();
    return send_answer(message, {std::string(refusal.kind), refusal.message});
  }
  auto memory = std::make_shared<CallMemory>(g_unix_fd_list_get(descriptors, 0, nullptr));
  app_.spawn([app = &app_, alive = std::weak_ptr<int>(alive_), window = this, message, memory, size,
              command = std::string(command), payload = std::string(payload)] {
    auto body = memory->read(size);
    auto read = std::make_shared<Result<BridgeCall>>(
        body ? read_pipe_call(command, payload, std::move(body.value())) : fail(body.error()));
    app->run_on_main([alive, window, message, memory, read] {
      if (alive.expired() || !*read) {
        const auto failure = alive.expired() ? std::string("the window has closed") : read->error();
        return send_answer(message, {std::string(pipe_wire::kErrorAnswer), failure});
      }
      window->route_pipe_call(message, memory, std::move(read->value()));
    });
  });
}

void WebviewWindow::route_pipe_call(WebKitUserMessage* message,
                                    std::shared_ptr<const CallMemory> memory, BridgeCall read) {
  Invocation call;
  call.name = std::move(read.name);
  call.args = std::move(read.args);
  call.window = this;
  // The answer is made ready where the command answers; it is sent on the main thread, even once
  // the window has gone, so that the page's call always ends.
  call.resolve = [app = &app_, message, memory](Result<Json> answer) {
    auto sent = std::make_shared<SentAnswer>(sent_answer(pipe_answer(std::move(answer)), *memory));
    app->run_on_main([message, sent] { send_answer(message, *sent); });
  };
  CallOrigin origin{label_, label_, true};
  app_.router().route(std::move(call), origin);
}

}  // namespace vintrel_lib::shell::gtk
