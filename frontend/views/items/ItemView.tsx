import { comparer, computed, untracked, type IComputedValue, type IEqualsComparer } from "mobx";
import { observer } from "mobx-react-lite";
import { memo, useState, type MouseEvent } from "react";
import { ChangeFinishedCommand } from "../../commands/status/ChangeFinishedCommand";
import { CreateItemCommand } from "../../commands/edit/CreateItemCommand";
import { Triggers } from "../../shared/triggers";
import type { ColumnItem, RowState } from "../../model/ColumnItem";
import { ChangeGate } from "../../model/keyedSignals";
import type { RootStore } from "../../app/RootStore";
import { useStore } from "../../model/StoreContext";
import { CheckBox } from "../CheckBox";
import { ItemEditor } from "../editor/ItemEditor";
import { Icon } from "../Icon";
import { ProgressCircle } from "../ProgressCircle";
import { DragCopy } from "./DragCopy";
import { drawnState } from "./quietRows";

/** What a row shows, read for it by its group: a row is drawn again only when one of these changes. */
export interface ItemViewProps {
  columnItem: ColumnItem;
  look: RowLook;
  /** Whether the row joins the selected rows above and below it. */
  joinedAbove: boolean;
  joinedBelow: boolean;
  hasChildren: boolean;
  finished: boolean;
  /** The share of finished work below a parent; 0 for a leaf. */
  progression: number;
  text: string;
}

// A selected row joins the neighbours in the same state. Only a selected row reads its
// neighbours' states, so a change of one row's state draws at most it and the two beside it.
function joinsWith(state: string, neighbour: ColumnItem | undefined): boolean {
  return (
    (state === "selected" || state === "context-selection") &&
    neighbour !== undefined &&
    neighbour.state === state
  );
}

// The circle and check box turn white on the blue and grey backgrounds.
const ON_COLOUR = { progressColor: "#ffffff", outerCircleColor: "#ffffff" };
const PLAIN_COLOURS = { progressColor: "#9ca3af", outerCircleColor: "#d1d5db" };

// Class lists of the two holders by whether the item is among the dragged item's ancestors (and
// for the text, whether it is a finished leaf), written once rather than for every row drawn.
const MARK_HOLDER = {
  plain: "flex items-center justify-center opacity-100",
  dimmed: "flex items-center justify-center opacity-50",
};
const TEXT_HOLDER = {
  plain: "min-w-0 flex-1 opacity-100 h-full",
  dimmed: "min-w-0 flex-1 cursor-not-allowed opacity-50 h-full",
  struck: "min-w-0 flex-1 opacity-100 text-[#a1a1a1] line-through",
  dimmedStruck: "min-w-0 flex-1 cursor-not-allowed opacity-50 text-[#a1a1a1] line-through",
};

function textHolderClass(dimmed: boolean, struck: boolean): string {
  if (struck) return dimmed ? TEXT_HOLDER.dimmedStruck : TEXT_HOLDER.struck;
  return dimmed ? TEXT_HOLDER.dimmed : TEXT_HOLDER.plain;
}

// Rows are drawn only near the viewport, by groups (RowGroup). A row of a text this long is laid
// out whenever it is near anyway, and the engine would lay it out once more each time the rows
// around it come and go; its group is drawn like any plain element.
const LONG_TEXT_LENGTH = 10_000;

// States whose line reaches outside the row's box, which the group's containment would clip.
const LINE_STATES: ReadonlySet<RowState> = new Set([
  "dragover-before",
  "dragover-after",
  "context-indicator-after",
]);

// Values every row reads, derived once per store: a row that read the store's own changing values
// would be drawn again at each change, even where what it shows stays the same; and the rows hear
// of such a value only when it turns, not at each change of what it is derived from.
function perStore<T>(
  name: string,
  derive: (store: RootStore) => T,
  equals?: IEqualsComparer<T>,
): (store: RootStore) => T {
  const values = new WeakMap<RootStore, ChangeGate<T>>();
  return (store) => {
    let value = values.get(store);
    if (value === undefined) {
      value = new ChangeGate(name, () => derive(store), equals);
      values.set(store, value);
    }
    return value.get();
  };
}

