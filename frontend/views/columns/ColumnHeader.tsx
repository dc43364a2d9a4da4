import { observer } from "mobx-react-lite";
import { OpenPrintDialogCommand } from "../../commands/print/OpenPrintDialogCommand";
import { Triggers } from "../../shared/triggers";
import type { Column } from "../../model/Column";
import { useStore } from "../../model/StoreContext";
import { Icon } from "../Icon";
import { LINE_HEAD_LENGTH, textHead } from "../textHead";
import { ToolbarButton } from "../ToolbarButton";
import { documentName, formatSaveTime } from "./documentLabel";
import { MainMenu } from "./MainMenu";

const HEADER =
  "column-header relative z-10 mb-3 flex h-10 w-full shrink-0 flex-row items-center border-b border-app-border bg-app-background2 text-app-icon";

function PrintButton({ columnId }: { columnId: string }) {
  const store = useStore();
  return (
    <div className="cursor-pointer">
      <ToolbarButton
        icon="print"
        onClick={() =>
          store.commands.executeCommand(
            new OpenPrintDialogCommand(Triggers.OpenPrintDialogWithKeyboard, {
              parentId: columnId,
            }),
          )
        }
      />
    </div>
  );
}

/** The first column's header: main menu, document name and save time, print button. */
export const RootHeader = observer(function RootHeader({ columnId }: { columnId: string }) {
  const { file } = useStore();
  const saved = file.lastUpdateDate;
  return (
    <div className={`${HEADER} gap-[10px] px-1`}>
      <MainMenu />
      <div className="flex min-w-0 flex-1 cursor-default flex-row items-center gap-2">
        <span className="truncate">{documentName(file.currentFile)}</span>
        {saved !== null && (
          <span className="m-[2px] flex shrink-0 flex-row items-center gap-1 text-[0.55rem] opacity-70">
            <Icon name="floppy-disk  text-[0.75rem]" /> {formatSaveTime(saved, new Date())}
          </span>
        )}
      </div>
      <PrintButton columnId={columnId} />
    </div>
  );
});

/** The header of a column of children: the parent's text and the print button. */
export const ItemHeader = observer(function ItemHeader({ column }: { column: Column }) {
  return (
    <div className={`${HEADER} pr-1 pl-3`}>
      <div className="min-w-0 flex-1 cursor-default truncate">
        {" "}
        {textHead(column.parentItem?.text ?? "", LINE_HEAD_LENGTH)}
      </div>
      <PrintButton columnId={column.columnId} />
    </div>
  );
});
