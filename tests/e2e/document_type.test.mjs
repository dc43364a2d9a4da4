// The document type an installation registers with the desktop: the file names it claims are
// exactly those both launch roads open, the ending ".vrl" in lower case.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binary } from "./harness.mjs";

const TYPE = "application/x-vintrel";

describe("the installed document type", () => {
  const work = mkdtempSync(join(tmpdir(), "vintrel-mime-"));
  const share = join(work, "prefix", "share");
  const docs = join(work, "docs");
  // Only the installation's data and the system's own types: nothing of the user's.
  const env = {
    ...process.env,
    XDG_DATA_HOME: join(work, "user"),
    XDG_DATA_DIRS: `${share}:/usr/share`,
  };

  before(() => {
    execFileSync("cmake", ["--install", dirname(binary), "--prefix", join(work, "prefix")], {
      stdio: "ignore",
    });
    execFileSync("update-mime-database", [join(share, "mime")], { env, stdio: "ignore" });
    mkdirSync(docs);
  });
  after(() => rmSync(work, { recursive: true, force: true }));

  const contentType = (name) => {
    const file = join(docs, name);
    writeFileSync(file, "[]");
    const info = execFileSync("gio", ["info", "-a", "standard::content-type", file], {
      env,
      encoding: "utf8",
    });
    return /standard::content-type: (\S+)/.exec(info)?.[1];
  };

  for (const [name, claimed] of [
    ["Plan.vrl", true],
    ["my list.vrl", true],
    ["Plan.VRL", false],
    ["Plan.Vrl", false],
    ["Plan.vrl.txt", false],
  ]) {
    it(`${claimed ? "claims" : "does not claim"} ${name}`, () => {
      const type = contentType(name);
      assert.equal(type === TYPE, claimed, `${name} is ${type}`);
    });
  }
});
