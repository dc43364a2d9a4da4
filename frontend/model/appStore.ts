// The page's one root store, made by the front end's start-up once the settings it relies on hold.
export { rootStore } from "../app/startup";
