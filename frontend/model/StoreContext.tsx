import { createContext, useContext, type ReactNode } from "react";
import type { RootStore } from "./RootStore";
import { rootStore } from "./appStore";

export const StoreContext = createContext<RootStore>(rootStore);

export function StoreProvider({ children }: { children: ReactNode }) {
  return <StoreContext.Provider value={rootStore}>{children}</StoreContext.Provider>;
}

export function useStore(): RootStore {
  return useContext(StoreContext);
}
