import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

// The page's layers, lowest first: a module may load modules of its own layer and the layers
// before it. `shared` is the leaf every layer may use, and it uses none of them.
const LAYERS: readonly (readonly string[])[] = [
  ["bridge"],
  ["model", "preferences", "reporting"],
  ["commands"],
  ["files", "printing"],
  ["views", "updater"],
  ["app"],
];
const LEAF = "shared";
// The stores take the root store that holds them all by its type; the composition root builds it.
const ROOT_STORE = "app/RootStore.ts";
// Tests, their pages and the benchmarks are not part of the page.
const NOT_SHIPPED = new Set(["node_modules", "dist", "e2e", "bench", "testing"]);

const frontend = import.meta.dirname;

interface ModuleImport {
  readonly specifier: string;
  readonly typeOnly: boolean;
}

/** Every module the source names: static imports, re-exports, dynamic imports and workers' URLs. */
function importsOf(fileName: string, text: string): ModuleImport[] {
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, true);
  const found: ModuleImport[] = [];
  const pending: ts.Node[] = [source];
  // A loop rather than recursion over the syntax tree, as everywhere in the page.
  for (let node = pending.pop(); node !== undefined; node = pending.pop()) {
    if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
      found.push({ specifier: node.moduleSpecifier.text, typeOnly: isTypeOnlyImport(node) });
    } else if (
      ts.isExportDeclaration(node) &&
      node.moduleSpecifier &&
      ts.isStringLiteral(node.moduleSpecifier)
    ) {
      found.push({ specifier: node.moduleSpecifier.text, typeOnly: node.isTypeOnly });
    } else if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments[0] &&
      ts.isStringLiteral(node.arguments[0])
    ) {
      found.push({ specifier: node.arguments[0].text, typeOnly: false });
    } else if (isModuleUrl(node)) {
      found.push({ specifier: node.arguments[0].text, typeOnly: false });
    }
    node.forEachChild((child) => void pending.push(child));
  }
  return found;
}

// `new URL("./module.ts", import.meta.url)`, as a worker is started.
function isModuleUrl(
  node: ts.Node,
): node is ts.NewExpression & { arguments: ts.NodeArray<ts.StringLiteral> } {
  if (!ts.isNewExpression(node) || !ts.isIdentifier(node.expression)) return false;
  const [url, base] = node.arguments ?? [];
  return (
    node.expression.text === "URL" &&
    url !== undefined &&
    ts.isStringLiteral(url) &&
    base !== undefined &&
    base.getText() === "import.meta.url"
  );
}

function isTypeOnlyImport(node: ts.ImportDeclaration): boolean {
  const clause = node.importClause;
  if (clause === undefined) return false;
  if (clause.isTypeOnly) return true;
  const named = clause.namedBindings;
  return (
    clause.name === undefined &&
    named !== undefined &&
    ts.isNamedImports(named) &&
    named.elements.length > 0 &&
    named.elements.every((element) => element.isTypeOnly)
  );
}

/** The layer's index of a folder, -1 for the leaf, undefined for a folder with no layer. */
function layerOf(folder: string): number | undefined {
  if (folder === LEAF) return -1;
  const at = LAYERS.findIndex((layer) => layer.includes(folder));
  return at < 0 ? undefined : at;
}

/** What is wrong with `from` (a path under the front end) loading `to`, or undefined. */
function fault(from: string, to: string, typeOnly: boolean): string | undefined {
  const fromFolder = from.split("/")[0];
  const toFolder = to.split("/")[0];
  if (NOT_SHIPPED.has(toFolder)) return "loads a module that is not part of the page";
  const fromLayer = layerOf(fromFolder);
  const toLayer = layerOf(toFolder);
  if (fromLayer === undefined) return `lies in ${fromFolder}/, a folder of no layer`;
  if (toLayer === undefined) return `loads from ${toFolder}/, a folder of no layer`;
  if (toLayer === -1) return undefined;
  if (fromLayer === -1) return `loads ${toFolder}/ into the shared leaf`;
  if (toLayer <= fromLayer) return undefined;
  if (typeOnly && to === ROOT_STORE) return undefined;
  return `points up from ${fromFolder}/ to ${toFolder}/`;
}

function faultsOf(fileName: string, text: string): string[] {
  const from = relative(frontend, fileName);
  const faults: string[] = [];
  for (const { specifier, typeOnly } of importsOf(fileName, text)) {
    if (!specifier.startsWith(".")) continue;
    const path = specifier.replace(/[?#].*$/, "");
    const to = withExtension(relative(frontend, resolve(dirname(fileName), path)));
    const found = fault(from, to, typeOnly);
    if (found !== undefined) faults.push(`${from}: import "${specifier}" ${found}`);
  }
  return faults;
}

function withExtension(path: string): string {
  for (const candidate of [`${path}.ts`, `${path}.tsx`, `${path}/index.ts`]) {
    if (existsSync(join(frontend, candidate))) return candidate;
  }
  return path;
}

function productionModules(): string[] {
  const modules: string[] = [];
  const folders = readdirSync(frontend, { withFileTypes: true })
    .filter((entry) => entry.isDirectory() && !NOT_SHIPPED.has(entry.name))
    .map((entry) => join(frontend, entry.name));
  for (let folder = folders.pop(); folder !== undefined; folder = folders.pop()) {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) folders.push(path);
      else if (/\.tsx?$/.test(entry.name) && !/\.(test|d)\.tsx?$/.test(entry.name)) {
        modules.push(path);
      }
    }
  }
  return modules;
}

describe("the page's layers", () => {
  const modules = productionModules();

  it("load nothing from a layer above them", () => {
    const faults = modules.flatMap((path) => faultsOf(path, readFileSync(path, "utf8")));
    expect(faults).toEqual([]);
  });

  it.each([
    ["a run-time import from above", 'import { FileStore } from "../files/FileStore";', 1],
    ["a re-export from above", 'export { rootStore } from "../app/startup";', 1],
    ["a dynamic import from above", 'const views = import("../views/Icon");', 1],
    ["a worker from above", 'new Worker(new URL("../views/Icon.tsx", import.meta.url));', 1],
    ["the type of another upper module", 'import type { SaveQueue } from "../files/saveQueue";', 1],
    ["the root store's type", 'import type { RootStore } from "../app/RootStore";', 0],
    ["the root store by named types", 'import { type RootStore } from "../app/RootStore";', 0],
    ["the root store at run time", 'import { RootStore } from "../app/RootStore";', 1],
    ["a lower layer and the leaf", 'import "../bridge";\nimport "../shared/nextTask";', 0],
    ["test support", 'import { outline } from "../testing/outline";', 1],
  ])("tell %s", (_, text, count) => {
    expect(faultsOf(join(frontend, "model/probe.ts"), text)).toHaveLength(count);
  });
});
