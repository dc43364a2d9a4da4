import { Store } from "../bridge/store";
import { isConsent } from "./storedConsent";

const PREFERENCES_FILE = "configuration.json";
const CONSENT_KEY = "userAcceptedErrorReporting";

/**
 * Reads the user's consent afresh from the preferences file; never fails. The load does not save
 * by itself, and the native side hands back the store already open for the preferences with
 * their own saving unchanged.
 */
export async function hasUserAcceptedErrorReporting(): Promise<boolean> {
  try {
    const store = await Store.load(PREFERENCES_FILE, { autoSave: false });
    return isConsent(await store.get<unknown>(CONSENT_KEY));
  } catch (error) {
    console.warn("SENTRY Frontend - Error during store access:", error);
    return false;
  }
}

/** The client's before-send step: the event goes out unchanged with consent, else it is dropped. */
export async function consentGate<E>(event: E): Promise<E | null> {
  console.log(
    "🔍 SENTRY Frontend - Vérification des préférences utilisateur pour envoi d'événement",
  );
  if (await hasUserAcceptedErrorReporting()) {
    console.log("✅ SENTRY Frontend - Utilisateur a consenti : envoi de l'événement");
    return event;
  }
  console.log("🔒 SENTRY Frontend - Utilisateur n'a pas consenti : événement ignoré");
  return null;
}

/**
 * The fetch under the client's transport: each request leaves only while consent holds, read
 * afresh, whatever it carries (events, session records, counts of dropped events, or anything a
 * later client version sends by itself). A refused request is answered as if received, so the
 * client neither retries it nor counts it as lost.
 */
export function consentFetch(send: typeof fetch = (...args) => fetch(...args)): typeof fetch {
  return async (input, init) => {
    if (await hasUserAcceptedErrorReporting()) return send(input, init);
    return new Response(null, { status: 200 });
  };
}
