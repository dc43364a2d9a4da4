import {
  bridgeCalls,
  bridgeFiles,
  expect,
  openApp,
  test,
  type FakeBridgeConfig,
} from "./fakeBridge";

// A document that cannot be opened: the start screen stays, a notice names the file and the
// reason in plain words, and nothing is written anywhere.

const record = (id: string) => ({ id, parent_id: "root", position: "a0", text: "Milk" });

const cases: { kind: string; path: string; config: FakeBridgeConfig; reason: string }[] = [
  {
    kind: "does not parse",
    path: "/docs/broken.vrl",
    config: { files: { "/docs/broken.vrl": '[{"id":"milk00000000000000000000",' } },
    reason: "its text is not a Vintrel document",
  },
  {
    kind: "is empty",
    path: "/docs/empty.vrl",
    config: { files: { "/docs/empty.vrl": "" } },
    reason: "the file is empty",
  },
  {
    kind: "fails the schema",
    path: "/docs/list.vrl",
    config: { files: { "/docs/list.vrl": JSON.stringify([record("Milk-with-a-capital")]) } },
    reason: "its items are not in the form of a Vintrel document",
  },
  {
    kind: "cannot be read",
    path: "/docs/locked.vrl",
    config: {
      rejections: {
        "plugin:fs|read_text_file": "failed to read /docs/locked.vrl: Permission denied",
      },
    },
    reason: "you are not allowed to read this file",
  },
  {
    kind: "is gone",
    path: "/docs/gone.vrl",
    config: {},
    reason: "the file does not exist",
  },
  {
    kind: "is a folder",
    path: "/docs/Plans.vrl",
    config: {
      rejections: { "plugin:fs|read_text_file": "failed to read /docs/Plans.vrl: Is a directory" },
    },
    reason: "this is a folder, not a document",
  },
  {
    kind: "is a device",
    path: "/docs/zero.vrl",
    config: {
      rejections: { "plugin:fs|read_text_file": "/docs/zero.vrl is not a regular file" },
    },
    reason: "it is not a regular file but a device, a pipe or a socket",
  },
  {
    kind: "is too large",
    path: "/docs/huge.vrl",
    config: {
      rejections: {
        "plugin:fs|read_text_file":
          "/docs/huge.vrl is larger than 1 GiB, the most a text file may hold",
      },
    },
    reason: "it is larger than 1 GiB, the most a document may hold",
  },
];

for (const { kind, path, config, reason } of cases) {
  test(`a document that ${kind} leaves the start screen and says why`, async ({ page }) => {
    const preferences = { recentFiles: { value: ["/docs/earlier.vrl"] } };
    await openApp(page, { ...config, preferences, startupFile: path });
    const notice = page.locator("li").filter({ hasText: "The document could not be opened" });
    await expect(notice).toBeVisible();
    await expect(notice).toContainText(`${path.split("/").pop()}: ${reason}.`);
    await expect(page.getByRole("heading", { name: "No File Open" })).toBeVisible();
    await expect(page.locator(".columns-container")).toHaveCount(0);

    const calls = (await bridgeCalls(page)).map((call) => call.name);
    expect(calls).toContain("plugin:fs|read_text_file");
    expect(calls.filter((name) => /atomic_write|write_text_file|store\|set/.test(name))).toEqual(
      [],
    );
    expect(await bridgeFiles(page)).toEqual(config.files ?? {});
  });
}

test("a document that opens afterwards takes the notice away", async ({ page }) => {
  await openApp(page, {
    startupFile: "/docs/empty.vrl",
    files: {
      "/docs/empty.vrl": "",
      "/docs/list.vrl": JSON.stringify([record("milk0000000000000000000a")]),
    },
    preferences: { recentFiles: { value: ["/docs/list.vrl"] } },
  });
  const notice = page.locator("li").filter({ hasText: "The document could not be opened" });
  await expect(notice).toBeVisible();
  await page.getByRole("button", { name: /^list\.vrl/ }).click();
  await expect(page.locator(".columns-container")).toBeVisible();
  await expect(notice).toHaveCount(0);
});
