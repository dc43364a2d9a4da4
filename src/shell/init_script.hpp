#pragma once

#include <string>

namespace vintrel_lib::shell {

// The characters of a call's text handed to the page bridge extension in one task.
inline constexpr int kPipePieceLength = 1 << 20;

// The script every page of ours gets at document start, in the top frame only. It defines the
// frozen `window.vintrel` that frontend/bridge wraps. `token` ties each call to this script, so a
// frame that did not get it cannot call the native side. `facts_json` is an object whose members
// join the platform (page_facts). `bridge_json` is {commands}: the commands that go through the
// page bridge extension rather than as messages, each with the argument it carries raw
// (bridge_pipe.hpp). All arguments are JSON literals.
inline std::string init_script(const std::string& platform_json, const std::string& token_json,
                               const std::string& facts_json, const std::string& bridge_json) {
  return R"JS((() => {
  const post = window.webkit.messageHandlers.vintrel;
  const token = )JS" +
         token_json +
         R"JS(;
  const bridge = )JS" +
         bridge_json +
         R"JS(;
  // The extension's functions, taken off the window before any page script runs.
  const pipeWrite = window.__vintrelPipeWrite;
  const pipeAppend = window.__vintrelPipeAppend;
  const pipeCall = window.__vintrelPipeCall;
  delete window.__vintrelPipeWrite;
  delete window.__vintrelPipeAppend;
  delete window.__vintrelPipeCall;
  const wellFormed = (key, value) => (typeof value === "string" ? value.toWellFormed() : value);
  // A text is converted to UTF-8 at a few milliseconds per million characters: a longer one is
  // handed over this many characters per task, and the page's input goes between the pieces.
  const PIECE = )JS" +
         std::to_string(kPipePieceLength) +
         R"JS(;
  const nextTask = () =>
    new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(0);
    });
  // Where the piece from `from` ends: never between the two halves of an astral character, which
  // UTF-8 carries only together.
  const pieceEnd = (text, from) => {
    const end = Math.min(from + PIECE, text.length);
    const last = end < text.length ? text.charCodeAt(end - 1) : 0;
    return last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
  };
  const written = async (head, raw) => {
    if (typeof raw !== "string" || raw.length <= PIECE) return pipeWrite(head, raw);
    let end = pieceEnd(raw, 0);
    const handle = pipeWrite(head, raw.slice(0, end));
    while (end < raw.length) {
      await nextTask();
      const from = end;
      end = pieceEnd(raw, from);
      pipeAppend(handle, raw.slice(from, end));
    }
    return handle;
  };
  // The other arguments as one JSON line; a text or a Uint8Array under `key` travels raw after it.
  const piped = async (name, key, args) => {
    if (
      typeof pipeWrite !== "function" ||
      typeof pipeAppend !== "function" ||
      typeof pipeCall !== "function"
    ) {
      throw `${name} could not reach the application: the page bridge is not loaded`;
    }
    const { [key]: payload, ...rest } = args;
    const raw =
      key === ""
        ? undefined
        : typeof payload === "string"
          ? payload.toWellFormed()
          : payload instanceof Uint8Array
            ? payload
            : undefined;
    const head = JSON.stringify(raw === undefined ? args : rest, wellFormed);
    const handle = await written(head, raw);
    return new Promise((resolve, reject) => pipeCall(token, name, handle, resolve, reject));
  };
  const listeners = new Map();
  let nextId = 1;
  const api = {
    ...)JS" +
         facts_json +
         R"JS(,
    platform: )JS" +
         platform_json + R"JS(,
    desktop: true,
    invoke(name, args) {
      if (Object.hasOwn(bridge.commands, name)) {
        return piped(name, bridge.commands[name], args ?? {});
      }
      return post.postMessage({ token, name, args }).then((answer) =>
        answer.ok ? answer.value : Promise.reject(answer.error),
      );
    },
    addListener(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    removeListener(id) {
      listeners.delete(id);
    },
    __emit(event, payload) {
      for (const entry of [...listeners.values()]) {
        if (entry.event !== event) continue;
        try {
          entry.handler(payload);
        } catch (error) {
          console.error(error);
        }
      }
    },
  };
  Object.defineProperty(window, "vintrel", { value: Object.freeze(api) });
})();
)JS";
}

}  // namespace vintrel_lib::shell
