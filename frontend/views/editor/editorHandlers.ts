import type { ClipboardEvent, KeyboardEvent, SyntheticEvent } from "react";
import { sessions, type EditorSession } from "./EditorSession";

/** An event handler shared by all editors, handing the event to the editor it happened in. */
function toSession<E extends SyntheticEvent<HTMLDivElement>>(
  handle: (session: EditorSession, event: E) => void,
): (event: E) => void {
  return (event) => {
    const session = sessions.get(event.currentTarget);
    if (session !== undefined) handle(session, event);
  };
}

export const onFocus = toSession((session) => session.focused());
export const onBlur = toSession((session) => session.blurred());
export const onKeyDown = toSession<KeyboardEvent<HTMLDivElement>>((session, event) =>
  session.keyDown(event),
);
export const onInput = toSession((session) => session.input());
export const onPaste = toSession<ClipboardEvent<HTMLDivElement>>((session, event) =>
  session.paste(event),
);
