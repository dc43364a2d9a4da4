/** Paths that hold a backslash anywhere are Windows paths, split at backslashes only. */
function separatorOf(path: string): "\\" | "/" {
  return path.includes("\\") ? "\\" : "/";
}

/** The file name: the last component that is not empty, or "" when there is none. */
export function fileNameFromPath(path: string): string {
  const parts = path.split(separatorOf(path)).filter((part) => part !== "");
  return parts.length === 0 ? "" : parts[parts.length - 1];
}

/** The first `length` code units, not ending inside a surrogate pair. */
function cut(text: string, length: number): string {
  const end = Math.max(0, length);
  const last = text.charCodeAt(end - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? end - 1 : end);
}

/** The folder of a document path, shortened to "first...last folder" when longer than `maxLength`. */
export function shortenFolderPath(path: string, maxLength: number): string {
  const separator = separatorOf(path);
  const parts = path.split(separator);
  let root = "";
  if (separator === "/" && path.startsWith("/")) {
    root = "/";
    parts.shift();
  }
  if (parts.length < 2) return path;
  const folder = root + parts.slice(0, -1).join(separator);
  if (folder.length <= maxLength) return folder;
  const lastFolder = parts[parts.length - 2];
  // The leading components kept: the drive and the first folder, or the first folder.
  const head = separator === "\\" ? parts.slice(0, 2) : parts.slice(0, 1);
  // A folder of one component (or a drive and one folder) would show that component twice.
  if (parts.length - 1 <= head.length) return cut(folder, maxLength - 3) + "...";
  return root + [...head, "...", lastFolder].join(separator);
}
