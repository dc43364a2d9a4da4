import { reaction, runInAction } from "mobx";
import {
  memo,
  useLayoutEffect,
  useState,
  type ClipboardEvent,
  type KeyboardEvent,
  type RefCallback,
  type SyntheticEvent,
} from "react";
import { ChangeTextCommand } from "../../commands/edit/ChangeTextCommand";
import { CreateItemCommand } from "../../commands/edit/CreateItemCommand";
import { EditNextItemCommand } from "../../commands/edit/EditNextItemCommand";
import { EditPreviousItemCommand } from "../../commands/edit/EditPreviousItemCommand";
import { ExitEditCommand } from "../../commands/edit/ExitEditCommand";
import type { AnyCommand } from "../../commands/Command";
import { Triggers } from "../../shared/triggers";
import type { EditingEvents } from "../../model/editingEvents";
import type { RootStore } from "../../app/RootStore";
import { useStore } from "../../model/StoreContext";
import {
  caretOffset,
  estimateCaretColumn,
  isCaretOnFirstLine,
  isCaretOnLastLine,
  placeCaretAtEnd,
  placeCaretAtOffset,
  placeCaretOnLastLine,
  restoreCaret,
} from "./caret";
import { listenAsEditor, type EditorListener } from "./editorEvents";
import { displayedText } from "./displayedText";
import { pasteAllowance, toSingleLine } from "./singleLine";
import { tooltipText } from "../textHead";

export interface ItemEditorProps {
  itemId: string;
  text: string | null | undefined;
}

// Whether the element holds exactly this text as its one text node. A commit hands back the text
// the element already shows, and writing it again would lay a long text out once more for nothing.
function showsOnly(element: HTMLElement, text: string): boolean {
  const only = element.firstChild;
  return only !== null && only === element.lastChild && only instanceof Text && only.data === text;
}

function placeCaret(element: HTMLElement, start: EditingEvents["startEditing"]): void {
  const position = start.caretPosition ?? 0;
  switch (start.trigger) {
    case "DOUBLE_CLICK":
    case "ENTER_SELECTED_ITEM":
    case "ENTER_NEW_ITEM":
      placeCaretAtEnd(element);
      return;
    case "ARROW_DOWN":
      if (position !== 0) placeCaretAtOffset(element, position);
      else element.focus();
      return;
    case "ARROW_UP":
      if (position !== 0) placeCaretOnLastLine(element, position);
      else element.focus();
      return;
    default:
      // A click into the text has already put the caret where it belongs.
      element.focus();
  }
}

function inEdition(store: RootStore): boolean {
  return store.ui.context === "edition";
}

// While the interface is in edition every row's text can take the caret. One reaction per store
// writes the attribute on all its editors, so entering or leaving editing draws no row again.
interface Followers {
  elements: Set<HTMLElement>;
  stop: () => void;
}
const followersOf = new WeakMap<RootStore, Followers>();

function showEditable(element: HTMLElement, editable: boolean): void {
  if (editable) element.setAttribute("contenteditable", "plaintext-only");
  else element.removeAttribute("contenteditable");
}

function followersFor(store: RootStore): Followers {
  let followers = followersOf.get(store);
  if (followers === undefined) {
    const elements = new Set<HTMLElement>();
    const stop = reaction(
      () => inEdition(store),
      (editable) => elements.forEach((element) => showEditable(element, editable)),
    );
    followers = { elements, stop };
    followersOf.set(store, followers);
  }
  return followers;
}

/** Makes `element` editable exactly while the store is in edition, until the returned call. */
function followEdition(store: RootStore, element: HTMLElement): () => void {
  const followers = followersFor(store);
  followers.elements.add(element);
  showEditable(element, inEdition(store));
  return () => {
    followers.elements.delete(element);
    if (followers.elements.size > 0) return;
    followers.stop();
    followersOf.delete(store);
  };
}

