/** The answer of `check_for_update`. */
export interface UpdateInfo {
  version: string;
  date: string | null;
  body: string | null;
  available: boolean;
}

/** The payload of each "update-download-event" that `download_and_install_update` sends. */
export type UpdateDownloadEvent =
  | { event: "Started"; data: { content_length: number | null } }
  | { event: "Progress"; data: { chunk_length: number } }
  | { event: "Finished" };

export type UpdatePhase = "downloading" | "installing" | "completed";

export const UPDATE_DOWNLOAD_EVENT = "update-download-event";
