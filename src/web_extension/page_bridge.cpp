// The page bridge, which WebKit loads into each web process of ours. It gives our page's bridge
// script the functions that carry a call's document text or print job through shared memory
// instead of a script message (src/shell/bridge_pipe.hpp says why), and gives nothing to any other
// page or frame. The window checks every call's token and page as it does a message's.
//
// Writing a call needs the engine's C API: it alone converts a text to UTF-8 straight into a
// buffer of ours. Answering needs its GLib API: it alone makes a string from UTF-8 of a known
// length without a UTF-16 copy of it first.
#include <JavaScriptCore/JavaScript.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/own_page.hpp"
#include "shell/pipe_wire.hpp"

namespace {

namespace wire = vintrel_lib::shell::pipe_wire;

// Free buffers are let go of once no call has come for this long.
constexpr guint kIdleSeconds = 30;
// A new buffer is this much larger than the call that needs it, so that the next call of a
// document that has grown a little still finds its pages in place.
constexpr std::size_t kGrowth = 4;
constexpr std::size_t kRounding = std::size_t{1} << 20;

WebKitWebExtension* the_extension = nullptr;
std::string the_origin;

// A shared memory file of `capacity` bytes, mapped.
struct Buffer {
  int fd = -1;
  char* map = nullptr;
  std::size_t capacity = 0;
};

void release(const Buffer& buffer) {
  munmap(buffer.map, buffer.capacity);
  close(buffer.fd);
}

std::size_t capacity_for(std::size_t size) {
  return (size + size / kGrowth + kRounding) / kRounding * kRounding;
}

std::optional<Buffer> new_buffer(std::size_t size) {
  const std::size_t capacity = capacity_for(size);
  const int fd = memfd_create("vintrel-call", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (ftruncate(fd, static_cast<off_t>(capacity)) != 0) {
    close(fd);
    return std::nullopt;
  }
  void* map = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return std::nullopt;
  }
  return Buffer{fd, static_cast<char*>(map), capacity};
}

// The buffer made large enough for `size` bytes, its pages kept where they are: the first write of
// a document just read lands on the pages its text came in.
std::optional<Buffer> grown(const Buffer& buffer, std::size_t size) {
  const std::size_t capacity = capacity_for(size);
  if (ftruncate(buffer.fd, static_cast<off_t>(capacity)) != 0) return std::nullopt;
  void* map = mremap(buffer.map, buffer.capacity, capacity, MREMAP_MAYMOVE);
  if (map == MAP_FAILED) return std::nullopt;
  return Buffer{buffer.fd, static_cast<char*>(map), capacity};
}

// Buffers are reused, both ways: the pages of a fresh one cost more to touch than a text costs to
// convert.
class Buffers {
 public:
  // The largest free buffer, as a text answer may need all of it; grown when it cannot hold `size`
  // bytes.
  std::optional<Buffer> take(std::size_t size) {
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      if (best == free_.end() || it->capacity > best->capacity) best = it;
    }
    if (best == free_.end()) return new_buffer(size);
    const Buffer buffer = *best;
    free_.erase(best);
    if (buffer.capacity >= size) return buffer;
    if (auto larger = grown(buffer, size)) return larger;
    release(buffer);
    return new_buffer(size);
  }

  void give_back(const Buffer& buffer) {
    free_.push_back(buffer);
    if (idle_ != 0) g_source_remove(idle_);
    idle_ = g_timeout_add_seconds(kIdleSeconds, &Buffers::on_idle, this);
  }

 private:
  static gboolean on_idle(gpointer self) {
    auto* buffers = static_cast<Buffers*>(self);
    for (const auto& buffer : buffers->free_) release(buffer);
    buffers->free_.clear();
    buffers->idle_ = 0;
    return G_SOURCE_REMOVE;
  }

  std::vector<Buffer> free_;
  guint idle_ = 0;
};

Buffers the_buffers;