/** What one editor knows besides its element: the value a commit writes, and whether it is live. */
class EditorSession implements EditorListener {
  value = "";
  active = false;
  element: HTMLDivElement | null = null;
  /** Where the caret was when the focus last left, for taking it back there. */
  private caretWhenLeft: number | null = null;
  readonly store: RootStore;
  itemId: string;
  /** The item whose editing events this editor takes, and how to stop taking them. */
  private listeningTo: string | null = null;
  private stopListening: (() => void) | null = null;
  private stopFollowing: (() => void) | null = null;

  constructor(store: RootStore, itemId: string) {
    this.store = store;
    this.itemId = itemId;
  }

  // The one function an editor makes of its own: a column makes thousands of editors, and their
  // event handlers are shared, finding the editor by its element.
  readonly attach: RefCallback<HTMLDivElement> = (element) => {
    this.stopFollowing?.();
    this.stopFollowing = null;
    this.element = element;
    if (element === null) {
      this.listen(null);
      return;
    }
    sessions.set(element, this);
    this.stopFollowing = followEdition(this.store, element);
    this.listen(this.itemId);
  };

  /** Takes the editing events of `itemId` (none for null) in place of those of the item before. */
  listen(itemId: string | null): void {
    if (itemId === this.listeningTo) return;
    this.stopListening?.();
    this.listeningTo = itemId;
    this.stopListening = itemId === null ? null : listenAsEditor(itemId, this);
  }

  /** Shows `text`, the item's stored text. */
  show(text: string): void {
    const element = this.element;
    if (element === null) return;
    this.setValue(text);
    if (!showsOnly(element, text)) element.textContent = text;
  }

  setValue(next: string): void {
    this.value = next;
    if (this.element !== null) this.element.title = tooltipText(next);
  }

  startEditing(start: EditingEvents["startEditing"]): void {
    if (this.element === null) return;
    this.active = true;
    this.caretWhenLeft = null;
    // The element may get the focus before the view has re-rendered it as editable; WebKit only
    // starts editing an element that is editable when it takes the focus.
    this.element.contentEditable = "plaintext-only";
    placeCaret(this.element, start);
  }

  endEditing(): void {
    this.commit();
  }

  hasFocus(): boolean {
    return this.element !== null && document.activeElement === this.element;
  }

  resumeEditing(): void {
    const element = this.element;
    if (element === null) return;
    this.active = true;
    element.contentEditable = "plaintext-only";
    restoreCaret(element, this.caretWhenLeft);
  }

  /** An editor shown for the item being edited takes the focus: its row may come after the
   * editing began, as a new child's does when its column opens with it. */
  claimFocus(): void {
    const { ui } = this.store;
    if (ui.context === "edition" && ui.editingItemId === this.itemId && !this.hasFocus()) {
      this.resumeEditing();
    }
  }

  blurred(): void {
    const element = this.element;
    const selection = window.getSelection();
    this.caretWhenLeft =
      element !== null && selection !== null && element.contains(selection.anchorNode)
        ? caretOffset(element)
        : null;
    this.commit();
  }

