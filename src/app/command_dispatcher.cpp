/*
 * Looks a call up by name in a fixed table and passes it to a handler, which reads the arguments,
 * runs the command and answers through the call's resolve. The start-up file and window handlers
 * answer before they return; writing, printing, listing printers and updating go to the worker
 * pool and answer from there. The argument readers give either a value or an error that names the
 * key and the command, and a handler stops at the first such error and answers with it.
 */
#include "app/command_dispatcher.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/application/get_startup_file.hpp"
#include "commands/application/show_window.hpp"
#include "commands/file_operations/atomic_write.hpp"
#include "commands/printing/printing_commands.hpp"
#include "commands/updater/update_commands.hpp"
#include "types/app_state.hpp"

namespace vintrel_lib::app {
namespace {

using base::Json;
using base::Result;

// A JSON value as the argument errors name it.
std::string describe(const Json& value) {
  // Scalars are shown with their value and containers by kind alone: 300 gives "integer `300`",
  // while an array of any length gives "sequence".
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + base::to_json_text(value);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    default:
      return "value";
  }
}

// Null means that the arguments are not an object or lack the key. A key that holds JSON null
// gives a pointer to that null value, so callers can tell the two apart. The pointer leads into
// call.args and is good only while that stays unchanged.
const Json* find_arg(const shell::Invocation& call, const std::string& key) {
  if (!call.args.is_object()) return nullptr;
  const auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

base::Error bad_arg(const shell::Invocation& call, const std::string& key,
                    const std::string& reason) {
  return base::fail(shell::invalid_args(key, call.name, reason));
}

// Why the argument `key` is not a string, if it is not.
std::optional<base::Error> string_problem(const shell::Invocation& call, const std::string& key) {
  const Json* value = find_arg(call, key);
  if (!value) return bad_arg(call, key, "missing required key " + key);
  if (!value->is_string()) {
    return bad_arg(call, key, "invalid type: " + describe(*value) + ", expected a string");
  }
  return std::nullopt;
}

Result<std::string> read_string(const shell::Invocation& call, const std::string& key) {
  if (auto problem = string_problem(call, key)) return *problem;
  // The second lookup cannot come back null: string_problem has just checked both presence and
  // type.
  return find_arg(call, key)->get<std::string>();
}

// The same, moving the text out of the call: a whole document is not copied once more.
Result<std::string> take_string(shell::Invocation& call, const std::string& key) {
  if (auto problem = string_problem(call, key)) return *problem;
  // Indexing a mutable object would insert a missing key, which the check above rules out. The
  // argument is left moved from, so a key can be taken only once.
  return std::move(call.args[key].get_ref<std::string&>());
}

// Missing and null both mean that no value was given.
Result<std::optional<std::string>> read_optional_string(const shell::Invocation& call,
                                                        const std::string& key) {
  const Json* value = find_arg(call, key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) {
    return bad_arg(call, key, "invalid type: " + describe(*value) + ", expected a string or null");
  }
  return std::optional<std::string>(value->get<std::string>());
}

// Moves the bytes out of the call: a print job is not copied once more.
Result<std::vector<std::uint8_t>> take_bytes(shell::Invocation& call, const std::string& key) {
  const Json* value = find_arg(call, key);
  if (!value) return bad_arg(call, key, "missing required key " + key);
  // The page sends bytes as a Uint8Array, which the bridge hands over as they are.
  if (value->is_binary()) {
    // The cast selects the byte vector that the JSON library's binary type derives from, so the
    // move takes over its buffer.
    return std::move(static_cast<std::vector<std::uint8_t>&>(call.args[key].get_binary()));
  }
  // A plain array of numbers is accepted too and converted one element at a time; a single bad
  // element fails the whole argument.
  if (!value->is_array()) {
    return bad_arg(call, key, "invalid type: " + describe(*value) + ", expected a sequence");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  for (const Json& element : *value) {
    // True for signed and unsigned integers alike but not for floats, so 1.0 is refused although
    // its value would fit.
    if (!element.is_number_integer()) {
      return bad_arg(call, key, "invalid type: " + describe(element) + ", expected u8");
    }
    // Integers arrive signed or unsigned depending on how the value was built.
    const bool in_range = element.is_number_unsigned() ? element.get<std::uint64_t>() <= 255
                                                       : element.get<std::int64_t>() >= 0 &&
                                                             element.get<std::int64_t>() <= 255;
    // 0 and 255 pass, -1 and 256 stop here. Unsigned values are compared as unsigned, so one too
    // large for a signed 64-bit integer cannot pass by turning negative.
    if (!in_range) {
      return bad_arg(call, key, "invalid value: " + describe(element) + ", expected u8");
    }
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return bytes;
}

// Success without a value becomes JSON null for the page; an error is passed on as it is.
Result<Json> answer(const Result<void>& outcome) {
  if (!outcome) return base::fail(outcome.error());
  return Json(nullptr);
}

void get_startup_file(shell::AppHandle& app, shell::Invocation& call) {
  // A missing state is answered as an error, whereas having no pending document is a normal
  // outcome and gives null.
  const auto state = app.state().try_get<types::AppState>();
  if (!state) {
    call.resolve(base::fail("state not managed for field `state` on command `get_startup_file`"));
    return;
  }
  const std::optional<std::string> pending = commands::application::get_startup_file(*state);
  call.resolve(pending ? Json(*pending) : Json(nullptr));
}

void show_window(shell::AppHandle&, shell::Invocation& call) {
  call.resolve(answer(commands::application::show_window(call.window)));
}

void atomic_write(shell::AppHandle& app, shell::Invocation& call) {
  // Taken here, on the bridge's thread, so that the order of the calls survives the workers.
  const auto ticket = commands::file_operations::take_write_ticket();
  // The call moves into the task because the caller's object ends before the worker runs. The
  // lambda is mutable so that take_string can empty the content out of its own call.
  app.spawn([call = std::move(call), ticket]() mutable {
    auto file_path = read_string(call, "filePath");
    if (!file_path) return call.resolve(base::fail(file_path.error()));
    auto content = take_string(call, "content");
    if (!content) return call.resolve(base::fail(content.error()));
    // The callback holds its own copy of resolve, so it does not depend on the call, which ends
    // with this task.
    commands::file_operations::write_in_turn(
        ticket, std::move(file_path.value()), std::move(content.value()),
        [resolve = call.resolve](const Result<void>& outcome) { resolve(answer(outcome)); });
  });
}

// The list waits on the print server: on the worker pool, one listing at a time.
void get_all_printers(shell::AppHandle& app, shell::Invocation& call) {
  // Static, so that every call shares the same listing and the task below can reach it without a
  // capture.
  static commands::printing::ListingInTurn listing;
  // The answer is registered before any work starts. Only the call that is told it came first
  // starts a listing; the others return and are answered by the one under way.
  const bool first = listing.join([resolve = call.resolve](const auto& outcome) {
    resolve(outcome ? Result<Json>(Json(outcome.value())) : base::fail(outcome.error()));
  });
  if (!first) return;
  app.spawn([] { listing.finish(commands::printing::get_all_printers()); });
}

// A submission waits on the print server: on the worker pool, so the window keeps answering.
void print(shell::AppHandle& app, shell::Invocation& call) {
  app.spawn([call = std::move(call)]() mutable {
    // Arguments are checked in this order, so a call with both wrong reports the printer.
    const auto printer = read_string(call, "printer");
    if (!printer) return call.resolve(base::fail(printer.error()));
    const auto data = take_bytes(call, "data");
    if (!data) return call.resolve(base::fail(data.error()));
    call.resolve(answer(commands::printing::print(printer.value(), data.value())));
  });
}

void check_for_update(shell::AppHandle& app, shell::Invocation& call) {
  // The handle is captured by reference and has to outlive the task; the call is moved in because
  // it does not.
  app.spawn([&app, call = std::move(call)] {
    const auto target = read_optional_string(call, "target");
    if (!target) return call.resolve(base::fail(target.error()));
    call.resolve(commands::updater::check_for_update(app, target.value()));
  });
}

void download_and_install_update(shell::AppHandle& app, shell::Invocation& call) {
  // No arguments are read here; the call is kept only for its resolve.
  app.spawn([&app, call = std::move(call)] {
    call.resolve(answer(commands::updater::download_and_install_update(app)));
  });
}

using Handler = void (*)(shell::AppHandle&, shell::Invocation&);

// A command can be reached only through an entry here. Names must be unique, since the search
// stops at the first match.
constexpr std::pair<std::string_view, Handler> kCommands[] = {
    {"get_startup_file", get_startup_file},
    {"show_window", show_window},
    {"atomic_write", atomic_write},
    {"get_all_printers", get_all_printers},
    {"print", print},
    {"check_for_update", check_for_update},
    {"download_and_install_update", download_and_install_update},
};

}  // namespace

// The call is taken by value so that a handler can move it to another thread. True means that a
// handler took it, not that the command succeeded or has been answered yet.
bool command_dispatcher(shell::AppHandle& app, shell::Invocation call) {
  for (const auto& [name, handler] : kCommands) {
    if (call.name == name) {
      handler(app, call);
      return true;
    }
  }
  return false;
}

}  // namespace vintrel_lib::app