// A call written and not yet sent.
struct Written {
  Buffer buffer;
  std::size_t size = 0;
  std::string_view kind;
};

std::map<double, Written> the_written;
double the_next_handle = 1;

using OwnedString = std::unique_ptr<OpaqueJSString, decltype(&JSStringRelease)>;

OwnedString js_string(const char* text) {
  return {JSStringCreateWithUTF8CString(text), JSStringRelease};
}

JSValueRef type_error(JSContextRef context, const char* message, JSValueRef* exception) {
  const JSValueRef text = JSValueMakeString(context, js_string(message).get());
  *exception = JSObjectMakeError(context, 1, &text, nullptr);
  return JSValueMakeUndefined(context);
}

bool is_bytes(JSContextRef context, JSValueRef value) {
  return JSValueGetTypedArrayType(context, value, nullptr) == kJSTypedArrayTypeUint8Array;
}

// The bytes a Uint8Array views, wherever in its buffer they lie.
std::string_view bytes_of(JSContextRef context, JSValueRef value) {
  const JSObjectRef array = JSValueToObject(context, value, nullptr);
  const JSObjectRef buffer = JSObjectGetTypedArrayBuffer(context, array, nullptr);
  const auto* base =
      static_cast<const char*>(JSObjectGetArrayBufferBytesPtr(context, buffer, nullptr));
  const std::size_t offset = JSObjectGetTypedArrayByteOffset(context, array, nullptr);
  const std::size_t length = JSObjectGetTypedArrayByteLength(context, array, nullptr);
  return {base == nullptr ? "" : base + offset, base == nullptr ? 0 : length};
}

// __vintrelPipeWrite(head, payload): writes a call's JSON line and its payload (a well-formed
// text, a Uint8Array or nothing) into a buffer, and answers the handle that sends it.
JSValueRef write_call(JSContextRef context, JSObjectRef, JSObjectRef, size_t count,
                      const JSValueRef arguments[], JSValueRef* exception) {
  if (count < 1 || !JSValueIsString(context, arguments[0])) {
    return type_error(context, "a call's arguments are a JSON text", exception);
  }
  const JSValueRef payload = count > 1 ? arguments[1] : JSValueMakeUndefined(context);
  const bool text = JSValueIsString(context, payload);
  if (!text && !is_bytes(context, payload) && !JSValueIsUndefined(context, payload)) {
    return type_error(context, "a call carries a text, a Uint8Array or nothing", exception);
  }
  const OwnedString head(JSValueToStringCopy(context, arguments[0], nullptr), JSStringRelease);
  const OwnedString carried(text ? JSValueToStringCopy(context, payload, nullptr) : nullptr,
                            JSStringRelease);
  const bool bytes = is_bytes(context, payload);
  const std::size_t head_room = JSStringGetMaximumUTF8CStringSize(head.get());
  const std::size_t payload_room = text    ? JSStringGetMaximumUTF8CStringSize(carried.get())
                                   : bytes ? bytes_of(context, payload).size()
                                           : 0;
  auto buffer = the_buffers.take(head_room + 1 + payload_room);
  if (!buffer) return type_error(context, "no memory is left to carry the call", exception);

  // Each conversion ends with a NUL, which the next write replaces.
  std::size_t size = JSStringGetUTF8CString(head.get(), buffer->map, head_room) - 1;
  std::string_view kind = wire::kNoPayload;
  if (text) {
    buffer->map[size++] = '\n';
    size += JSStringGetUTF8CString(carried.get(), buffer->map + size, buffer->capacity - size) - 1;
    kind = wire::kTextPayload;
  } else if (bytes) {
    // Read again just before the copy: the engine keeps the address only until its next call.
    const std::string_view job = bytes_of(context, payload);
    buffer->map[size++] = '\n';
    std::memcpy(buffer->map + size, job.data(), job.size());
    size += job.size();
    kind = wire::kBytesPayload;
  }
  const double handle = the_next_handle++;
  the_written[handle] = Written{*buffer, size, kind};
  return JSValueMakeNumber(context, handle);
}

