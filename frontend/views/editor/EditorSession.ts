import { runInAction } from "mobx";
import type { ClipboardEvent, KeyboardEvent, RefCallback } from "react";
import { ChangeTextCommand } from "../../commands/edit/ChangeTextCommand";
import type { AnyCommand } from "../../commands/Command";
import { Triggers } from "../../shared/triggers";
import type { EditingEvents } from "../../model/editingEvents";
import type { RootStore } from "../../app/RootStore";
import {
  caretOffset,
  placeCaretAtEnd,
  placeCaretAtOffset,
  placeCaretOnLastLine,
  restoreCaret,
} from "./caret";
import { followEdition } from "./editionFollowers";
import { editorKeyFor } from "./editorKeys";
import { listenAsEditor, type EditorListener } from "./editorEvents";
import { displayedText } from "./displayedText";
import { pasteAllowance, toSingleLine } from "./singleLine";
import { tooltipText } from "../textHead";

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

/** What one editor knows besides its element: the value a commit writes, and whether it is live. */
export class EditorSession implements EditorListener {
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
    const element = this.element;
    if (element === null) return;
    this.active = true;
    this.caretWhenLeft = null;
    // The element may get the focus before the view has re-rendered it as editable; WebKit only
    // starts editing an element that is editable when it takes the focus.
    element.contentEditable = "plaintext-only";
    // The focus waits for the rest of the change that started the editing to be written (the
    // other rows made editable, their state words): the engine lays the column out to place the
    // caret, and then does so once for all of it, where a focus first would have it lay the column
    // out for the focus and again for the frame.
    queueMicrotask(() => {
      if (this.element === element && this.active) placeCaret(element, start);
    });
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
      const key = editorKeyFor(event);
      if (key === undefined) return;
      event.preventDefault();
      const command = key.command(this.itemId, event.currentTarget);
      if (command !== null) this.run(command);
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

/** Each editor's session by its element, for the event handlers all editors share. */
export const sessions = new WeakMap<Element, EditorSession>();
