// Typed calls of the framework modules. The argument names are the ones the native modules read.
import { invoke } from "./index";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

export const dialog = {
  /** The picked path (a list when `multiple`), or null when cancelled. */
  open: (options: OpenDialogOptions = {}) =>
    invoke<string | string[] | null>("plugin:dialog|open", { options }),
  /** The chosen path, or null when cancelled; a name without an extension gets the filter's. */
  save: (options: SaveDialogOptions = {}) =>
    invoke<string | null>("plugin:dialog|save", { options }),
  ask: (message: string, options: MessageDialogOptions = {}) =>
    invoke<boolean>("plugin:dialog|ask", { message, ...options }),
  confirm: (message: string, options: MessageDialogOptions = {}) =>
    invoke<boolean>("plugin:dialog|confirm", { message, ...options }),
  message: (message: string, options: MessageDialogOptions = {}) =>
    invoke<null>("plugin:dialog|message", { message, ...options }),
};

export const fs = {
  readTextFile: (path: string) => invoke<string>("plugin:fs|read_text_file", { path }),
  writeTextFile: (path: string, data: string) =>
    invoke<null>("plugin:fs|write_text_file", { path, data }),
  exists: (path: string) => invoke<boolean>("plugin:fs|exists", { path }),
  create: (path: string) => invoke<null>("plugin:fs|create", { path }),
  remove: (path: string, options: { recursive?: boolean } = {}) =>
    invoke<null>("plugin:fs|remove", { path, ...options }),
  rename: (oldPath: string, newPath: string) =>
    invoke<null>("plugin:fs|rename", { oldPath, newPath }),
};

export const clipboard = {
  readText: () => invoke<string>("plugin:clipboard-manager|read_text"),
  writeText: (text: string) => invoke<null>("plugin:clipboard-manager|write_text", { text }),
};

export const app = {
  getName: () => invoke<string>("plugin:app|name"),
  getVersion: () => invoke<string>("plugin:app|version"),
  getIdentifier: () => invoke<string>("plugin:app|identifier"),
};

export const process = {
  /** Starts the application anew; the running page ends with it. */
  relaunch: () => invoke<null>("plugin:process|restart"),
  exit: (code = 0) => invoke<null>("plugin:process|exit", { code }),
};

export const appWindow = {
  setFocus: (label = "main") => invoke<null>("plugin:window|set_focus", { label }),
};
