#pragma once

#include <string>

namespace vintrel_lib::shell {

// The script every page of ours gets at document start, in the top frame only. It defines the
// frozen `window.vintrel` that frontend/bridge wraps. `token` ties each message to this script,
// so a frame that did not get it cannot call the native side. `facts_json` is an object whose
// members join the platform (page_facts). `bridge_json` is {url, commands}: the bridge path's
// address and the commands requested there rather than posted (bridge_request.hpp). All arguments
// are JSON literals.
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
  const fetchBridge = window.fetch.bind(window);
  const wellFormed = (key, value) => (typeof value === "string" ? value.toWellFormed() : value);
  // The body: the other arguments as one JSON line, then the byte array itself.
  const bodyOf = (key, args) => {
    const { [key]: payload, ...rest } = args;
    if (!(payload instanceof Uint8Array)) return JSON.stringify(args, wellFormed);
    const head = new TextEncoder().encode(JSON.stringify(rest, wellFormed) + "\n");
    const body = new Uint8Array(head.length + payload.length);
    body.set(head);
    body.set(payload, head.length);
    return body;
  };
  const request = async (name, key, args) => {
    let response;
    try {
      response = await fetchBridge(bridge.url, {
        method: "POST",
        headers: { "Vintrel-Token": token, "Vintrel-Command": name },
        body: bodyOf(key, args),
      });
    } catch (error) {
      throw `${name} could not reach the application: ${error.message}`;
    }
    if (!response.ok) throw await response.text();
    return response.json();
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
        return request(name, bridge.commands[name], args ?? {});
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
