import { t as require_react } from "./react-Bzcp1ajZ.js";
export default require_react();
