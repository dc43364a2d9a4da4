// The document type an installation registers with the desktop. A plain `cmake --install` into a
// prefix updates that prefix's MIME and desktop databases itself, so the system names a ".vrl"
// file by the type and offers Vintrel for it with no step of the user's; the file names it claims
// are exactly those both launch roads open, the ending ".vrl" in lower case. Under DESTDIR the
// databases are the packager's to update.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binary } from "./harness.mjs";

const TYPE = "application/x-vintrel";
const ENTRY = "com.vintrel.desktop";

function install(prefix, destdir) {
  const env = { ...process.env };
  delete env.DESTDIR;
  if (destdir) env.DESTDIR = destdir;
  execFileSync("cmake", ["--install", dirname(binary), "--prefix", prefix], {
    env,
    stdio: "ignore",
  });
}

describe("the installed document type", () => {
  const work = mkdtempSync(join(tmpdir(), "vintrel-mime-"));
  const prefix = join(work, "prefix");
  const share = join(prefix, "share");
  const docs = join(work, "docs");
  // Only the installation's data and the system's own types: nothing of the user's, no default
  // chosen in a mimeapps.list, and the desktop xdg-mime asks GIO for a file's type under.
  const env = {
    ...process.env,
    XDG_DATA_HOME: join(work, "user"),
    XDG_DATA_DIRS: `${share}:/usr/share`,
    XDG_CONFIG_HOME: join(work, "config"),
    XDG_CONFIG_DIRS: join(work, "config-dirs"),
    XDG_CURRENT_DESKTOP: "GNOME",
    // The desktop entry runs `vintrel`, which GIO offers only when it is on the search path.
    PATH: `${join(prefix, "bin")}:${process.env.PATH}`,
  };

  before(() => {
    install(prefix);
    mkdirSync(docs);
  });
  after(() => rmSync(work, { recursive: true, force: true }));

  const document = (name) => {
    const file = join(docs, name);
    writeFileSync(file, "[]");
    return file;
  };
  const query = (...args) =>
    execFileSync("xdg-mime", ["query", ...args], { env, encoding: "utf8" });

  it("names plan.vrl by the document type", () => {
    assert.equal(query("filetype", document("plan.vrl")).trim(), TYPE);
  });

  it("offers Vintrel as the document type's application", () => {
    assert.equal(query("default", TYPE).trim(), ENTRY);
    const gio = execFileSync("gio", ["mime", TYPE], { env, encoding: "utf8" });
    assert.match(gio, new RegExp(`Default application for .${TYPE}.: ${ENTRY}`));
    // The cache that file managers read the type's applications from.
    assert.match(
      readFileSync(join(share, "applications", "mimeinfo.cache"), "utf8"),
      new RegExp(`^${TYPE}=${ENTRY};$`, "m"),
    );
  });

  for (const [name, claimed] of [
    ["Plan.vrl", true],
    ["my list.vrl", true],
    ["Plan.VRL", false],
    ["Plan.Vrl", false],
    ["Plan.vrl.txt", false],
  ]) {
    it(`${claimed ? "claims" : "does not claim"} ${name}`, () => {
      const info = execFileSync("gio", ["info", "-a", "standard::content-type", document(name)], {
        env,
        encoding: "utf8",
      });
      const type = /standard::content-type: (\S+)/.exec(info)?.[1];
      assert.equal(type === TYPE, claimed, `${name} is ${type}`);
    });
  }

  it("leaves the databases to the packager under DESTDIR", () => {
    const staged = join(work, "staged");
    install("/usr/local", staged);
    const stagedShare = join(staged, "usr", "local", "share");
    assert.ok(existsSync(join(stagedShare, "mime", "packages", "com.vintrel.xml")));
    assert.ok(existsSync(join(stagedShare, "applications", ENTRY)));
    assert.ok(!existsSync(join(stagedShare, "mime", "mime.cache")), "no MIME database was built");
    assert.ok(
      !existsSync(join(stagedShare, "applications", "mimeinfo.cache")),
      "no desktop database was built",
    );
  });
});
