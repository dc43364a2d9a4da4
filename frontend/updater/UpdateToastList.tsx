import * as Toast from "@radix-ui/react-toast";
import { useEffect, useRef } from "react";
import { useToastManager, useToasts, type Toast as ToastRecord } from "../shared/toasts";
import type { UpdatePhase } from "./types";

const PHASE_TEXT: Record<UpdatePhase, string> = {
  downloading: "Downloading update...",
  installing: "Installing update...",
  completed: "Update completed!",
};

const PHASE_BUTTON_LABEL: Record<UpdatePhase, string> = {
  downloading: "Downloading update",
  installing: "Installing update",
  completed: "Restarting...",
};

function CloseIcon() {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      className="h-4 w-4"
      aria-hidden="true"
    >
      <path d="M18 6 6 18" />
      <path d="m6 6 12 12" />
    </svg>
  );
}

function InstallProgress({ phase }: { phase: UpdatePhase }) {
  const completed = phase === "completed";
  return (
    <div className="mt-3">
      <div className="flex items-center justify-between text-xs">
        <span>{PHASE_TEXT[phase]}</span>
        {completed && <span className="text-green-500">✓</span>}
      </div>
      <div className="mt-2 flex justify-center">
        {completed ? (
          <p className="text-center text-xs text-green-500">Restarting application...</p>
        ) : (
          <div
            role="progressbar"
            aria-label="Update in progress"
            className="h-6 w-6 animate-spin rounded-full border-2 border-app-accent border-t-transparent"
          />
        )}
      </div>
    </div>
  );
}

function ToastCard({
  toast,
  installing,
  phase,
  onClose,
}: {
  toast: ToastRecord;
  /** Whether this toast shows a running install. */
  installing: boolean;
  phase: UpdatePhase;
  onClose: () => void;
}) {
  const cardRef = useRef<HTMLLIElement>(null);
  return (
    <Toast.Root
      ref={cardRef}
      open
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
      // Escape closes a toast only from inside the toasts; elsewhere the key belongs to the
      // outline. Every card sees the one event, so the test is against the whole list (the
      // card's parent), or one card's veto would keep the focused one from closing.
      onEscapeKeyDown={(event) => {
        const target = event.target;
        const list = cardRef.current?.parentElement;
        if (!(target instanceof Node && list?.contains(target))) event.preventDefault();
      }}
      className="w-full rounded-lg border border-app-border bg-app-background1 p-4 text-app-text1 shadow-lg"
    >
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0 flex-1">
          <Toast.Title className="text-sm font-medium">{toast.title}</Toast.Title>
          {toast.description !== undefined && (
            <Toast.Description className="mt-1 text-xs">{toast.description}</Toast.Description>
          )}
        </div>
        <Toast.Close
          aria-label="Close"
          className="shrink-0 rounded p-0.5 text-app-icon hover:text-app-text1"
        >
          <CloseIcon />
        </Toast.Close>
      </div>
      {installing && <InstallProgress phase={phase} />}
      {toast.actionLabel !== undefined && (
        <div className="mt-3 flex justify-end">
          <button
            type="button"
            disabled={installing}
            onClick={() => toast.onAction?.()}
            className={
              installing
                ? "cursor-not-allowed rounded bg-gray-300 px-3 py-1 text-xs text-gray-500"
                : "cursor-pointer rounded bg-app-accent px-3 py-1 text-xs text-white hover:opacity-80"
            }
          >
            {installing ? PHASE_BUTTON_LABEL[phase] : toast.actionLabel}
          </button>
        </div>
      )}
    </Toast.Root>
  );
}

/**
 * Draws the toasts of the enclosing provider. The install's progress shows on the update toast
 * (`updateToastId`), or on every toast when no id is given.
 */
export function UpdateToastList({
  isInstalling,
  updatePhase,
  updateToastId,
}: {
  isInstalling: boolean;
  updatePhase: UpdatePhase;
  updateToastId?: string;
}) {
  const toasts = useToasts();
  const manager = useToastManager();

  useEffect(() => {
    console.log(
      `Toast list updated: ${toasts.length} toasts, installing: ${isInstalling}, phase: ${updatePhase}`,
    );
  }, [toasts.length, isInstalling, updatePhase]);

  return (
    // The provider's store times toasts out; Radix only draws them.
    <Toast.Provider label="Notifications" duration={Infinity} swipeDirection="right">
      {toasts.map((toast) => (
        <ToastCard
          key={toast.id}
          toast={toast}
          installing={isInstalling && (updateToastId === undefined || toast.id === updateToastId)}
          phase={updatePhase}
          onClose={() => manager.close(toast.id)}
        />
      ))}
      <Toast.Viewport className="m-0 flex list-none flex-col gap-2 p-0 outline-none" />
    </Toast.Provider>
  );
}
