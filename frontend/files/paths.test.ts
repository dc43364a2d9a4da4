import { describe, expect, it } from "vitest";
import { fileNameFromPath, shortenFolderPath } from "./paths";

describe("fileNameFromPath", () => {
  it.each([
    ["/Users/ann/list.vrl", "list.vrl"],
    ["/Users/ann/notes", "notes"],
    ["/Users/ann/folder/", "folder"],
    ["list.vrl", "list.vrl"],
    ["C:\\Users\\ann\\list.vrl", "list.vrl"],
    ["/Users/ann/odd\\name.vrl", "name.vrl"],
    ["/", ""],
    ["", ""],
  ])("%s gives %s", (path, name) => {
    expect(fileNameFromPath(path)).toBe(name);
  });
});

describe("shortenFolderPath to 30", () => {
  it.each([
    ["a file in the root folder", "/list.vrl", "/list.vrl"],
    ["a path without a separator", "list.vrl", "list.vrl"],
    ["a relative path", "docs/list.vrl", "docs"],
    [
      "a folder of 29 characters",
      "/Users/ann/Documents/Projects/list.vrl",
      "/Users/ann/Documents/Projects",
    ],
    [
      "a folder of 30 characters",
      "/Users/ann/Documents/Projectsx/list.vrl",
      "/Users/ann/Documents/Projectsx",
    ],
    [
      "a folder of 31 characters",
      "/Users/ann/Documents/Projectsxy/list.vrl",
      "/Users/.../Projectsxy",
    ],
    ["a long folder", "/Users/ann/Documents/Projects/Client/list.vrl", "/Users/.../Client"],
    [
      "a long folder of two components",
      "/Users/averyveryverylongusername/list.vrl",
      "/Users/.../averyveryverylongusername",
    ],
    ["a short Windows folder", "C:\\Users\\ann\\list.vrl", "C:\\Users\\ann"],
    [
      "a long Windows folder",
      "C:\\Users\\ann\\Documents\\Projects\\Client\\list.vrl",
      "C:\\Users\\...\\Client",
    ],
    [
      "a backslash in a file name",
      "/Users/ann/Documents/Projects/Client/a\\b.vrl",
      "/Users/ann/Documents/Projec...",
    ],
    [
      "one long folder",
      "/averyveryveryveryverylongfoldername/list.vrl",
      "/averyveryveryveryverylongf...",
    ],
    [
      "a drive and one long folder",
      "C:\\averyveryveryveryverylongfoldername\\list.vrl",
      "C:\\averyveryveryveryverylon...",
    ],
    [
      "a cut that would split a pair",
      "/" + "a".repeat(25) + "😀xyzxyz/list.vrl",
      "/" + "a".repeat(25) + "...",
    ],
  ])("%s", (_name, path, folder) => {
    expect(shortenFolderPath(path, 30)).toBe(folder);
  });
});
