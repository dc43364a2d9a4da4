export type WriteDocument = (path: string, content: string) => Promise<void>;

/** A document's text, or the promise of it while its records are still being written. */
export type DocumentContent = string | Promise<string>;

interface Waiting {
  content: DocumentContent;
  readonly done: Promise<void>;
  readonly resolve: () => void;
  readonly reject: (reason: unknown) => void;
}

interface Lane {
  waiting: Waiting | null;
  /** Whether the running write's text is still being made. */
  making: boolean;
  /** Called once the lane has nothing left to write. */
  readonly settled: (() => void)[];
}

/** What the queue is doing, for whoever waits on it to tell a save that goes on from one stuck. */
export interface SaveProgress {
  /** "making": a text is still being made; "writing": a write is out; "idle": neither. */
  readonly stage: "idle" | "making" | "writing";
  /** Counts every step taken: a save asked, a text made, a write answered. */
  readonly steps: number;
}

/**
 * Writes of one document run one after another, in the order asked. While a write runs, a newer
 * text replaces the one still waiting, and the replaced request ends with the write that carries
 * the newer text; so the last text asked for is the one left on disk. The queue remembers, per
 * document, why its latest write failed, until a later one lands.
 */
export class SaveQueue {
  private readonly lanes = new Map<string, Lane>();
  private readonly failures = new Map<string, string>();
  private readonly writeDocument: WriteDocument;
  private steps = 0;

  constructor(writeDocument: WriteDocument) {
    this.writeDocument = writeDocument;
  }

  /**
   * Writes `content` once the writes asked for before it are done; a text still being made holds
   * its place in the order, and `idle` waits for it like any write.
   */
  save(path: string, content: DocumentContent): Promise<void> {
    this.steps += 1;
    const lane = this.lanes.get(path);
    if (lane === undefined) {
      const started: Lane = { waiting: null, making: false, settled: [] };
      this.lanes.set(path, started);
      return this.run(path, started, content);
    }
    if (lane.waiting !== null) {
      // A replaced text is never written, nor is its failure anyone's to hear.
      void Promise.resolve(lane.waiting.content).catch(() => undefined);
      lane.waiting.content = content;
      return lane.waiting.done;
    }
    let resolve: () => void = () => undefined;
    let reject: (reason: unknown) => void = () => undefined;
    const done = new Promise<void>((onResolve, onReject) => {
      resolve = onResolve;
      reject = onReject;
    });
    lane.waiting = { content, done, resolve, reject };
    return done;
  }

  /** Whether a write of `path` runs or waits. */
  isWriting(path: string): boolean {
    return this.lanes.has(path);
  }

  /** Resolves once no write of `path` runs or waits, whether the writes succeeded or not. */
  settled(path: string): Promise<void> {
    const lane = this.lanes.get(path);
    if (lane === undefined) return Promise.resolve();
    return new Promise((resolve) => lane.settled.push(resolve));
  }

  /** Why the latest write of `path` failed; undefined when it landed or none was made. */
  failure(path: string): string | undefined {
    return this.failures.get(path);
  }

  /** Records a save of `path` that failed before its text could be handed to the queue. */
  noteFailure(path: string, reason: string): void {
    this.steps += 1;
    this.failures.set(path, reason);
  }

  progress(): SaveProgress {
    const lanes = [...this.lanes.values()];
    const stage =
      lanes.length === 0 ? "idle" : lanes.some((lane) => lane.making) ? "making" : "writing";
    return { stage, steps: this.steps };
  }

  /** Resolves once no write of any document runs or waits. */
  async idle(): Promise<void> {
    while (this.lanes.size > 0) {
      await Promise.all([...this.lanes.keys()].map((path) => this.settled(path)));
    }
  }

  private async run(path: string, lane: Lane, content: DocumentContent): Promise<void> {
    try {
      // A text at hand is handed over in this same task.
      await this.writeDocument(
        path,
        typeof content === "string" ? content : await this.made(lane, content),
      );
      this.failures.delete(path);
    } catch (error) {
      this.failures.set(path, error instanceof Error ? error.message : String(error));
      throw error;
    } finally {
      this.steps += 1;
      this.startWaiting(path, lane);
    }
  }

  private async made(lane: Lane, content: Promise<string>): Promise<string> {
    lane.making = true;
    try {
      return await content;
    } finally {
      lane.making = false;
      this.steps += 1;
    }
  }

  private startWaiting(path: string, lane: Lane): void {
    const next = lane.waiting;
    lane.waiting = null;
    if (next === null) {
      this.lanes.delete(path);
      for (const settle of lane.settled) settle();
      return;
    }
    this.run(path, lane, next.content).then(next.resolve, next.reject);
  }
}
