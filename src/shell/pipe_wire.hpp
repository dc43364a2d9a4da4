#pragma once

#include <string_view>

// What the window and the page bridge extension (src/web_extension/) say to each other. Plain
// names only: the extension is built on its own and links nothing of the host.
namespace vintrel_lib::shell::pipe_wire {

// A call and its answer are user messages of this name. A call's parameters are (token, command,
// payload kind, size) as "(ssst)" with one descriptor: a shared memory file of the extension's
// whose first `size` bytes are the other arguments as one JSON line, then "\n" and the payload.
// An answer's are (answer kind, text, text size) as "(sst)": a "text" answer is written back into
// the call's own shared memory, from its start, the file grown where it must be.
inline constexpr std::string_view kMessage = "vintrel-call";
inline constexpr std::string_view kCallParameters = "(ssst)";
inline constexpr std::string_view kAnswerParameters = "(sst)";

// The payload after the JSON line.
inline constexpr std::string_view kNoPayload = "none";
inline constexpr std::string_view kTextPayload = "text";
inline constexpr std::string_view kBytesPayload = "bytes";

// The answer: a JSON value in the message, a text in the call's shared memory, or an error text
// in the message.
inline constexpr std::string_view kValueAnswer = "value";
inline constexpr std::string_view kTextAnswer = "text";
inline constexpr std::string_view kErrorAnswer = "error";

// The three functions the extension gives the page's bridge script, which takes them off the
// window before any page script runs: one fills a call's shared memory and answers its handle, one
// adds a further piece of its text payload, and one sends the call with that handle.
inline constexpr std::string_view kWriteFunction = "__vintrelPipeWrite";
inline constexpr std::string_view kAppendFunction = "__vintrelPipeAppend";
inline constexpr std::string_view kCallFunction = "__vintrelPipeCall";

}  // namespace vintrel_lib::shell::pipe_wire
