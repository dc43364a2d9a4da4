import {
  computed,
  createAtom,
  observe,
  reaction,
  untracked,
  type IAtom,
  type IComputedValue,
  type IEqualsComparer,
  type IObservableArray,
} from "mobx";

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

/**
 * Whether a key is among the values of an observable list, told by key: a change of the list
 * re-runs only the derivations that asked about a key it added or removed.
 */
export class KeyedMembership {
  private readonly counts = new Map<string, number>();
  private readonly signals = new KeyedSignals();

  constructor(list: IObservableArray<string>) {
    for (const key of list) this.counts.set(key, (this.counts.get(key) ?? 0) + 1);
    observe(list, (change) => {
      if (change.type === "update") this.apply([change.oldValue], [change.newValue]);
      else this.apply(change.removed, change.added);
    });
  }

  has(key: string): boolean {
    this.signals.reportObserved(key);
    return this.counts.has(key);
  }

  // Tells only the keys whose membership the change turns: a list replaced by one holding the same
  // key re-runs nothing that asked about it.
  private apply(removed: readonly string[], added: readonly string[]): void {
    const before = new Map<string, boolean>();
    for (const key of [...removed, ...added]) before.set(key, this.counts.has(key));
    for (const key of removed) {
      const count = this.counts.get(key) ?? 0;
      if (count > 1) this.counts.set(key, count - 1);
      else this.counts.delete(key);
    }
    for (const key of added) this.counts.set(key, (this.counts.get(key) ?? 0) + 1);
    for (const [key, was] of before)
      if (this.counts.has(key) !== was) this.signals.reportChanged(key);
  }
}

/**
 * A derived value whose observers hear of it only when it turns. The values it is derived from may
 * change at every click or key; each change would otherwise reach every observer, and a column of
 * many thousand rows would check each of its rows again. A read always answers the value derived
 * from the current state; observers are told at the end of the action that turned it.
 */
export class ChangeGate<T> {
  private readonly value: IComputedValue<T>;
  private readonly signal: IAtom;
  private stopWatching: (() => void) | null = null;

  constructor(name: string, derive: () => T, equals?: IEqualsComparer<T>) {
    this.value = computed(derive, { name, equals });
    this.signal = createAtom(
      name,
      () => {
        this.stopWatching = reaction(
          () => this.value.get(),
          () => this.signal.reportChanged(),
          { equals },
        );
      },
      () => {
        this.stopWatching?.();
        this.stopWatching = null;
      },
    );
  }

  get(): T {
    this.signal.reportObserved();
    return untracked(() => this.value.get());
  }
}
