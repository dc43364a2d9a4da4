import {
  action,
  comparer,
  computed,
  observable,
  type IComputedValue,
  type IObservableValue,
} from "mobx";
import { deepFreeze, definePlainEntry, stringifyJSON } from "./documentJson";
import type { RootStore } from "./RootStore";
import {
  finishedCheck,
  itemDataCheck,
  parentReferenceCheck,
  positionCheck,
  textCheck,
  trashedCheck,
} from "./schema";
import { validateOrThrow } from "./validation";

export const ITEM_FIELDS = [
  "id",
  "parent_id",
  "position",
  "text",
  "finished",
  "finishedAt",
  "trashed",
  "trashedAt",
  "createdAt",
  "updatedAt",
] as const;

export type ItemField = (typeof ITEM_FIELDS)[number];

export interface ItemFields {
  id: string;
  parent_id: string;
  position: string;
  text: string;
  finished: boolean;
  finishedAt: Date | null;
  trashed: boolean;
  trashedAt: Date | null;
  createdAt: Date | null;
  updatedAt: Date | null;
}

/** The plain record of an item: the ten fields in order, then any keys a loaded record carried. */
export type ItemData = ItemFields & { [extraKey: string]: unknown };

export type ExtraEntries = ReadonlyArray<readonly [string, unknown]>;

const DEFAULTS: readonly unknown[] = ["", "root", "", "", false, null, false, null, null, null];
const FIELD_INDEX = new Map<string, number>(ITEM_FIELDS.map((field, index) => [field, index]));
const NO_EXTRAS: ExtraEntries = Object.freeze([]);

// Progression walks every item under one another; an item already on the current walk (a cycle,
// or a repeated id) counts as a leaf so that the walk ends.
const progressionWalk = new Set<Item>();

export interface DocumentRecord {
  readonly json: string;
  readonly valid: boolean;
}

/**
 * One outline entry. Each field is its own observable value behind an accessor, so that every
 * assignment, a command's direct one included, is reported as it happens.
 */
export class Item {
  readonly store: RootStore;
  private readonly values: IObservableValue<unknown>[];
  // Unknown keys of a loaded record live apart from the object, so no name can replace a member.
  private readonly extras: ExtraEntries;
  private childrenValue?: IComputedValue<Item[]>;
  private hasChildrenValue?: IComputedValue<boolean>;
  private progressionValue?: IComputedValue<number>;
  private record?: DocumentRecord;

  constructor(store: RootStore, data: Partial<ItemData> = {}, extras?: ExtraEntries) {
    this.store = store;
    const initial = [...DEFAULTS];
    const found: Array<readonly [string, unknown]> = [];
    const source = data as Record<string, unknown>;
    for (const key of Object.keys(source)) {
      const index = FIELD_INDEX.get(key);
      if (index === undefined) found.push([key, source[key]]);
      else initial[index] = source[key];
    }
    this.values = initial.map((value) => observable.box(value, { deep: false }));
    const kept = extras ?? found;
    this.extras =
      kept.length === 0 ? NO_EXTRAS : deepFreeze(kept.map((entry) => [...entry] as const));
  }

  get id(): string {
    return this.read("id");
  }
  set id(value: string) {
    this.write("id", value);
  }
  get parent_id(): string {
    return this.read("parent_id");
  }
  set parent_id(value: string) {
    this.write("parent_id", value);
  }
  get position(): string {
    return this.read("position");
  }
  set position(value: string) {
    this.write("position", value);
  }
  get text(): string {
    return this.read("text");
  }
  set text(value: string) {
    this.write("text", value);
  }
  get finished(): boolean {
    return this.read("finished");
  }
  set finished(value: boolean) {
    this.write("finished", value);
  }
  get finishedAt(): Date | null {
    return this.read("finishedAt");
  }
  set finishedAt(value: Date | null) {
    this.write("finishedAt", value);
  }
  get trashed(): boolean {
    return this.read("trashed");
  }
  set trashed(value: boolean) {
    this.write("trashed", value);
  }
  get trashedAt(): Date | null {
    return this.read("trashedAt");
  }
  set trashedAt(value: Date | null) {
    this.write("trashedAt", value);
  }
  get createdAt(): Date | null {
    return this.read("createdAt");
  }
  set createdAt(value: Date | null) {
    this.write("createdAt", value);
  }
  get updatedAt(): Date | null {
    return this.read("updatedAt");
  }
  set updatedAt(value: Date | null) {
    this.write("updatedAt", value);
  }

