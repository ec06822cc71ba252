// What the screen shows of the budget: which screen, the open payment editor, the what-if's guest
// count, the payment form and the welcome form. Owns view, openPay, scenario, payForm, draft,
// draftKeys and draftPw of the state record.

import { S } from "./state.js";

// Another screen: the payment form's long list of items is drawn again when it is next used.
export function showScreen(view) {
    S.view = view;
    S.payForm = { ...S.payForm, listed: false };
}

export const listPayItems = () => void (S.payForm = { ...S.payForm, listed: true });

// A budget newly set: its overview, with no editor open and no what-if.
export function freshScreen() {
    Object.assign(S, { view: "overview", openPay: null, scenario: null });
}

// No budget: the welcome form, drawn with its defaults. (The controller never fills the form's
// draft; it keeps what is typed in it on its own.)
export function welcomeScreen() {
    Object.assign(S, { view: "welcome", draft: null, draftKeys: null, draftPw: "no" });
}

export const setScenario = (count) => void (S.scenario = count);

// One item's payment editor at a time: this one's, or none when it was open already.
export const togglePayEditor = (itemId) => void (S.openPay = S.openPay === itemId ? null : itemId);
export const openPayEditor = (itemId) => void (S.openPay = itemId);

// After a payment is added from the form, the form keeps only the item it was for.
export const keepPayItem = (item) => void (S.payForm = { item });

export const setDraftPw = (choice) => void (S.draftPw = choice);
