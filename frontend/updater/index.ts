export { UpdateNotifier } from "./UpdateNotifier";
export { UpdateToastList } from "./UpdateToastList";
export { updateTarget } from "./target";
export type { UpdateDownloadEvent, UpdateInfo, UpdatePhase } from "./types";
