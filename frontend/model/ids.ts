import { createId } from "@paralleldrive/cuid2";

/** A new item id: a lower-case letter, then 23 lower-case letters or digits. */
export function generateId(): string {
  return createId();
}
