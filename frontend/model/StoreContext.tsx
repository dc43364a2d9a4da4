import { createContext, useContext, type ReactNode } from "react";
import type { RootStore } from "../app/RootStore";

// No store of its own: the page's entry, or a test, provides the one it built.
export const StoreContext = createContext<RootStore | null>(null);

export function StoreProvider({ store, children }: { store: RootStore; children: ReactNode }) {
  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}

export function useStore(): RootStore {
  const store = useContext(StoreContext);
  if (store === null) throw new Error("useStore needs a StoreProvider");
  return store;
}
