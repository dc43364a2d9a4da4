import { StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";
import { invoke } from "../bridge";
import "./index.css";

function AppRoot() {
  useEffect(() => {
    void invoke("show_window");
  }, []);
  return <div className="flex h-screen w-screen flex-col overflow-hidden" />;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
