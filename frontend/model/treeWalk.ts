/**
 * Visits the nodes under `starts`, each before its children and each subtree whole, the children
 * in the order `visit` returns them. A node whose key was met before (a cycle, or an id that a
 * damaged file repeats) is skipped with all that hangs under it; pass `visited` to share that
 * memory between walks. A loop with a stack of its own: no depth of outline exhausts the call
 * stack.
 */
export function walkPreorder<N>(
  starts: readonly N[],
  visit: (node: N) => readonly N[],
  keyOf: (node: N) => unknown = (node) => node,
  visited: Set<unknown> = new Set(),
): void {
  const pending: N[] = [];
  for (let at = starts.length - 1; at >= 0; at -= 1) pending.push(starts[at]);
  while (pending.length > 0) {
    const node = pending.pop() as N;
    const key = keyOf(node);
    if (visited.has(key)) continue;
    visited.add(key);
    const children = visit(node);
    for (let at = children.length - 1; at >= 0; at -= 1) pending.push(children[at]);
  }
}
