/*
 * Answers WebKit's custom-scheme requests: the shared asset lookup picks status, headers and body
 * from the URI and origin, and the result is wrapped in GLib and WebKit objects. The body is
 * moved, not copied, from the lookup's answer into the stream WebKit reads.
 */
#include "shell/gtk/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <utility>

#include "shell/assets/asset_request.hpp"
#include "shell/assets/asset_table.hpp"
#include "shell/gtk/application.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

// Finishes a scheme request with `bytes` as its body; `headers` replace WebKit's own.
void respond(WebKitURISchemeRequest* request, GBytes* bytes, int status, const char* content_type,
             SoupMessageHeaders* headers) {
  // The stream takes its own reference to the bytes, so the caller's reference can be dropped at
  // the end; this function consumes `bytes`.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  // The response takes ownership of `headers`, which is why they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

template <class Buffer>
GBytes* bytes_taking(Buffer buffer) {
  // The buffer moves to the heap before its data pointer is read, since moving a short string can
  // change its address. The free function deletes it with the last reference.
  auto* held = new Buffer(std::move(buffer));
  return g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer p) { delete static_cast<Buffer*>(p); }, held);
}

void answer_asset(WebKitURISchemeRequest* request, const Application& app) {
  auto answer = answer_asset_request(
      *app.options().assets, webkit_uri_scheme_request_get_uri(request), app.options().origin);
  // The header map replaces WebKit's own, so Content-Type is repeated in it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  respond(request, bytes_taking(std::move(answer.body)), answer.status, answer.mime_type.c_str(),
          headers);
}

}  // namespace

void answer_scheme_request(WebKitURISchemeRequest* request, gpointer app) {
  answer_asset(request, *static_cast<const Application*>(app));
}

}  // namespace vintrel_lib::shell::gtk