// __vintrelPipeAppend(handle, text): adds a well-formed text after the text payload of a call
// written and not yet sent, its buffer grown where it must be. A long text is handed over a piece
// per task: converted at once, it would hold the page for as long as the whole conversion takes.
// A call that cannot take the piece is let go of, and the page hears why.
JSValueRef append_to_call(JSContextRef context, JSObjectRef, JSObjectRef, size_t count,
                          const JSValueRef arguments[], JSValueRef* exception) {
  const auto written = count < 1
                           ? the_written.end()
                           : the_written.find(JSValueToNumber(context, arguments[0], nullptr));
  if (written == the_written.end() || written->second.kind != wire::kTextPayload) {
    return type_error(context, "no call written with a text is left under this handle", exception);
  }
  if (count < 2 || !JSValueIsString(context, arguments[1])) {
    return type_error(context, "a call's text goes on with a text", exception);
  }
  Written& call = written->second;
  const OwnedString piece(JSValueToStringCopy(context, arguments[1], nullptr), JSStringRelease);
  const std::size_t room = JSStringGetMaximumUTF8CStringSize(piece.get());
  if (call.size + room > call.buffer.capacity) {
    auto larger = grown(call.buffer, call.size + room);
    if (!larger) {
      the_buffers.give_back(call.buffer);
      the_written.erase(written);
      return type_error(context, "no memory is left to carry the call", exception);
    }
    call.buffer = *larger;
  }
  call.size += JSStringGetUTF8CString(piece.get(), call.buffer.map + call.size,
                                      call.buffer.capacity - call.size) -
               1;
  return JSValueMakeUndefined(context);
}

// A call sent, until its answer arrives.
struct Pending {
  std::string command;
  Buffer buffer;
  JSCValue* resolve;
  JSCValue* reject;
  ~Pending() {
    g_object_unref(resolve);
    g_object_unref(reject);
  }
};

void settle(JSCValue* function, JSCValue* value) {
  JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(value);
}

void refuse(JSCValue* reject, const std::string& reason) {
  settle(reject, jsc_value_new_string(jsc_value_get_context(reject), reason.c_str()));
}

// A text answer of `size` bytes at the start of the call's buffer, which the window may have grown
// to hold it.
JSCValue* text_of(JSCContext* context, Buffer& buffer, std::size_t size) {
  struct stat facts {};
  if (fstat(buffer.fd, &facts) != 0 || static_cast<std::size_t>(facts.st_size) < size) {
    return nullptr;
  }
  if (size > buffer.capacity) {
    void* map = mmap(nullptr, static_cast<std::size_t>(facts.st_size), PROT_READ | PROT_WRITE,
                     MAP_SHARED, buffer.fd, 0);
    if (map == MAP_FAILED) return nullptr;
    munmap(buffer.map, buffer.capacity);
    buffer.map = static_cast<char*>(map);
    buffer.capacity = static_cast<std::size_t>(facts.st_size);
  }
  if (size == 0) return jsc_value_new_string(context, "");
  GBytes* bytes = g_bytes_new_static(buffer.map, size);
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

void on_answer(GObject* page, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  WebKitUserMessage* answer =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  if (answer == nullptr) {
    the_buffers.give_back(pending->buffer);
    refuse(pending->reject, pending->command + " could not reach the application: " +
                                (error != nullptr ? error->message : "no answer"));
    g_clear_error(&error);
    return;
  }
  GVariant* parameters = webkit_user_message_get_parameters(answer);
  JSCContext* context = jsc_value_get_context(pending->resolve);
  const gchar* kind = "";
  const gchar* message = "";
  guint64 size = 0;
  if (parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(wire::kAnswerParameters.data()))) {
    g_variant_get(parameters, "(&s&st)", &kind, &message, &size);
  }
  if (kind == wire::kErrorAnswer) {
    refuse(pending->reject, message);
  } else if (kind == wire::kValueAnswer) {
    settle(pending->resolve, jsc_value_new_from_json(context, message));
  } else if (JSCValue* text = kind == wire::kTextAnswer ? text_of(context, pending->buffer,
                                                                  static_cast<std::size_t>(size))
                                                        : nullptr) {
    settle(pending->resolve, text);
  } else {
    refuse(pending->reject,
           pending->command + " could not reach the application: its answer could not be read");
  }
  the_buffers.give_back(pending->buffer);
  g_object_unref(answer);
}