// What a running drag shows on rows other than the hovered one: which item's copy follows the
// pointer, and the items among its ancestors. The drag record itself changes at every pointer
// move, this only when another item is picked up; it is null while no drag runs, the one read a
// row makes of it then.
interface RunningDrag {
  itemId: string;
  parents: ReadonlySet<string>;
}

const sameDrag = (a: RunningDrag | null, b: RunningDrag | null): boolean =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.itemId === b.itemId &&
    a.parents.size === b.parents.size &&
    [...a.parents].every((id) => b.parents.has(id)));

const runningDrag = perStore<RunningDrag | null>(
  "runningDrag",
  ({ ui }) => {
    const dragging = ui.dragging;
    if (dragging === null || dragging.status !== "drag") return null;
    return { itemId: dragging.itemId, parents: new Set(ui.draggingParents) };
  },
  sameDrag,
);

/** What a row's drawing follows: a change of the column-wide values it derives from draws only the
 * rows where one of these changes. */
interface RowLook {
  state: RowState;
  /** The item is among the dragged item's ancestors. */
  dimmed: boolean;
  /** The item's copy follows the pointer. */
  dragged: boolean;
}

const looks = new WeakMap<ColumnItem, IComputedValue<RowLook>>();

function lookOf(store: RootStore, columnItem: ColumnItem): RowLook {
  let look = looks.get(columnItem);
  if (look === undefined) {
    const id = columnItem.item.id;
    look = computed(
      () => {
        const drag = runningDrag(store);
        return {
          state: drawnState(columnItem.markedState),
          dimmed: drag !== null && drag.parents.has(id),
          dragged: drag !== null && drag.itemId === id,
        };
      },
      { equals: comparer.shallow },
    );
    looks.set(columnItem, look);
  }
  return look.get();
}

const canCreate = perStore("canCreate", ({ ui }) => ui.context === "selection");

/** The "+" button of the row under the pointer, while something is selected: drawn for that row
 * alone, so that a change of the interaction context draws no button in the other rows. */
const CreateBelowButton = observer(function CreateBelowButton({ itemId }: { itemId: string }) {
  const store = useStore();
  if (!canCreate(store)) return null;
  const createBelow = (event: MouseEvent) => {
    event.stopPropagation();
    store.commands.executeCommand(
      new CreateItemCommand(Triggers.CreateItemWithMenu, { afterItemId: itemId }),
    );
  };
  return (
    <button
      type="button"
      // Shown under the pointer only, so out of the Tab order: Insert creates below by keyboard.
      tabIndex={-1}
      className="absolute top-1/2 -left-[25px] flex size-5 -translate-y-1/2 cursor-pointer items-center justify-center rounded-[4px] text-app-icon opacity-0 outline-none group-hover:opacity-100 hover:bg-app-background-hover"
      onClick={createBelow}
    >
      <Icon name="plus" />
    </button>
  );
});

