import { resolve } from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { pageDefines } from "./buildSettings.ts";

const repo = resolve(import.meta.dirname, "..");

// The page lives in assets/ (index page, icons, icon font); the build output goes to the folder
// the native build names in VINTREL_PAGE_OUT (its own BUILD_DIR/dist), every file of which it
// embeds, so that build folders built side by side never share a page. Run by hand, it goes to
// the default build folder's.
const outDir = process.env.VINTREL_PAGE_OUT ?? resolve(repo, "build/dist");
export default defineConfig({
  root: resolve(repo, "assets"),
  publicDir: resolve(repo, "assets/public"),
  cacheDir: resolve(import.meta.dirname, "node_modules/.vite"),
  plugins: [react(), tailwindcss()],
  define: pageDefines(),
  // The page's entry lives with the front end, outside the page's own folder.
  resolve: { alias: [{ find: /^\/@app\//, replacement: `${resolve(repo, "frontend/app")}/` }] },
  // The ticket workers are modules, as the page's own scripts are.
  worker: { format: "es" },
  build: {
    outDir,
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
    // A script with a single character beyond ASCII is held and compiled as 16-bit text, twice
    // the bytes of the same script in 8-bit text; escaped, the page's scripts stay ASCII.
    rolldownOptions: { output: { charset: "ascii" } },
  },
  server: {
    port: 1420,
    strictPort: true,
    fs: { allow: [repo] },
  },
});