  commit(): void {
    runInAction(() => {
      const current = this.store.pool.getItemById(this.itemId)?.text ?? "";
      if (this.value !== current) {
        this.run(
          new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, {
            itemId: this.itemId,
            value: this.value,
          }),
        );
      }
      this.active = false;
    });
  }

  // Focus coming back while this item is still the one being edited makes the editor live again.
  focused(): void {
    runInAction(() => {
      if (this.store.ui.editingItemId !== this.itemId) this.caretWhenLeft = null;
      else if (!this.active) this.active = true;
    });
  }

  keyDown(event: KeyboardEvent<HTMLDivElement>): void {
    runInAction(() => {
      // Keys pressed while an input method composes belong to the composition.
      if (!this.active || event.nativeEvent.isComposing || event.keyCode === 229) return;
      const target = event.currentTarget;
      const itemId = this.itemId;
      switch (event.key) {
        case "Enter":
          if (event.shiftKey) {
            event.preventDefault();
          } else if (!event.ctrlKey && !event.altKey && !event.metaKey) {
            event.preventDefault();
            this.run(
              new CreateItemCommand(Triggers.CreateItemFromEditWithKeyboard, {
                afterItemId: itemId,
              }),
            );
          }
          return;
        case "Escape":
          event.preventDefault();
          this.run(new ExitEditCommand(Triggers.ExitEditWithKeyboard));
          return;
        case "ArrowUp":
          if (!isCaretOnFirstLine(target)) return;
          event.preventDefault();
          this.run(
            new EditPreviousItemCommand(Triggers.ChangeEditCaretUpWithKeyboard, {
              itemId,
              caretPosition: estimateCaretColumn(target),
            }),
          );
          return;
        case "ArrowDown":
          if (!isCaretOnLastLine(target)) return;
          event.preventDefault();
          this.run(
            new EditNextItemCommand(Triggers.ChangeEditCaretDownWithKeyboard, {
              itemId,
              caretPosition: estimateCaretColumn(target),
            }),
          );
      }
    });
  }

  input(): void {
    if (this.element !== null) this.setValue(toSingleLine(displayedText(this.element)));
  }

  paste(event: ClipboardEvent<HTMLDivElement>): void {
    if (!this.active) return;
    event.preventDefault();
    const target = event.currentTarget;
    const selection = window.getSelection();
    const selected =
      selection !== null && selection.rangeCount > 0 && target.contains(selection.anchorNode)
        ? selection.toString().length
        : 0;
    const insert = pasteAllowance(
      event.clipboardData.getData("text/plain"),
      displayedText(target).length,
      selected,
    );
    if (insert === "") return;
    // Inserted as typed text: it stays plain, and the platform's own undo takes the paste back.
    document.execCommand("insertText", false, insert);
    this.setValue(toSingleLine(displayedText(target)));
  }

  private run(command: AnyCommand): void {
    this.store.commands.executeCommand(command);
  }
}

const sessions = new WeakMap<Element, EditorSession>();

/** An event handler shared by all editors, handing the event to the editor it happened in. */
function toSession<E extends SyntheticEvent<HTMLDivElement>>(
  handle: (session: EditorSession, event: E) => void,
): (event: E) => void {
  return (event) => {
    const session = sessions.get(event.currentTarget);
    if (session !== undefined) handle(session, event);
  };
}

const onFocus = toSession((session) => session.focused());
const onBlur = toSession((session) => session.blurred());
const onKeyDown = toSession<KeyboardEvent<HTMLDivElement>>((session, event) =>
  session.keyDown(event),
);
const onInput = toSession((session) => session.input());
const onPaste = toSession<ClipboardEvent<HTMLDivElement>>((session, event) => session.paste(event));

/**
 * The text of a row, editable in place while the interface is in edition. The text lives in the
 * element itself, never in React's tree, and always as plain text.
 */
export const ItemEditor = memo(function ItemEditor({ itemId, text }: ItemEditorProps) {
  const store = useStore();
  const [session] = useState(() => new EditorSession(store, itemId));
  session.itemId = itemId;

  // One effect per editor, after its element is attached: the text, the item whose events it
  // takes, and the focus when its item is being edited.
  useLayoutEffect(() => {
    session.listen(itemId);
    if (text !== null && text !== undefined) session.show(text);
    session.claimFocus();
  }, [session, itemId, text]);

  return (
    <div
      ref={session.attach}
      className="editor"
      // Focused by a click or by the editing, never by Tab: in selection mode a text holding the
      // focus shows nothing of it, and Enter there would rename the selected item instead.
      tabIndex={-1}
      role="textbox"
      dir="auto"
      onFocus={onFocus}
      onBlur={onBlur}
      onKeyDown={onKeyDown}
      onInput={onInput}
      onPaste={onPaste}
    />
  );
});
