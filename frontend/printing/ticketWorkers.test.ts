import { afterEach, describe, expect, it, vi } from "vitest";
import { quietConsole } from "../testing/testSupport";
import type { PrintItem } from "./printItems";
import type { TicketWorkerReply, TicketWorkerRequest } from "./ticketWorkerMessages";
import {
  drawInTicketWorkers,
  IDLE_WORKERS_END_MS,
  TICKET_MEASURE,
  TicketWorkers,
  type TicketWorker,
} from "./ticketWorkers";

const INIT = [0x1b, 0x40, 0x1c, 0x2e, 0x1b, 0x4d, 0x00, 0x0a, 0x0d];

type DrawRequest = Extract<TicketWorkerRequest, { kind: "draw" }>;

/** A worker the test answers for: each ticket "encodes" to one byte, its place in the job. */
class FakeWorker implements TicketWorker {
  onmessage: TicketWorker["onmessage"] = null;
  onerror: TicketWorker["onerror"] = null;
  drawing: DrawRequest | null = null;
  terminated = false;

  postMessage(request: TicketWorkerRequest): void {
    if (request.kind === "draw") this.drawing = request;
  }

  terminate(): void {
    this.terminated = true;
  }

  reply(reply: TicketWorkerReply): void {
    this.onmessage?.({ data: reply } as MessageEvent<TicketWorkerReply>);
  }

  /** Answers the batch it draws: every ticket drawn, or the one at `failAt` failed. */
  answer(failAt?: number): void {
    const { batch, printItems } = this.drawing as DrawRequest;
    this.drawing = null;
    if (failAt !== undefined) {
      return this.reply({ kind: "failed", batch, at: failAt, message: `${printItems[failAt].id}` });
    }
    const places = printItems.map((item) => Number(item.id.slice(1)));
    this.reply({
      kind: "drawn",
      batch,
      tickets: Uint8Array.from(places),
      starts: places.map(() => performance.timeOrigin + performance.now()),
      durations: places.map(() => 1),
    });
  }

  crash(message: string): void {
    this.onerror?.({ message, preventDefault: () => undefined } as ErrorEvent);
  }
}

function tickets(count: number): PrintItem[] {
  return Array.from({ length: count }, (_, at) => ({
    id: `t${at}`,
    title: `Ticket ${at}`,
    checklist: [],
    breadcrumb: [],
  }));
}

function pool(count: number, canDraw = [true, true, true, true]) {
  const fakes: FakeWorker[] = [];
  const ended = vi.fn();
  const workers = new TicketWorkers(count, ended, () => {
    const fake = new FakeWorker();
    fakes.push(fake);
    return fake;
  });
  fakes.forEach((fake, at) => fake.reply({ kind: "ready", canDraw: canDraw[at] }));
  return { workers, fakes, ended };
}

/** Answers the workers' batches, the highest batch first, until `job` has settled. */
async function answerUntil(
  job: Promise<unknown>,
  fakes: FakeWorker[],
  failures: Record<number, number> = {},
) {
  let settled = false;
  job.then(
    () => (settled = true),
    () => (settled = true),
  );
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (settled) return;
    const busy = fakes.filter((fake) => fake.drawing !== null);
    busy.sort((a, b) => (b.drawing as DrawRequest).batch - (a.drawing as DrawRequest).batch);
    const [latest] = busy;
    latest?.answer(failures[(latest.drawing as DrawRequest).batch]);
  }
}

afterEach(() => {
  vi.useRealTimers();
  performance.clearMeasures(TICKET_MEASURE);
});

describe("drawing a job in the ticket workers", () => {
  it.each([
    { workers: 1, tickets: 1 },
    { workers: 2, tickets: 10 },
    { workers: 4, tickets: 200 },
  ])(
    "joins $tickets tickets from $workers workers in ticket order, whichever finishes first",
    async ({ workers: count, tickets: ticketCount }) => {
      const { workers, fakes } = pool(count);
      const drawn = drawInTicketWorkers(workers, tickets(ticketCount));
      await answerUntil(drawn, fakes);
      const job = (await drawn) as Uint8Array;
      expect([...job.subarray(0, INIT.length)]).toEqual(INIT);
      expect([...job.subarray(INIT.length)]).toEqual([...Array(ticketCount).keys()]);
      expect(performance.getEntriesByName(TICKET_MEASURE)).toHaveLength(ticketCount);
    },
  );

  it("fails with the first ticket in ticket order that could not be drawn", async () => {
    const { workers, fakes } = pool(2);
    // Ten tickets in batches of two: the fourth batch fails first, then the second.
    const drawn = drawInTicketWorkers(workers, tickets(10));
    await answerUntil(drawn, fakes, { 3: 0, 1: 1 });
    await expect(drawn).rejects.toThrow(/^t3$/);
  });

  it("draws one job at a time, the next once the last is joined", async () => {
    const { workers, fakes } = pool(2);
    const first = drawInTicketWorkers(workers, tickets(4));
    const second = drawInTicketWorkers(workers, tickets(2));
    await answerUntil(first, fakes);
    expect([...((await first) as Uint8Array).subarray(INIT.length)]).toEqual([0, 1, 2, 3]);
    await answerUntil(second, fakes);
    expect([...((await second) as Uint8Array).subarray(INIT.length)]).toEqual([0, 1]);
  });
});

describe("where the page draws the job itself", () => {
  it("answers no job when a worker has no canvas or fonts", async () => {
    const { workers, fakes } = pool(2, [true, false]);
    expect(await drawInTicketWorkers(workers, tickets(3))).toBeNull();
    expect(fakes.every((fake) => fake.drawing === null)).toBe(true);
  });

  it("answers no job when a worker fails while drawing, and stays broken", async () => {
    quietConsole();
    const { workers, fakes } = pool(2);
    const drawn = drawInTicketWorkers(workers, tickets(6));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fakes[1].drawing).not.toBeNull();
    fakes[1].crash("out of memory");
    expect(await drawn).toBeNull();
    expect(workers.isBroken()).toBe(true);
    expect(await drawInTicketWorkers(workers, tickets(1))).toBeNull();
  });
});

describe("the workers' life", () => {
  it("ends the workers a while after the last holder lets go, unless held again", () => {
    vi.useFakeTimers();
    const { workers, fakes, ended } = pool(2);
    const release = workers.hold();
    release();
    vi.advanceTimersByTime(IDLE_WORKERS_END_MS - 1);
    const again = workers.hold();
    vi.advanceTimersByTime(IDLE_WORKERS_END_MS);
    expect(fakes.some((fake) => fake.terminated)).toBe(false);
    again();
    again();
    vi.advanceTimersByTime(IDLE_WORKERS_END_MS);
    expect(fakes.every((fake) => fake.terminated)).toBe(true);
    expect(ended).toHaveBeenCalledOnce();
  });

  it("ends broken workers as soon as nobody holds them", () => {
    quietConsole();
    const { workers, fakes, ended } = pool(2);
    const release = workers.hold();
    fakes[0].crash("gone");
    release();
    expect(fakes.every((fake) => fake.terminated)).toBe(true);
    expect(ended).toHaveBeenCalledOnce();
  });
});
