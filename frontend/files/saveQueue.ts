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
  /** Called once the lane has nothing left to write. */
  readonly settled: (() => void)[];
}

/**
 * Writes of one document run one after another, in the order asked. While a write runs, a newer
 * text replaces the one still waiting, and the replaced request ends with the write that carries
 * the newer text; so the last text asked for is the one left on disk.
 */
export class SaveQueue {
  private readonly lanes = new Map<string, Lane>();
  private readonly writeDocument: WriteDocument;

  constructor(writeDocument: WriteDocument) {
    this.writeDocument = writeDocument;
  }

  /**
   * Writes `content` once the writes asked for before it are done; a text still being made holds
   * its place in the order, and `idle` waits for it like any write.
   */
  save(path: string, content: DocumentContent): Promise<void> {
    const lane = this.lanes.get(path);
    if (lane === undefined) {
      const started: Lane = { waiting: null, settled: [] };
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

  /** Resolves once no write of any document runs or waits. */
  async idle(): Promise<void> {
    while (this.lanes.size > 0) {
      await Promise.all([...this.lanes.keys()].map((path) => this.settled(path)));
    }
  }

  private async run(path: string, lane: Lane, content: DocumentContent): Promise<void> {
    try {
      // A text at hand is handed over in this same task.
      await this.writeDocument(path, typeof content === "string" ? content : await content);
    } finally {
      this.startWaiting(path, lane);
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
