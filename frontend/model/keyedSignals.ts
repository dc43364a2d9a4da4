import { createAtom, type IAtom } from "mobx";

/**
 * One observable signal per key, made only while something observes it, so that a lookup by key
 * re-runs only the derivations that asked for that key.
 */
export class KeyedSignals<K = string> {
  private readonly atoms = new Map<K, IAtom>();

  reportObserved(key: K): void {
    let atom = this.atoms.get(key);
    if (atom === undefined) {
      const created = createAtom(typeof key === "string" ? key : "KeyedSignal", undefined, () => {
        if (this.atoms.get(key) === created) this.atoms.delete(key);
      });
      atom = created;
      this.atoms.set(key, atom);
    }
    if (!atom.reportObserved() && !atom.isBeingObserved) this.atoms.delete(key);
  }

  reportChanged(key: K): void {
    this.atoms.get(key)?.reportChanged();
  }

  reportAllChanged(): void {
    for (const atom of [...this.atoms.values()]) atom.reportChanged();
  }
}
