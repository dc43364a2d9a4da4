import { useCallback, useLayoutEffect } from "react";
import { invoke, listen, type UnlistenFn } from "../bridge";
import { Triggers } from "../shared/triggers";
import { useStore } from "../model/StoreContext";
import { OpenFileCommand } from "./OpenFileCommand";

/** Whether a path names its file without help from a working directory. */
function isAbsolutePath(path: string): boolean {
  return /^(\/|\\\\|[A-Za-z]:[\\/])/.test(path);
}

/**
 * Opens the documents handed over by the host: the one named at launch, then every `file-opened`
 * event for as long as the App is mounted.
 */
export function useFileAssociation(): void {
  const store = useStore();

  const openFile = useCallback(
    (path: string) => {
      // The host makes handed-over paths absolute; a relative one would be saved somewhere else.
      if (!isAbsolutePath(path)) {
        console.error("❌ Not opening a document path that is not absolute:", path);
        return;
      }
      console.log("🎉 Opening file:", path);
      store.commands.executeCommand(new OpenFileCommand(Triggers.OpenRecentFileWithCli, { path }));
    },
    [store],
  );

  // Asked as the first screen is committed, right after the window is shown: a passive effect runs
  // only once the engine has laid out and painted that screen, and a document named at launch
  // would wait for it.
  useLayoutEffect(() => {
    let unmounted = false;
    let unlisten: UnlistenFn | null = null;
    const configure = async () => {
      const startupFile = await invoke<string | null>("get_startup_file");
      // The slot is emptied by the answer, so its path is opened even if the App went away meanwhile.
      if (typeof startupFile === "string" && startupFile !== "") openFile(startupFile);
      if (unmounted) return;
      const stop = await listen<string>("file-opened", (event) => openFile(event.payload));
      if (unmounted) stop();
      else unlisten = stop;
    };
    configure().catch((error: unknown) => {
      console.error("❌ Error configuring file association:", error);
    });
    return () => {
      unmounted = true;
      unlisten?.();
    };
  }, [openFile]);
}
