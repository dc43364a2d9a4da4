/**
 * A bare page for a browser test: the refresh preamble the React plugin expects of every page it
 * serves, then `script`, a module script's text, and `body`.
 */
export function harnessPage(script: string, body = ""): string {
  return `<!doctype html><html><head><meta charset="UTF-8" />
<script type="module">
import RefreshRuntime from "/@react-refresh";
RefreshRuntime.injectIntoGlobalHook(window);
window.$RefreshReg$ = () => {};
window.$RefreshSig$ = () => (type) => type;
window.__vite_plugin_react_preamble_installed__ = true;
</script>
<script type="module">
${script}
</script>
</head><body>${body}</body></html>`;
}