  get hasChildren(): boolean {
    this.hasChildrenValue ??= computed(() => this.store.pool.countItemsByParentId(this.id) > 0);
    return this.hasChildrenValue.get();
  }

  get children(): Item[] {
    this.childrenValue ??= computed(() => this.store.pool.getItemsByParentId(this.id), {
      equals: comparer.shallow,
    });
    return this.childrenValue.get();
  }

  get progression(): number {
    this.progressionValue ??= computed(() => this.computeProgression());
    return this.progressionValue.get();
  }

  /** The extra keys a loaded record carried, in their order. */
  get extraEntries(): ExtraEntries {
    return this.extras;
  }

  toPlain(): ItemData {
    const plain: Record<string, unknown> = {};
    for (let index = 0; index < ITEM_FIELDS.length; index += 1) {
      plain[ITEM_FIELDS[index]] = this.values[index].get();
    }
    for (const [key, value] of this.extras) definePlainEntry(plain, key, value);
    return plain as ItemData;
  }

  /** The item's record as document text, and whether it passes the item schema; kept until a change. */
  documentRecord(): DocumentRecord {
    if (this.record === undefined) {
      const plain = this.toPlain();
      this.record = { json: this.writeRecord(plain), valid: itemDataCheck.Check(plain) };
    }
    return this.record;
  }

  updateParentId(parentId: string): void {
    this.parent_id = validateOrThrow(parentReferenceCheck, parentId);
    this.updatedAt = new Date();
  }

  updatePosition(position: string): void {
    this.position = validateOrThrow(positionCheck, position);
    this.updatedAt = new Date();
  }

  updateText(text: string): void {
    this.text = validateOrThrow(textCheck, text);
    this.updatedAt = new Date();
  }

  updateFinished(finished: boolean): void {
    this.finished = validateOrThrow(finishedCheck, finished);
    const now = new Date();
    this.finishedAt = finished ? now : null;
    this.updatedAt = now;
  }

  toggleFinished(): void {
    this.updateFinished(!this.finished);
  }

  updateTrashed(trashed: boolean): void {
    this.trashed = validateOrThrow(trashedCheck, trashed);
    const now = new Date();
    this.trashedAt = trashed ? now : null;
    this.updatedAt = now;
  }

  /** Puts back a recorded value as it is: no validation, no timestamp. */
  updateField(field: ItemField, value: unknown): void {
    this.write(field, value);
  }

  private read<F extends ItemField>(field: F): ItemFields[F] {
    return this.values[FIELD_INDEX.get(field) as number].get() as ItemFields[F];
  }

  private write(field: ItemField, value: unknown): void {
    const index = FIELD_INDEX.get(field);
    if (index === undefined) throw new Error(`Unknown item field: ${String(field)}`);
    const box = this.values[index];
    const oldValue = box.get();
    if (Object.is(oldValue, value)) return;
    box.set(value);
    this.record = undefined;
    this.store.pool.noteItemChange(this, field, oldValue);
    this.store.transactions.recordOperation({
      type: "update",
      itemId: this.read("id"),
      property: field,
      oldValue,
      newValue: value,
    });
  }

  private computeProgression(): number {
    const children = this.children;
    if (children.length === 0) return this.finished ? 1 : 0;
    progressionWalk.add(this);
    try {
      let sum = 0;
      for (const child of children) {
        if (progressionWalk.has(child)) sum += child.finished ? 1 : 0;
        else sum += child.progression;
      }
      return sum / children.length;
    } finally {
      progressionWalk.delete(this);
    }
  }

  private writeRecord(plain: ItemData): string {
    if (this.extras.length === 0) return JSON.stringify(plain);
    const fields = ITEM_FIELDS.map((field) => [field, plain[field]] as const);
    const parts: string[] = [];
    for (const [key, value] of [...fields, ...this.extras]) {
      if (value !== undefined) parts.push(`${JSON.stringify(key)}:${stringifyJSON(value)}`);
    }
    return `{${parts.join(",")}}`;
  }
}

for (const name of [
  "updateParentId",
  "updatePosition",
  "updateText",
  "updateFinished",
  "toggleFinished",
  "updateTrashed",
  "updateField",
] as const) {
  Object.defineProperty(Item.prototype, name, {
    value: action(name, Item.prototype[name]),
    writable: true,
    configurable: true,
  });
}
