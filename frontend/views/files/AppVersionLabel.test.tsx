// @vitest-environment jsdom
import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { quietConsole } from "../../testing/testSupport";
import { AppVersionLabel, type AppVersionLabelProps } from "./AppVersionLabel";
import { installTestHost, type TestHost } from "../../testing/testHost";

let host: TestHost;
beforeEach(() => {
  host = installTestHost();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("AppVersionLabel", () => {
  it.each<[AppVersionLabelProps, string]>([
    [{}, "v0.1.39 linux"],
    [{ showName: true }, "Vintrel v0.1.39 linux"],
    [{ showPrefix: false }, "0.1.39 linux"],
    [{ showPrefix: false, showName: true }, "Vintrel 0.1.39 linux"],
  ])("with %o reads %s", async (props, text) => {
    render(<AppVersionLabel {...props} />);
    expect(screen.getByText("Chargement...")).toBeTruthy();
    expect(await screen.findByText(text)).toBeTruthy();
    expect(host.names().includes("plugin:app|name")).toBe(props.showName === true);
  });

  it("falls back to its own texts when a request fails", async () => {
    host.rejections.set("plugin:app|name", "not allowed");
    render(<AppVersionLabel showName />);
    expect(await screen.findByText("Application vInconnue linux")).toBeTruthy();
    expect(quietConsole().error).toHaveBeenCalledWith(
      "Erreur lors de la récupération des informations de l'application:",
      "not allowed",
    );
  });
});
