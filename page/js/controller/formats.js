// Numbers and dates the way this computer writes them: the number format of its languages, or
// the one pinned in Settings, and the order dates are typed in. Owns numberFormat and
// autoNumberFormat of the state record.

import { host } from "../host.js";
import { setNumberFormat, setDateOrder, dateOrderFor, NUMBER_FORMATS } from "../ui.js";
import * as V from "../views.js";
import { S } from "./state.js";
import { render } from "./redraw.js";

// Kept in the app data store, not in the budget: two partners may each read numbers their way.
const SETTINGS = "settings.json";

function applyFormats() {
    setNumberFormat(S.numberFormat || S.autoNumberFormat);
    // Rows drawn before were written in the format before.
    V.forgetRows();
}

async function readSettings() {
    try {
        const f = JSON.parse((await host.appRead(SETTINGS)) ?? "{}")?.numberFormat;
        return typeof f === "string" && Object.hasOwn(NUMBER_FORMATS, f) ? f : "";
    } catch {
        return "";
    }
}

export async function pinNumberFormat(key) {
    S.numberFormat = Object.hasOwn(NUMBER_FORMATS, key) ? key : "";
    applyFormats();
    render();
    // Like the state file's, a failure only costs the next start its convenience.
    await host.appWrite(SETTINGS, JSON.stringify({ numberFormat: S.numberFormat })).catch(() => {});
}

// The number format pinned on this computer, read at start.
export async function loadFormats() {
    S.numberFormat = await readSettings();
    applyFormats();
}

setDateOrder(dateOrderFor(globalThis.navigator?.languages));
applyFormats();
