// Start-up: from launch to the window shown at the page's request, Vintrel against a bare
// WebKitGTK window, measured alternately in one run. Prints the ratio of the medians.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [vintrel, reference] = process.argv.slice(2);
const rounds = Number(process.env.BENCH_ROUNDS ?? 10);

function timeUntil(binary, marker) {
  return new Promise((resolve, reject) => {
    const home = mkdtempSync(join(tmpdir(), "vintrel-bench-"));
    const env = { ...process.env, XDG_DATA_HOME: join(home, "d"), XDG_STATE_HOME: join(home, "s") };
    const started = process.hrtime.bigint();
    const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${binary} did not show its window`));
    }, 30000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes(marker)) {
        const ms = Number(process.hrtime.bigint() - started) / 1e6;
        clearTimeout(timer);
        child.kill("SIGKILL");
        child.on("exit", () => {
          rmSync(home, { recursive: true, force: true });
          resolve(ms);
        });
      }
    });
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ours = [];
const bare = [];
for (let i = 0; i < rounds; i++) {
  ours.push(await timeUntil(vintrel, "Window shown and focused successfully"));
  bare.push(await timeUntil(reference, "shown"));
}
console.log(
  `start-up to window shown: vintrel ${median(ours).toFixed(0)} ms, bare webview ${median(bare).toFixed(0)} ms, ratio ${(median(ours) / median(bare)).toFixed(2)}`,
);
