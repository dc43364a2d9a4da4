import { memo, useLayoutEffect, useState } from "react";
import { useStore } from "../../model/StoreContext";
import { EditorSession } from "./EditorSession";
import { onBlur, onFocus, onInput, onKeyDown, onPaste } from "./editorHandlers";

export interface ItemEditorProps {
  itemId: string;
  text: string | null | undefined;
}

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
