import { reaction } from "mobx";
import type { RootStore } from "../../app/RootStore";
import { editabilityWriter, showEditable } from "./editability";

function inEdition(store: RootStore): boolean {
  return store.ui.context === "edition";
}

// While the interface is in edition every row's text can take the caret. One reaction per store
// writes the attribute on all its editors, so entering or leaving editing draws no row again.
interface Followers {
  elements: Set<HTMLElement>;
  stop: () => void;
}
const followersOf = new WeakMap<RootStore, Followers>();

function followersFor(store: RootStore): Followers {
  let followers = followersOf.get(store);
  if (followers === undefined) {
    const elements = new Set<HTMLElement>();
    const write = editabilityWriter();
    const stop = reaction(
      () => inEdition(store),
      (editable) => write(elements, editable),
    );
    followers = { elements, stop };
    followersOf.set(store, followers);
  }
  return followers;
}

/** Makes `element` editable exactly while the store is in edition, until the returned call. */
export function followEdition(store: RootStore, element: HTMLElement): () => void {
  const followers = followersFor(store);
  followers.elements.add(element);
  showEditable(element, inEdition(store));
  return () => {
    followers.elements.delete(element);
    if (followers.elements.size > 0) return;
    followers.stop();
    followersOf.delete(store);
  };
}
