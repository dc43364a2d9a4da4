import { PrintJobBuilder } from "./escposJob";
import type { PrintItem } from "./printItems";
import type { TicketWorkerReply, TicketWorkerRequest } from "./ticketWorkerMessages";

/** The name of the user-timing entry that each ticket's drawing and encoding leaves. */
export const TICKET_MEASURE = "print job: ticket drawn and encoded";

// Tickets go out in batches, several per worker, so that a worker that finishes early takes the
// next one; a batch is small enough to even the work out and large enough to keep messages few.
const BATCHES_PER_WORKER = 4;
const MOST_WORKERS = 4;

/** Workers for the processors the page does not need itself. */
function workerCount(): number {
  const processors = typeof navigator === "undefined" ? 1 : navigator.hardwareConcurrency || 1;
  return Math.min(MOST_WORKERS, Math.max(1, processors - 1));
}

interface Drawn {
  tickets: Uint8Array;
  starts: number[];
  durations: number[];
}

interface Failure {
  index: number;
  message: string;
}

/** The workers stopped or failed before the job was drawn: no ticket of it is at fault. */
class WorkersStopped extends Error {}

/** One job's batches, handed out to the workers as each finishes its last. */
class Job {
  readonly results: (Drawn | null)[];
  private next = 0;
  private pending: number;
  private failure: Failure | null = null;
  readonly done: Promise<void>;
  private finish: () => void = () => undefined;
  private fail: (error: Error) => void = () => undefined;

  constructor(readonly batches: PrintItem[][]) {
    this.results = batches.map(() => null);
    this.pending = batches.length;
    this.done = new Promise((resolve, reject) => {
      this.finish = resolve;
      this.fail = reject;
    });
  }

  /** The next batch to hand out, or null when every batch is out. */
  take(): number | null {
    return this.next < this.batches.length ? this.next++ : null;
  }

  firstIndexOf(batch: number): number {
    let index = 0;
    for (let at = 0; at < batch; at += 1) index += this.batches[at].length;
    return index;
  }

  settle(reply: Extract<TicketWorkerReply, { batch: number }>): void {
    if (reply.kind === "drawn") {
      this.results[reply.batch] = reply;
    } else {
      // The first ticket in ticket order that failed is the job's failure, as if drawn in turn.
      const index = this.firstIndexOf(reply.batch) + reply.at;
      if (this.failure === null || index < this.failure.index) {
        this.failure = { index, message: reply.message };
      }
    }
    this.pending -= 1;
    if (this.pending > 0) return;
    if (this.failure === null) this.finish();
    else this.fail(new Error(this.failure.message));
  }

  abandon(error: WorkersStopped): void {
    this.fail(error);
  }
}

