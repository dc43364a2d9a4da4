// The host's cost of reading one call, on values made by a real JavaScript engine: for a
// 100,000-item document and for a print job of 200 tickets, the read of the call as the page
// bridge extension writes it (the other arguments as a JSON line, the payload raw after it)
// against the JSON text of the message that once carried it, parsed back into a tree; for the
// document also the read of that message argument by argument. Prints medians and ratios.
#include <jsc/jsc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "shell/bridge_pipe.hpp"
#include "shell/gtk/page_message.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vintrel_lib::base::Json;

double ms_of(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The whole message as JSON text, parsed back into a tree.
std::size_t read_as_json(JSCValue* message) {
  char* text = jsc_value_to_json(message, 0);
  Json parsed = Json::parse(text, nullptr, false);
  g_free(text);
  return parsed["args"].size();
}

std::size_t read_per_argument(JSCValue* message) {
  return vintrel_lib::shell::gtk::read_page_message(message, "t")->args.size();
}

void report(const char* label, const char* road, double read, double json) {
  std::printf("bridge call, %s: %s %.1f ms, as JSON text %.1f ms, ratio %.3f\n", label, road, read,
              json, read / json);
}

// Times `read` against reading `before`, the message as the page posted it when the bridge read
// every message as JSON text.
std::pair<double, double> against_json(JSCContext* context, const char* before, int runs,
                                       const std::function<void()>& read) {
  JSCValue* old_message = jsc_context_evaluate(context, before, -1);
  std::vector<double> json_times;
  std::vector<double> read_times;
  for (int run = 0; run < runs; ++run) {
    json_times.push_back(ms_of([&] { read_as_json(old_message); }));
    read_times.push_back(ms_of(read));
  }
  g_object_unref(old_message);
  return {median(read_times), median(json_times)};
}

// A call as the extension writes it: `head`, then the payload `expression` gives, raw.
std::string pipe_body(JSCContext* context, const std::string& head, const char* expression) {
  JSCValue* value = jsc_context_evaluate(context, expression, -1);
  std::string body = head + "\n";
  if (jsc_value_is_typed_array(value)) {
    gsize length = 0;
    const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(value, &length));
    body.append(data, length);
  } else {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
    body.append(data, length);
    g_bytes_unref(bytes);
  }
  g_object_unref(value);
  return body;
}

}  // namespace

int main() {
  JSCContext* context = jsc_context_new();
  // The benchmarks' 100-folder document of 100,000 items, as its text.
  g_object_unref(
      jsc_context_evaluate(context,
                           "var stamp = '2026-01-05T09:30:00.000Z'; var items = [];"
                           "for (let n = 0; n < 100000; n++) items.push({id: 'x' + String(n)"
                           ".padStart(23, '0'), parent_id: n < 100 ? 'root' : 'x' + String(n % 100)"
                           ".padStart(23, '0'), position: 'b' + n, text: 'Task ' + n + ' of folder "
                           "' + n % 100, finished: n % 3 === 0, finishedAt: n % 3 ? null : stamp, "
                           "trashed: false, trashedAt: null, createdAt: stamp, updatedAt: stamp});"
                           "var content = JSON.stringify(items);"
                           // 200 tickets of 232 rows: 10 bands each.
                           "var job = new Uint8Array(9 + 200 * (10 * 1926 + 16));"
                           "for (let i = 0; i < job.length; i++) job[i] = (i * 7) & 255;",
                           -1));
  using vintrel_lib::shell::read_pipe_call;
  const char* document =
      "({token: 't', name: 'atomic_write', args: {filePath: '/d/a.vrl', content}})";
  const std::string text_call = pipe_body(context, R"({"filePath":"/d/a.vrl"})", "content");
  const auto [piped, json] = against_json(
      context, document, 5, [&] { (void)read_pipe_call("atomic_write", "text", text_call); });
  report("100,000-item document", "through the extension", piped, json);
  JSCValue* message = jsc_context_evaluate(context, document, -1);
  const auto [read, again] =
      against_json(context, document, 5, [&] { read_per_argument(message); });
  g_object_unref(message);
  report("100,000-item document", "as a message read per argument", read, again);

  const std::string job_call = pipe_body(context, R"({"printer":"Desk"})", "job");
  const auto [intake, as_list] = against_json(
      context, "({token: 't', name: 'print', args: {printer: 'Desk', data: Array.from(job)}})", 3,
      [&] { (void)read_pipe_call("print", "bytes", job_call); });
  report("200-ticket job", "through the extension", intake, as_list);
  g_object_unref(context);
  return 0;
}
