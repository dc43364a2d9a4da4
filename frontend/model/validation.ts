import { tryCatch, type ErrorValuePair } from "../shared/tryCatch";
import type { CompiledCheck } from "./schema";

export function validate<T>(check: CompiledCheck, value: T): ErrorValuePair<T> {
  return tryCatch(() => {
    if (!check.Check(value)) {
      throw new Error("Validation failed: " + JSON.stringify(check.Errors(value)));
    }
    return value;
  });
}

export function validateOrThrow<T>(check: CompiledCheck, value: T): T {
  const [error, checked] = validate(check, value);
  if (error !== undefined) throw error;
  return checked as T;
}
