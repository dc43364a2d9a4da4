import { describe, expect, it } from "vitest";
import { SaveQueue } from "./saveQueue";

/** A disk whose writes land only when the test answers them, in the order they were asked. */
function heldDisk() {
  const asked: { path: string; content: string; answer(failure?: string): void }[] = [];
  const disk = new Map<string, string>();
  const queue = new SaveQueue(
    (path, content) =>
      new Promise<void>((resolve, reject) => {
        asked.push({
          path,
          content,
          answer(failure) {
            if (failure !== undefined) return reject(new Error(failure));
            disk.set(path, content);
            resolve();
          },
        });
      }),
  );
  return { asked, disk, queue };
}

const turn = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Records when each promise has settled, by name. */
function watch(promises: Record<string, Promise<unknown>>) {
  const settled: string[] = [];
  for (const [name, promise] of Object.entries(promises)) {
    promise.then(
      () => settled.push(name),
      () => settled.push(name),
    );
  }
  return settled;
}

describe("SaveQueue waits", () => {
  it("settle at once when nothing of the document is being written", async () => {
    const { queue } = heldDisk();
    const settled = watch({ path: queue.settled("/d/a.vrl"), all: queue.idle() });
    await turn();
    expect(settled).toEqual(["path", "all"]);
  });

  it.each([
    ["both writes land", [undefined, undefined], "three"],
    ["the running write fails", ["disk full", undefined], "three"],
    ["the waiting write fails", [undefined, "disk full"], "one"],
  ])(
    "for a document end after its running and its waiting write, when %s",
    async (_name, failures, onDisk) => {
      const { asked, disk, queue } = heldDisk();
      void queue.save("/d/a.vrl", "one").catch(() => undefined);
      void queue.save("/d/a.vrl", "two").catch(() => undefined);
      void queue.save("/d/a.vrl", "three").catch(() => undefined);
      const settled = watch({ read: queue.settled("/d/a.vrl") });

      asked[0].answer(failures[0]);
      await turn();
      expect(settled).toEqual([]);
      expect(asked.map((a) => a.content)).toEqual(["one", "three"]);
      asked[1].answer(failures[1]);
      await turn();
      expect(settled).toEqual(["read"]);
      expect(disk.get("/d/a.vrl")).toBe(onDisk);
    },
  );

  it("for one document do not wait for another's writes; idle waits for all of them", async () => {
    const { asked, queue } = heldDisk();
    void queue.save("/d/a.vrl", "a");
    void queue.save("/d/b.vrl", "b");
    const settled = watch({
      a: queue.settled("/d/a.vrl"),
      c: queue.settled("/d/c.vrl"),
      all: queue.idle(),
    });
    asked[0].answer();
    await turn();
    expect(settled).toEqual(["c", "a"]);
    asked[1].answer();
    await turn();
    expect(settled).toEqual(["c", "a", "all"]);
  });

  it("hold a text still being made in its place: a later text waits behind it, and idle for both", async () => {
    const { asked, disk, queue } = heldDisk();
    let made: (text: string) => void = () => undefined;
    void queue.save("/d/a.vrl", new Promise<string>((resolve) => (made = resolve)));
    void queue.save("/d/a.vrl", "later");
    const settled = watch({ read: queue.settled("/d/a.vrl"), all: queue.idle() });
    await turn();
    expect(asked).toEqual([]);
    expect(queue.isWriting("/d/a.vrl")).toBe(true);
    made("first");
    await turn();
    expect(asked.map((a) => a.content)).toEqual(["first"]);
    asked[0].answer();
    await turn();
    expect(asked.map((a) => a.content)).toEqual(["first", "later"]);
    expect(settled).toEqual([]);
    asked[1].answer();
    await turn();
    expect(settled).toEqual(["read", "all"]);
    expect(disk.get("/d/a.vrl")).toBe("later");
  });

  it("idle also waits for a write asked while it waited", async () => {
    const { asked, queue } = heldDisk();
    void queue.save("/d/a.vrl", "a");
    const settled = watch({ all: queue.idle() });
    const later = queue.save("/d/b.vrl", "b");
    asked[0].answer();
    await turn();
    expect(settled).toEqual([]);
    asked[1].answer();
    await later;
    await turn();
    expect(settled).toEqual(["all"]);
  });
});