/** What the pool needs of a worker; the page's are `Worker`s running ./ticketWorker. */
export interface TicketWorker {
  onmessage: ((event: MessageEvent<TicketWorkerReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(request: TicketWorkerRequest): void;
  terminate(): void;
}

function startTicketWorker(): TicketWorker {
  return new Worker(new URL("./ticketWorker.ts", import.meta.url), { type: "module" });
}

/** A worker as the pool knows it: whether it can draw, and the job whose batch it draws. */
interface Member {
  worker: TicketWorker;
  ready: Promise<boolean>;
  job: Job | null;
}

// Workers nobody holds are ended after a while: a print soon after the last one finds them started,
// their faces loaded and their code compiled, which makes its drawing several times faster.
export const IDLE_WORKERS_END_MS = 60_000;

/** The running workers; made when first held and ended a while after nobody holds them. */
export class TicketWorkers {
  private readonly members: Member[];
  private broken: WorkersStopped | null = null;
  // One job at a time: a worker's replies name only their batch.
  private queue: Promise<unknown> = Promise.resolve();
  private holders = 0;
  private idleEnd: ReturnType<typeof setTimeout> | undefined;

  constructor(
    count: number,
    private readonly ended: () => void = () => undefined,
    startWorker: () => TicketWorker = startTicketWorker,
  ) {
    this.members = Array.from({ length: count }, () => this.start(startWorker()));
  }

  /** Keeps the workers running until the returned call. */
  hold(): () => void {
    clearTimeout(this.idleEnd);
    this.holders += 1;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.holders -= 1;
      if (this.holders > 0) return;
      if (this.broken !== null) return this.end();
      this.idleEnd = setTimeout(() => this.end(), IDLE_WORKERS_END_MS);
    };
  }

  private start(worker: TicketWorker): Member {
    let ready: (canDraw: boolean) => void = () => undefined;
    const member: Member = { worker, job: null, ready: new Promise((r) => (ready = r)) };
    worker.onmessage = ({ data: reply }) => {
      if (reply.kind === "ready") return ready(reply.canDraw);
      const job = member.job;
      job?.settle(reply);
      if (job !== null) this.handOut(member, job);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      ready(false);
      this.breakDown(new WorkersStopped(`A ticket worker failed: ${event.message}`));
    };
    return member;
  }

  private breakDown(error: WorkersStopped): void {
    this.broken ??= error;
    for (const member of this.members) member.job?.abandon(error);
  }

  isBroken(): boolean {
    return this.broken !== null;
  }

  /** Whether every worker can draw; false where the engine gives workers no canvas or fonts. */
  async canDraw(): Promise<boolean> {
    const ready = await Promise.all(this.members.map((member) => member.ready));
    return this.broken === null && ready.every(Boolean);
  }

  /** Has the workers load the faces these tickets need, so that a print does not wait for them. */
  loadFonts(printItems: PrintItem[]): void {
    for (const { worker } of this.members) {
      worker.postMessage({ kind: "fonts", printItems } satisfies TicketWorkerRequest);
    }
  }

  private handOut(member: Member, job: Job): void {
    const batch = job.take();
    member.job = batch === null ? null : job;
    if (batch === null) return;
    const request: TicketWorkerRequest = {
      kind: "draw",
      batch,
      printItems: job.batches[batch],
    };
    member.worker.postMessage(request);
  }

  /** Draws and encodes every ticket into one job, the workers sharing the batches. */
  draw(printItems: PrintItem[]): Promise<Uint8Array> {
    const drawn = this.queue.then(() => this.drawNow(printItems));
    this.queue = drawn.catch(() => undefined);
    return drawn;
  }

  private async drawNow(printItems: PrintItem[]): Promise<Uint8Array> {
    if (this.broken !== null) throw this.broken;
    const size = Math.max(
      1,
      Math.ceil(printItems.length / (this.members.length * BATCHES_PER_WORKER)),
    );
    const batches: PrintItem[][] = [];
    for (let at = 0; at < printItems.length; at += size)
      batches.push(printItems.slice(at, at + size));
    const job = new Job(batches);
    for (const member of this.members) this.handOut(member, job);
    await job.done;
    const builder = new PrintJobBuilder();
    for (const drawn of job.results) {
      const { tickets, starts, durations } = drawn as Drawn;
      builder.addEncoded(tickets);
      starts.forEach((start, at) =>
        performance.measure(TICKET_MEASURE, {
          start: start - performance.timeOrigin,
          duration: durations[at],
        }),
      );
    }
    return builder.finish();
  }

  private end(): void {
    clearTimeout(this.idleEnd);
    for (const { worker } of this.members) worker.terminate();
    this.breakDown(new WorkersStopped("The ticket workers were ended"));
    this.ended();
  }
}

let running: TicketWorkers | null = null;

/** Whether this page can draw tickets in workers at all. */
export function offersTicketWorkers(): boolean {
  return typeof Worker !== "undefined" && typeof OffscreenCanvas !== "undefined";
}

/**
 * Keeps the ticket workers running, starting them if need be, until the returned call. Starting
 * them ahead of a print (as its dialog opens) spares the print their start and their faces.
 */
export function holdTicketWorkers(): { workers: TicketWorkers; release: () => void } {
  if (running === null || running.isBroken()) {
    const started = new TicketWorkers(workerCount(), () => {
      if (running === started) running = null;
    });
    running = started;
  }
  return { workers: running, release: running.hold() };
}

/**
 * Draws and encodes the tickets into one job in `workers`; answers null where they cannot draw, or
 * stopped before the job was drawn, for the page to draw the job itself.
 */
export async function drawInTicketWorkers(
  workers: TicketWorkers,
  printItems: PrintItem[],
): Promise<Uint8Array | null> {
  if (!(await workers.canDraw())) return null;
  performance.clearMeasures(TICKET_MEASURE);
  try {
    return await workers.draw(printItems);
  } catch (error) {
    if (!(error instanceof WorkersStopped)) throw error;
    console.error("Drawing the tickets on the page:", error.message);
    return null;
  }
}

/** `drawInTicketWorkers` in the page's running workers, held for the job's time. */
export async function drawPrintJobInWorkers(printItems: PrintItem[]): Promise<Uint8Array | null> {
  const { workers, release } = holdTicketWorkers();
  try {
    return await drawInTicketWorkers(workers, printItems);
  } finally {
    release();
  }
}
