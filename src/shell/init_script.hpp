#pragma once

#include <string>

namespace vintrel_lib::shell {

// The script every page of ours gets at document start, in the top frame only. It defines the
// frozen `window.vintrel` that frontend/bridge wraps. `token` ties each message to this script,
// so a frame that did not get it cannot call the native side. `facts_json` is an object whose
// members join the platform (page_facts). All arguments are JSON literals.
inline std::string init_script(const std::string& platform_json, const std::string& token_json,
                               const std::string& facts_json) {
  return R"JS((() => {
  const post = window.webkit.messageHandlers.vintrel;
  const token = )JS" +
         token_json +
         R"JS(;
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
      // A posted message carries no typed arrays: byte arrays go apart, as base64 texts.
      const plain = {};
      const bytes = {};
      for (const [key, value] of Object.entries(args ?? {})) {
        if (value instanceof Uint8Array) bytes[key] = value.toBase64();
        else plain[key] = value;
      }
      return post.postMessage({ token, name, args: plain, bytes }).then((answer) =>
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
