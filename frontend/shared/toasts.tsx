import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";

export const DEFAULT_TOAST_TIMEOUT = 5000;
export const MAX_TOASTS = 3;

export type ToastKind = "info" | "success" | "warning" | "error";

export interface ToastOptions {
  title: string;
  description?: string;
  kind?: ToastKind;
  /** Milliseconds until the toast closes by itself; 0 keeps it until it is closed. */
  timeout?: number;
  actionLabel?: string;
  onAction?: () => void;
}

export interface Toast extends ToastOptions {
  id: string;
  kind: ToastKind;
  timeout: number;
}

export interface ToastManager {
  add(options: ToastOptions): string;
  close(id: string): void;
}

/** The toasts of one provider. Code outside the views (commands) adds toasts through it too. */
export class ToastStore implements ToastManager {
  private toasts: Toast[] = [];
  private readonly listeners = new Set<() => void>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  private nextId = 1;

  constructor(
    private readonly defaultTimeout = DEFAULT_TOAST_TIMEOUT,
    private readonly limit = MAX_TOASTS,
  ) {}

  add(options: ToastOptions): string {
    const id = `toast-${this.nextId++}`;
    const toast: Toast = {
      ...options,
      id,
      kind: options.kind ?? "info",
      timeout: options.timeout ?? this.defaultTimeout,
    };
    // At most `limit` toasts at once: the oldest gives way.
    const kept = [...this.toasts, toast];
    for (const dropped of kept.splice(0, Math.max(0, kept.length - this.limit))) {
      this.clearTimer(dropped.id);
    }
    this.toasts = kept;
    if (toast.timeout > 0) {
      this.timers.set(
        id,
        setTimeout(() => this.close(id), toast.timeout),
      );
    }
    this.changed();
    return id;
  }

  close(id: string): void {
    this.clearTimer(id);
    const left = this.toasts.filter((t) => t.id !== id);
    if (left.length === this.toasts.length) return;
    this.toasts = left;
    this.changed();
  }

  list = (): readonly Toast[] => this.toasts;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private clearTimer(id: string) {
    const timer = this.timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(id);
  }

  private changed() {
    for (const listener of this.listeners) listener();
  }
}

/** The page's toasts. */
export const toastStore = new ToastStore();

const ToastContext = createContext<ToastStore>(toastStore);

export function ToastProvider({
  store = toastStore,
  children,
}: {
  store?: ToastStore;
  children: ReactNode;
}) {
  return <ToastContext.Provider value={store}>{children}</ToastContext.Provider>;
}

/** The manager of the enclosing provider. */
export function useToastManager(): ToastManager {
  return useContext(ToastContext);
}

/** The toasts of the enclosing provider, re-rendering when they change. */
export function useToasts(): readonly Toast[] {
  const store = useContext(ToastContext);
  return useSyncExternalStore(store.subscribe, store.list, store.list);
}
