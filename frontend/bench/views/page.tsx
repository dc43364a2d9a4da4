// The benchmark page: one column of n rows drawn by the application's views, against n plain rows
// drawn by React, in the same page.
import "../../app/startup";
import { runInAction } from "mobx";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { columnDocument } from "../columnDocument";
import { createRootStore } from "../../app/RootStore";
import { StoreContext } from "../../model/StoreContext";
import { ColumnsContainer } from "../../views/columns/ColumnsContainer";
import "../../app/index.css";

export type Kind = "rows" | "plain";

function PlainColumn({ texts }: { texts: readonly string[] }) {
  return (
    <div style={{ height: "100%", overflowY: "auto" }}>
      {texts.map((text, at) => (
        <div key={at} style={{ padding: "8px 36px" }}>
          {text}
        </div>
      ))}
    </div>
  );
}

const nextFrame = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** Milliseconds from the start of the rendering to the rows laid out, then to the next frame. */
async function run(kind: Kind, count: number): Promise<{ layout: number; frame: number }> {
  const host = document.getElementById("root") as HTMLElement;
  const text = columnDocument(count);
  const texts = Array.from({ length: count }, (_, at) => `Item number ${at} of the column`);
  const store = createRootStore({ desktopRuntime: false });
  runInAction(() => {
    store.pool.JSONToPool(text);
    store.file.setCurrentFile("/bench/Bench.vrl");
    store.ui.setContainerSize(350, 800);
  });
  const root = createRoot(host);
  await nextFrame();
  const start = performance.now();
  flushSync(() =>
    root.render(
      kind === "rows" ? (
        <StoreContext.Provider value={store}>
          <ColumnsContainer />
        </StoreContext.Provider>
      ) : (
        <PlainColumn texts={texts} />
      ),
    ),
  );
  void host.offsetHeight;
  const layout = performance.now() - start;
  await nextFrame();
  const frame = performance.now() - start;
  root.unmount();
  await nextFrame();
  return { layout, frame };
}

declare global {
  interface Window {
    bench: { run: typeof run };
  }
}

console.log = () => undefined;
window.bench = { run };