/** One row of a column: its check box or progress circle, its text, and the look of its state. */
export const ItemView = memo(function ItemView({
  columnItem,
  look: { state, dimmed, dragged },
  joinedAbove,
  joinedBelow,
  hasChildren,
  finished,
  progression,
  text,
}: ItemViewProps) {
  const store = useStore();
  const [hovered, setHovered] = useState(false);
  const { item } = columnItem;
  const id = item.id;

  const toggleFinished = (event: MouseEvent) => {
    event.stopPropagation();
    store.commands.executeCommand(
      new ChangeFinishedCommand(Triggers.ChangeFinishedWithMouse, { itemId: id, value: !finished }),
    );
  };

  const struck = finished && !hasChildren;
  return (
    <>
      <div
        className="item-container group"
        // The word itself, which the quiet words' writer keeps true between drawings.
        data-state={untracked(() => columnItem.state)}
        data-id={id}
        data-joined-above={joinedAbove || undefined}
        data-joined-below={joinedBelow || undefined}
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={() => setHovered(false)}
      >
        <div className="item" data-id={id}>
          {state === "dragover-before" && <span className="item-line item-line-before" />}
          {state === "dragover-after" && <span className="item-line item-line-after" />}
          {state === "context-indicator-after" && (
            <span className="item-line item-line-after item-line-context" />
          )}
          {state === "dragover-in" && (
            <>
              <Icon name="angle-right" className="item-into item-into-left" />
              <Icon name="angle-left" className="item-into item-into-right" />
            </>
          )}
          {hovered && <CreateBelowButton itemId={id} />}
          <div className={dimmed ? MARK_HOLDER.dimmed : MARK_HOLDER.plain}>
            {hasChildren ? (
              <ProgressCircle
                progress={progression}
                size={18}
                strokeWidth={1.5}
                {...(state === "selected" || state === "path" ? ON_COLOUR : PLAIN_COLOURS)}
              />
            ) : (
              <CheckBox
                checked={finished}
                size={18}
                strokeWidth={1.5}
                checkedColor="#fff"
                onChange={toggleFinished}
              />
            )}
          </div>
          <div className={textHolderClass(dimmed, struck)}>
            <ItemEditor itemId={id} text={text} />
          </div>
        </div>
      </div>
      {dragged && <DragCopy item={item} />}
    </>
  );
});

// Rows are laid out only near the viewport a group at a time (the stylesheet's content-visibility),
// and each group watches what its rows show: the engine keeps track of a few hundred groups, and
// MobX of a few hundred watchers, at less cost than of every row (rowGroups says where they end).
const ROW_HEIGHT = 35;

/** A group of a column's rows, between the rows just above and below it, if any. */
export const RowGroup = observer(function RowGroup({
  entries,
  above,
  below,
}: {
  entries: readonly ColumnItem[];
  above?: ColumnItem;
  below?: ColumnItem;
}) {
  const store = useStore();
  const shown = [];
  const count = entries.length;
  let unclipped = false;
  for (let at = 0; at < count; at++) {
    const row = entries[at];
    const { item } = row;
    const look = lookOf(store, row);
    const hasChildren = row.hasChildren;
    const text = item.text;
    unclipped ||= look.dragged || LINE_STATES.has(look.state) || text.length > LONG_TEXT_LENGTH;
    shown.push(
      // A row whose item moves is made anew, so its editor starts afresh.
      <ItemView
        key={item.id + item.position}
        columnItem={row}
        look={look}
        joinedAbove={joinsWith(look.state, at === 0 ? above : entries[at - 1])}
        joinedBelow={joinsWith(look.state, at === count - 1 ? below : entries[at + 1])}
        hasChildren={hasChildren}
        finished={item.finished}
        progression={hasChildren ? item.progression : 0}
        text={text}
      />,
    );
  }
  return (
    <div
      className="row-group"
      // Set here rather than matched by the stylesheet, which would look at the group again at
      // every change of a row's state word.
      data-unclipped={unclipped || undefined}
      // Until a group is first laid out, its rows are taken to be one line each.
      style={{ containIntrinsicBlockSize: `auto ${count * ROW_HEIGHT}px` }}
    >
      {shown}
    </div>
  );
});

/** A group as a section draws it: its key, its rows and the rows just above and below it. */
export interface DrawnGroup {
  readonly key: string;
  readonly entries: readonly ColumnItem[];
  readonly above?: ColumnItem;
  readonly below?: ColumnItem;
}

/**
 * A section of a column's groups (rowSections says where it ends), skipped off screen as a group
 * is. It is drawn again only when one of its groups changes, so a change in the column draws the
 * few dozen sections, not every group.
 */
export const RowSection = memo(function RowSection({ groups }: { groups: readonly DrawnGroup[] }) {
  let rows = 0;
  for (const { entries } of groups) rows += entries.length;
  return (
    <div
      className="row-section"
      // Until a section is first laid out, its rows are taken to be one line each.
      style={{ containIntrinsicBlockSize: `auto ${rows * ROW_HEIGHT}px` }}
    >
      {groups.map(({ key, entries, above, below }) => (
        <RowGroup key={key} entries={entries} above={above} below={below} />
      ))}
    </div>
  );
});
