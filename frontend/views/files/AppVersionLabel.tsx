import { useEffect, useState } from "react";
import { platform } from "../../bridge";
import { app } from "../../bridge/plugins";

export interface AppVersionLabelProps {
  className?: string;
  showPrefix?: boolean;
  showName?: boolean;
}

interface AppInfo {
  version: string;
  name: string;
}

/** The application's name, version and platform, asked of the host each time it is shown. */
export function AppVersionLabel({
  className = "",
  showPrefix = true,
  showName = false,
}: AppVersionLabelProps) {
  const [info, setInfo] = useState<AppInfo | null>(null);

  useEffect(() => {
    let current = true;
    // Started inside the chain, so that a call that throws at once falls back like a rejection.
    Promise.resolve()
      .then(() => Promise.all([app.getVersion(), showName ? app.getName() : ""]))
      .then(([version, name]) => ({ version, name }))
      .catch((error: unknown) => {
        console.error("Erreur lors de la récupération des informations de l'application:", error);
        return { version: "Inconnue", name: "Application" };
      })
      .then((answer) => {
        if (current) setInfo(answer);
      });
    return () => {
      current = false;
    };
  }, [showName]);

  const classes = `text-app-text2 ${className}`.trim();
  if (info === null) return <span className={classes}>Chargement...</span>;
  const name = showName && info.name !== "" ? info.name + " " : "";
  const prefix = showPrefix ? "v" : "";
  return <span className={classes}>{`${name}${prefix}${info.version} ${platform()}`}</span>;
}
