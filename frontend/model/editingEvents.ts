// Events from the commands that start and end editing to the inline editors.

export type StartEditingTrigger =
  | "ENTER_NEW_ITEM"
  | "ENTER_SELECTED_ITEM"
  | "DOUBLE_CLICK"
  | "ARROW_UP"
  | "ARROW_DOWN"
  | "CHANGE_ITEM_CARET";

export interface EditingEvents {
  startEditing: { itemId: string; trigger: StartEditingTrigger; caretPosition?: number };
  endEditing: { itemId: string };
}

export type EditingEventName = keyof EditingEvents;
export type EditingEventHandler<E extends EditingEventName> = (payload: EditingEvents[E]) => void;

export class EditingEventEmitter {
  private readonly handlers: { [E in EditingEventName]: Array<EditingEventHandler<E>> } = {
    startEditing: [],
    endEditing: [],
  };

  /** Calls the handlers registered when the emit begins, in order of registration. */
  emit<E extends EditingEventName>(event: E, payload: EditingEvents[E]): void {
    for (const handler of [...this.handlers[event]]) handler(payload);
  }

  /** Registers a handler; the returned function removes every registration of it. */
  on<E extends EditingEventName>(event: E, handler: EditingEventHandler<E>): () => void {
    (this.handlers[event] as Array<EditingEventHandler<E>>).push(handler);
    return () => {
      const list = this.handlers[event] as Array<EditingEventHandler<E>>;
      this.handlers[event] = list.filter((registered) => registered !== handler) as never;
    };
  }
}

export const editingEvents = new EditingEventEmitter();

export function onEditingEvent<E extends EditingEventName>(
  event: E,
  handler: EditingEventHandler<E>,
): () => void {
  return editingEvents.on(event, handler);
}
