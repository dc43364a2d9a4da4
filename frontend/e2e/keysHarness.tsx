// A page with the key bindings, a bare inline editor and the shortcut help, over the page's root
// store, for the browser tests of the keyboard: the real views are not needed to drive keys.
// The start-up first, as the page's entry has it: its settings hold before any other module.
import { rootStore } from "../app/startup";
import { runInAction } from "mobx";
import { observer } from "mobx-react-lite";
import { StrictMode, useEffect, useRef } from "react";
import { createRoot } from "react-dom/client";
import "../app/index.css";
import { ChangeTextCommand } from "../commands/edit/ChangeTextCommand";
import { CreateItemCommand } from "../commands/edit/CreateItemCommand";
import { ExitEditCommand } from "../commands/edit/ExitEditCommand";
import { ShortcutHelpPanel } from "../views/help/ShortcutHelpPanel";
import { useKeyboardShortcuts } from "../commands/keyboard/useKeyboardShortcuts";
import { HotkeysProvider } from "../commands/shortcuts/HotkeysProvider";
import { isHotkeyPressed } from "../commands/shortcuts/PressedKeyTracker";
import { Triggers } from "../shared/triggers";
import { onEditingEvent } from "../model/editingEvents";
import type { Item, ItemData } from "../model/Item";
import { StoreProvider, useStore } from "../model/StoreContext";

const Row = observer(function Row({ item }: { item: Item }) {
  const store = useStore();
  const editing = store.ui.editingItemId === item.id;
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (ref.current !== null && !editing) ref.current.textContent = item.text;
  }, [item.text, editing]);
  useEffect(
    () =>
      onEditingEvent("startEditing", ({ itemId }) => {
        if (itemId === item.id) ref.current?.focus();
      }),
    [item.id],
  );
  const commit = () => {
    const value = ref.current?.textContent ?? "";
    if (value !== item.text) {
      store.commands.executeCommand(
        new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId: item.id, value }),
      );
    }
  };
  useEffect(() => onEditingEvent("endEditing", ({ itemId }) => itemId === item.id && commit()));
  return (
    <div
      className="item"
      data-id={item.id}
      data-selected={store.ui.selectionSet.has(item.id)}
      data-finished={item.finished}
    >
      <div
        ref={ref}
        className="editor"
        tabIndex={0}
        contentEditable={editing}
        suppressContentEditableWarning
        onBlur={commit}
        onKeyDown={(event) => {
          if (!editing) return;
          if (event.key === "Enter" && !event.ctrlKey && !event.metaKey) {
            event.preventDefault();
            store.commands.executeCommand(
              new CreateItemCommand(Triggers.CreateItemFromEditWithKeyboard, {
                afterItemId: item.id,
              }),
            );
          } else if (event.key === "Escape") {
            store.commands.executeCommand(new ExitEditCommand(Triggers.ExitEditWithKeyboard));
          }
        }}
      />
    </div>
  );
});

const Columns = observer(function Columns() {
  const store = useStore();
  return (
    <div className="flex gap-4">
      {store.columns.allColumns.map((column) => (
        <div key={column.columnId} className="column" data-id={column.columnId}>
          {column.columnItems.map(({ item }) => (
            <Row key={item.id} item={item} />
          ))}
        </div>
      ))}
    </div>
  );
});

function Harness() {
  useKeyboardShortcuts();
  return (
    <>
      <Columns />
      <ShortcutHelpPanel />
    </>
  );
}

// Whether the last keydown's default action was suppressed, read after every handler has run.
let lastKeyPrevented: boolean | null = null;
window.addEventListener("keydown", (event) => {
  lastKeyPrevented = event.defaultPrevented;
});

const harness = {
  store: rootStore,
  open(records: Partial<ItemData>[]) {
    rootStore.file.setCurrentFile("/doc.vrl");
    rootStore.transactions.transaction(
      () => {
        for (const record of records) rootStore.pool.addItem({ parent_id: "root", ...record });
      },
      Triggers.testArrange,
      "test",
    );
  },
  select(ids: string[]) {
    runInAction(() => {
      rootStore.ui.selection.replace(ids);
      if (ids.length > 0) rootStore.ui.openFolder(ids[0]);
    });
  },
  texts(parentId = "root") {
    return rootStore.pool.getItemsByParentId(parentId).map((item) => item.text);
  },
  lastKeyPrevented: () => lastKeyPrevented,
  isHotkeyPressed,
};
Object.assign(window, { __keys: harness });

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <StoreProvider store={rootStore}>
      <HotkeysProvider>
        <Harness />
      </HotkeysProvider>
    </StoreProvider>
  </StrictMode>,
);
