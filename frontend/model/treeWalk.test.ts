import { describe, expect, it } from "vitest";
import { walkPreorder } from "./treeWalk";

// A graph by name: each node's children in order; a name may come back to make a loop.
function order(graph: Record<string, string[]>, starts: string[], visited?: Set<unknown>) {
  const seen: string[] = [];
  walkPreorder(
    starts,
    (name) => {
      seen.push(name);
      return graph[name] ?? [];
    },
    undefined,
    visited,
  );
  return seen;
}

describe("walkPreorder", () => {
  it.each([
    ["each node before its children, subtrees whole", { a: ["b", "d"], b: ["c"] }, ["a"], "abcd"],
    ["the starts one after another", { a: ["b"], c: ["d"] }, ["a", "c"], "abcd"],
    ["a loop ends at the node met before", { a: ["b"], b: ["a", "c"] }, ["a"], "abc"],
    ["a node met twice is walked once", { a: ["b", "c"], c: ["b"], b: ["x"] }, ["a"], "abxc"],
    ["a start under an earlier one is not walked again", { a: ["b"], b: ["c"] }, ["a", "b"], "abc"],
  ])("visits %s", (_, graph, starts, expected) => {
    expect(order(graph, starts).join("")).toBe(expected);
  });

  it("shares what it met between walks given the same memory", () => {
    const visited = new Set<unknown>();
    const graph = { a: ["b"], c: ["b", "d"] };
    expect(order(graph, ["a"], visited)).toEqual(["a", "b"]);
    expect(order(graph, ["c"], visited)).toEqual(["c", "d"]);
  });

  it("walks a chain far deeper than the call stack", () => {
    let count = 0;
    walkPreorder([0], (depth) => (count++, depth < 200_000 ? [depth + 1] : []));
    expect(count).toBe(200_001);
  });
});
