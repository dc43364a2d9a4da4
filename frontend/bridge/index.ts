// The page's one way to the native side. The host injects `window.vintrel` before any page script
// runs; browser tests replace this module instead.

export type InvokeArgs = Record<string, unknown>;

export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

interface NativeBridge {
  readonly platform: string;
  readonly desktop: boolean;
  /** The release target of the host's own processor, which its manifests are named after. */
  readonly updateTarget?: string;
  /** The user's home folder, which error reports leave out. */
  readonly home?: string;
  invoke(name: string, args: InvokeArgs): Promise<unknown>;
  addListener(event: string, handler: (payload: unknown) => void): number;
  removeListener(id: number): void;
}

declare global {
  interface Window {
    vintrel?: NativeBridge;
  }
}

function bridge(): NativeBridge {
  const native = typeof window === "undefined" ? undefined : window.vintrel;
  if (!native) throw new Error("The native bridge is not available");
  return native;
}

/** Whether the page runs inside the desktop host. */
export function isDesktopRuntime(): boolean {
  return typeof window !== "undefined" && window.vintrel?.desktop === true;
}

/** The operating-system platform the host reports ("linux" here). */
export function platform(): string {
  return typeof window === "undefined" ? "" : (window.vintrel?.platform ?? "");
}

/** The update target the host names its releases by; undefined outside the host. */
export function updateTarget(): string | undefined {
  return typeof window === "undefined" ? undefined : window.vintrel?.updateTarget;
}

/** The user's home folder as the host knows it; "" when it gives none. */
export function homeFolder(): string {
  return typeof window === "undefined" ? "" : (window.vintrel?.home ?? "");
}

/** Calls a native command; rejects with the native error text itself. */
export function invoke<T = unknown>(name: string, args: InvokeArgs = {}): Promise<T> {
  return bridge().invoke(name, args) as Promise<T>;
}

/** Subscribes to a native event; resolves to the function that ends the subscription. */
export async function listen<T>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
): Promise<UnlistenFn> {
  const native = bridge();
  let id = 0;
  id = native.addListener(event, (payload) => handler({ event, id, payload: payload as T }));
  try {
    await invoke("plugin:event|listen", { event, handler: id });
  } catch (error) {
    native.removeListener(id);
    throw error;
  }
  return () => {
    native.removeListener(id);
    void invoke("plugin:event|unlisten", { event, eventId: id });
  };
}
