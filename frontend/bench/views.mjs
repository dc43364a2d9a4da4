/* global console, process, window */
// First render of one column of 1,000 and 10,000 rows, against the same number of plain React rows
// rendered in the same page. Prints each figure as a ratio; asserts nothing. From frontend/:
//   node bench/views.mjs              (it builds its own page; ROUNDS and SIZES=1000,10000 may be set)
import { openBenchPage } from "./benchPage.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 7);
const PHASES = {
  layout: "first render to layout, wall time",
  frame: "first render to the next frame, wall time",
  cpu: "first render to layout, main-thread time",
};
const SIZES = (process.env.SIZES ?? "1000,10000").split(",").map(Number);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The main thread's own time for the rendering task, from a trace: the wall time of a busy machine
// also counts the waits for a processor.
async function traced(page, kind, count) {
  const session = await page.context().newCDPSession(page);
  const events = [];
  session.on("Tracing.dataCollected", (data) => events.push(...data.value));
  const complete = new Promise((done) => session.once("Tracing.tracingComplete", done));
  await session.send("Tracing.start", {
    categories: "devtools.timeline",
    transferMode: "ReportEvents",
  });
  const wall = await page.evaluate(([k, n]) => window.bench.run(k, n), [kind, count]);
  await session.send("Tracing.end");
  await complete;
  await session.detach();
  // The rendering runs in one timer task, by far the longest of the run.
  const tasks = events.filter((event) => event.name === "TimerFire" && event.tdur !== undefined);
  const cpu = Math.max(...tasks.map((event) => event.tdur)) / 1000;
  return { ...wall, cpu };
}

const { page, close } = await openBenchPage("views", { width: 1280, height: 900 });
try {
  await page.waitForFunction(() => window.bench !== undefined);
  for (const count of SIZES) {
    const times = {
      rows: { layout: [], frame: [], cpu: [] },
      plain: { layout: [], frame: [], cpu: [] },
    };
    for (let round = 0; round < ROUNDS; round++) {
      // Alternate the order so that neither side always runs on a warmer page.
      const order = round % 2 === 0 ? ["plain", "rows"] : ["rows", "plain"];
      for (const kind of order) {
        const result = await traced(page, kind, count);
        times[kind].layout.push(result.layout);
        times[kind].frame.push(result.frame);
        times[kind].cpu.push(result.cpu);
      }
    }
    for (const phase of ["layout", "frame", "cpu"]) {
      const ours = median(times.rows[phase]);
      const plain = median(times.plain[phase]);
      console.log(
        `column of ${count} rows, ${PHASES[phase]}: ${(ours / plain).toFixed(2)}x plain rows` +
          ` (${ours.toFixed(1)} ms against ${plain.toFixed(1)} ms)`,
      );
    }
  }
} finally {
  await close();
}
