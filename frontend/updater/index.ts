export { UpdateNotifier } from "./UpdateNotifier";
export { UpdateToastList } from "./UpdateToastList";
export type { UpdateDownloadEvent, UpdateInfo, UpdatePhase } from "./types";
