import type { RootStore } from "../app/RootStore";
import type { TriggerDefinition } from "../shared/triggers";

/**
 * One run of one user action. A class declares its `execute` synchronous (`SyncCommand`) or
 * asynchronous (`AsyncCommand`); the runner chooses its path by that, never by a call's result.
 */
export abstract class Command<P = undefined> {
  readonly trigger: TriggerDefinition;
  readonly params: P | undefined;
  /** Whether the runner wraps `execute` in a transaction; classes that need none set it false. */
  readonly inTransaction: boolean = true;

  constructor(trigger: TriggerDefinition, params?: P) {
    this.trigger = trigger;
    this.params = params;
  }

  abstract canExecute(store: RootStore): boolean;
}

export abstract class SyncCommand<P = undefined> extends Command<P> {
  readonly isAsync = false;
  abstract execute(store: RootStore): void;
}

export abstract class AsyncCommand<P = undefined> extends Command<P> {
  readonly isAsync = true;
  abstract execute(store: RootStore): Promise<void>;
}

export type AnyCommand = SyncCommand<unknown> | AsyncCommand<unknown>;
