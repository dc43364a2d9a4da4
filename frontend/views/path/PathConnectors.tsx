import { observer } from "mobx-react-lite";
import { useStore } from "../../model/StoreContext";
import { PathConnector } from "./PathConnector";

/** The lines between consecutive items of the open path; none while dragging or in a menu. */
export const PathConnectors = observer(function PathConnectors({
  enabled = false,
}: {
  enabled?: boolean;
}) {
  const { ui } = useStore();
  if (!enabled || ui.context === "drag" || ui.context === "contextmenu") return null;
  const path = ui.path;
  const firstSelected = ui.selection.length > 0 ? ui.selection[0] : undefined;
  const connectors = [];
  for (let at = 0; at + 1 < path.length; at++) {
    const startId = path[at];
    const endId = path[at + 1];
    if (startId === "" || endId === "") continue;
    connectors.push(
      <PathConnector
        key={`${startId}${endId}${at}`}
        startId={startId}
        endId={endId}
        isLastConnector={endId === firstSelected}
      />,
    );
  }
  return <>{connectors}</>;
});
