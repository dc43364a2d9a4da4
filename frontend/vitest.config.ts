import { defineConfig } from "vitest/config";
import { pageDefines } from "./buildSettings.ts";

export default defineConfig({
  define: pageDefines(),
  test: {
    root: import.meta.dirname,
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "e2e/**"],
    environment: "node",
    // Generous, so that a loaded or small machine does not fail a test by its clock.
    testTimeout: 20_000,
  },
});