// __vintrelPipeCall(token, command, handle, resolve, reject): sends a written call to the window.
void send_call(const char* token, const char* command, double handle, JSCValue* resolve,
               JSCValue* reject, gpointer page_id) {
  const auto written = the_written.find(handle);
  WebKitWebPage* page =
      webkit_web_extension_get_page(the_extension, *static_cast<guint64*>(page_id));
  if (written == the_written.end() || page == nullptr || !jsc_value_is_function(resolve) ||
      !jsc_value_is_function(reject)) {
    if (written != the_written.end()) {
      the_buffers.give_back(written->second.buffer);
      the_written.erase(written);
    }
    if (jsc_value_is_function(reject)) refuse(reject, std::string(command) + " was not written");
    return;
  }
  const Written call = written->second;
  the_written.erase(written);
  GUnixFDList* descriptors = g_unix_fd_list_new();
  g_unix_fd_list_append(descriptors, call.buffer.fd, nullptr);
  GVariant* parameters =
      g_variant_new(wire::kCallParameters.data(), token, command, std::string(call.kind).c_str(),
                    static_cast<guint64>(call.size));
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(wire::kMessage.data(), parameters, descriptors);
  g_object_unref(descriptors);
  auto* pending = new Pending{command, call.buffer, JSC_VALUE(g_object_ref(resolve)),
                              JSC_VALUE(g_object_ref(reject))};
  webkit_web_page_send_message_to_view(page, message, nullptr, on_answer, pending);
}

void define_function(JSGlobalContextRef context, std::string_view function_name,
                     JSObjectCallAsFunctionCallback callback) {
  const OwnedString name = js_string(function_name.data());
  JSObjectSetProperty(context, JSContextGetGlobalObject(context), name.get(),
                      JSObjectMakeFunctionWithCallback(context, name.get(), callback),
                      kJSPropertyAttributeDontEnum, nullptr);
}

void define_write(JSGlobalContextRef context) {
  define_function(context, wire::kWriteFunction, write_call);
  define_function(context, wire::kAppendFunction, append_to_call);
}

void define_call(JSCContext* context, guint64 page_id) {
  JSCValue* function = jsc_value_new_function(
      context, wire::kCallFunction.data(), G_CALLBACK(send_call), new guint64(page_id),
      [](gpointer id) { delete static_cast<guint64*>(id); }, G_TYPE_NONE, 5, G_TYPE_STRING,
      G_TYPE_STRING, G_TYPE_DOUBLE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  jsc_context_set_value(context, wire::kCallFunction.data(), function);
  g_object_unref(function);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame) ||
      !vintrel_lib::shell::is_own_page_uri(webkit_frame_get_uri(frame), the_origin)) {
    return;
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  define_write(webkit_frame_get_javascript_context_for_script_world(frame, world));
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  define_call(context, webkit_web_page_get_id(page));
  g_object_unref(context);
}

}  // namespace

// The window gives our origin ("vintrel://localhost") as a text; without it no page gets the pipe.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  auto* origin = const_cast<GVariant*>(data);
  if (origin == nullptr || !g_variant_is_of_type(origin, G_VARIANT_TYPE_STRING)) return;
  the_extension = extension;
  the_origin = g_variant_get_string(origin, nullptr);
  if (the_origin.empty()) return;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
