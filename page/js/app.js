// The controller's front: the action of every button, the keys, and the wiring of the page's
// events to the modules under controller/ (the state record, the redraw, the undo history, the
// saving, the screen, the field edits, opening and saving files, backups and passwords, sharing,
// the number format). Owns menu, help and markupLabels of the state record.

import { host, isDesktop } from "./host.js";
import {
    esc,
    parseNum,
    parseDateInput,
    toast,
    setAnnouncer,
    modal,
    alertBox,
    confirmBox,
    tabbables,
    nextStop,
} from "./ui.js";
import {
    newGroup,
    newItem,
    newPayment,
    exampleDoc,
    itemCalc,
    suggestSplit,
    groupTitle,
    textRule,
    OPTIONAL,
    CAPS,
} from "./model.js";
import * as V from "./views.js";
import { S, $, findG, findI } from "./controller/state.js";
import {
    render,
    focusNext,
    scrollNext,
    commitFocused,
    resetControls,
    drawLayer,
    showDueBanner,
    hideBanner,
    followScroll,
    renderNow,
} from "./controller/redraw.js";
import { put, insert, remove, undo, redo } from "./controller/history.js";
import { changed, autosave } from "./controller/saving.js";
import {
    showScreen,
    setScenario,
    togglePayEditor,
    openPayEditor,
    keepPayItem,
    listPayItems,
    setDraftPw,
} from "./controller/screen.js";
import { onField, notADate } from "./controller/fields.js";
import {
    setDoc,
    leaveCurrent,
    cmdOpen,
    cmdNew,
    cmdSave,
    saveAs,
    cmdCreate,
    cmdMergeCopy,
    beforeClose,
    reloadIfChanged,
    start,
} from "./controller/files.js";
import { loadBackups, cmdRestore, cmdDeleteWaiting, cmdSetPassword, cmdRemovePassword } from "./controller/backups.js";
import { cmdExcel, cmdPrint } from "./controller/share.js";
import { pinNumberFormat } from "./controller/formats.js";

function closeMenu() {
    S.menu = false;
}

// The category and item that a control names by its data-g and data-i.
function itemOf(el) {
    const g = findG(el.dataset.g);
    return { g, it: findI(g, el.dataset.i) };
}

function fieldOf(f, itemId) {
    return [...$("view").querySelectorAll(`[data-f="${f}"]`)].find((el) => el.dataset.i === itemId);
}

// The record after `record` in its list, or the one before it when it is the last.
function neighbour(list, record) {
    const at = list.indexOf(record);
    return list[at + 1] ?? list[at - 1] ?? null;
}

const scenarioField = () => $("view").querySelector('input[data-f=scenario]:not([type="range"])');

// Folding all is not a change of its own: the fold state goes with the next save.
function foldAll(open) {
    for (const g of S.doc.groups) g.open = open;
    render();
}

// A category's name from a small dialog, trimmed; null when cancelled or left empty.
async function askName(title, verb, more) {
    const answer = await modal({
        title,
        body: V.field("Name", `<input class="input" type="text" name="n" maxlength="${CAPS.category}"${more}>`),
        buttons: [
            { label: "Cancel", value: null },
            { label: verb, value: "form", kind: "primary" },
        ],
    });
    return answer?.n?.trim() || null;
}

async function payFormAdd() {
    const read = (key) => $("view").querySelector(`[data-pf="${key}"]`)?.value ?? "";
    // The entry is the category's id and the item's id joined by "|"; ids may hold a "|" too.
    const item = read("item");
    const found = S.doc.groups
        .flatMap((g) => g.items.map((it) => ({ g, it })))
        .find(({ g, it }) => g.id + "|" + it.id === item);
    if (!found) return alertBox("Choose an item.", "Every payment belongs to an item. Add items in Expenses first.");
    const amount = parseNum(read("amount"));
    if (!amount) return alertBox("Add an amount.", "Type how much this payment is.");
    const due = parseDateInput(read("due"));
    if (due === null) return alertBox("Check the due date.", notADate(read("due")));
    const p = newPayment(amount, due);
    p.note = textRule(read("note"), CAPS.note);
    insert(found.it.payments, p);
    keepPayItem(item);
    resetControls("#view [data-pf]");
    changed("added a payment");
    toast("Payment added.");
}

async function suggestLimits() {
    const d = S.doc;
    if (!(d.budget > 0)) return alertBox("Set your budget first.", "Type your total budget, then try again.");
    const limits = suggestSplit(d);
    const yes = await modal({
        title: "Suggested limits.",
        body: V.suggestTable(d, limits),
        wide: true,
        buttons: [
            { label: "Cancel", value: false },
            { label: "Use these limits", value: true, kind: "primary" },
        ],
    });
    if (yes !== true || S.doc !== d) return;
    d.groups.forEach((g, k) => put(g, "limit", limits[k] || null));
    changed("set the suggested limits");
    toast("Limits set.");
}

// A File menu command: the menu closes and is drawn closed before the command asks anything.
const fromMenu = (cmd) => () => {
    closeMenu();
    render();
    return cmd();
};

export const actions = {
    go(el) {
        showScreen(el.dataset.v);
        closeMenu();
        if (S.view === "settings") loadBackups();
        $("view").scrollTop = 0;
        render();
    },
    menu(el, e) {
        S.menu = !S.menu;
        // Opened from the keyboard (Enter or Space), the menu takes the focus on its first entry.
        if (S.menu && e?.detail === 0) focusOnMenu((list) => list[0]);
        render();
    },
    new: fromMenu(cmdNew),
    open: fromMenu(cmdOpen),
    save: fromMenu(cmdSave),
    saveas: fromMenu(saveAs),
    xlsx: fromMenu(cmdExcel),
    print: fromMenu(cmdPrint),
    help() {
        S.help = !S.help;
        closeMenu();
        drawLayer();
        render();
    },
    about() {
        closeMenu();
        render();
        return modal({ html: V.aboutHtml() });
    },
    async example() {
        if (!(await leaveCurrent())) return;
        setDoc(exampleDoc(), null, null);
        showDueBanner();
        toast("This is an example. Change anything, or start your own from File, New budget.");
    },
    create: () => cmdCreate(),
    hideBanner: () => hideBanner(),
    setPw: () => cmdSetPassword(),
    removePw: () => cmdRemovePassword(),
    restore: (el) => cmdRestore(el.dataset.v, !!el.dataset.w),
    dropWaiting: (el) => cmdDeleteWaiting(el.dataset.v),
    openBackups: () => host.openFolder(),
    toggleCat(el, e) {
        if (e?.target?.closest?.("[data-stop]")) return;
        const g = findG(el.dataset.g);
        if (!g) return;
        put(g, "open", !g.open);
        // Through the change counter, so that a fold made while a write runs is saved too.
        changed(`${g.open ? "opened" : "folded"} “${groupTitle(S.doc, g)}”`);
    },
    opencat(el) {
        const id = el.dataset.g;
        for (const g of S.doc.groups) g.open = g.id === id;
        showScreen("expenses");
        // At the top of sight already in the frame that first shows the screen, with the focus on
        // its chevron: the bar that opened it is gone with the overview.
        scrollNext(() => document.getElementById("cat-" + id));
        focusNext(() => document.querySelector(`#view button.chev[data-g="${CSS.escape(id)}"]`));
        render();
    },
    expandAll: () => foldAll(true),
    collapseAll: () => foldAll(false),
    addItem(el) {
        const g = findG(el.dataset.g);
        if (!g) return;
        const it = newItem();
        insert(g.items, it);
        // In the redraw that draws it, so that the frame showing the new row shows it focused.
        focusNext(() => fieldOf("it.name", it.id));
        changed("added an item");
    },
    async delItem(el) {
        const { g, it } = itemOf(el);
        if (!it) return;
        if (it.est || it.act || it.payments.length) {
            const text = `“${it.name || "Untitled item"}” and its ${it.payments.length} payment(s) will be removed.`;
            if ((await confirmBox("Delete this item?", text, "Delete", "danger")) !== true) return;
        }
        const next = neighbour(g.items, it);
        if (!remove(g.items, it)) return;
        focusNext(() =>
            next
                ? fieldOf("it.name", next.id)
                : $("view").querySelector(`[data-act=addItem][data-g="${CSS.escape(g.id)}"]`),
        );
        changed(`deleted item “${it.name || "Untitled item"}”`);
    },
    togglePay(el) {
        togglePayEditor(el.dataset.i);
        render();
    },
    addPay(el) {
        const { it } = itemOf(el);
        if (!it) return;
        const p = newPayment();
        insert(it.payments, p);
        openPayEditor(it.id);
        changed("added a payment");
        focusNext(() => $("view").querySelector(`[data-f="p.amount"][data-p="${CSS.escape(p.id)}"]`));
    },
    addPayRest(el) {
        const { it } = itemOf(el);
        if (!it) return;
        const c = itemCalc(it, S.doc.guests);
        insert(it.payments, newPayment(Math.max(0, c.cost - c.scheduled)));
        changed("added a payment");
    },
    delPay(el) {
        const { it } = itemOf(el);
        const p = it?.payments.find((x) => x.id === el.dataset.p);
        if (!p) return;
        // On the payments screen the focus goes to the row that takes this one's place.
        const row = el.closest("tr");
        const nextRow = (row?.nextElementSibling ?? row?.previousElementSibling)?.id;
        const next = neighbour(it.payments, p);
        if (!remove(it.payments, p)) return;
        focusNext(() =>
            S.view === "payments"
                ? (nextRow && document.getElementById(nextRow)?.querySelector("[data-act=delPay]")) ||
                  $("view").querySelector("[data-pf=amount]")
                : next
                  ? $("view").querySelector(`[data-f="p.amount"][data-p="${CSS.escape(next.id)}"]`)
                  : $("view").querySelector(`[data-act=addPay][data-i="${CSS.escape(it.id)}"]`),
        );
        changed("deleted a payment");
    },
    payFormAdd: () => payFormAdd(),
    mergeCopy: () => cmdMergeCopy(),
    async addCat() {
        const name = await askName("Add a category.", "Add", ' placeholder="e.g. Welcome party"');
        if (!name || !S.doc) return;
        const g = newGroup({ name });
        g.open = true;
        g.items.push(newItem());
        insert(S.doc.groups, g);
        changed(`added category “${name}”`);
    },
    async renameCat(el) {
        const g = findG(el.dataset.g);
        if (!g) return;
        const name = await askName("Rename the category.", "Rename", ` value="${esc(groupTitle(S.doc, g))}"`);
        if (!name) return;
        put(g, "name", textRule(name, CAPS.category));
        changed(`renamed category “${name}”`);
    },
    async delCat(el) {
        const g = findG(el.dataset.g);
        if (!g) return;
        const text = `“${groupTitle(S.doc, g)}” and its ${g.items.length} item(s) and their payments will be removed.`;
        if ((await confirmBox("Delete this category?", text, "Delete", "danger")) !== true) return;
        const next = neighbour(S.doc.groups, g);
        if (!remove(S.doc.groups, g)) return;
        focusNext(() =>
            $("view").querySelector(
                next ? `button[data-act=toggleCat][data-g="${CSS.escape(next.id)}"]` : "[data-act=addCat]",
            ),
        );
        changed(`deleted category “${groupTitle(S.doc, g)}”`);
    },
    suggest: () => suggestLimits(),
    // Both end the what-if at the real guest count, also where the file holds a count of its own
    // for it, which would otherwise come back at once; their buttons go, and its field takes the focus.
    applyScenario() {
        put(S.doc, "guests", V.scenarioCount(S));
        put(S.doc, "scenarioGuests", null);
        setScenario(null);
        focusNext(scenarioField);
        changed("changed the guest count");
        toast("Guest count updated.");
    },
    resetScenario() {
        setScenario(null);
        focusNext(scenarioField);
        if (S.doc.scenarioGuests === null) return render();
        put(S.doc, "scenarioGuests", null);
        changed("reset the guest scenario");
    },
    addOptional(el) {
        const t = OPTIONAL.find((o) => o.key === el.dataset.v);
        if (!t) return;
        // The entry goes from its list: the focus stays in the list, on its neighbour.
        const near = (el.nextElementSibling ?? el.previousElementSibling)?.dataset.v;
        focusNext(() => $("view").querySelector(near ? `[data-act=addOptional][data-v="${near}"]` : "#extras"));
        insert(S.doc.groups, newGroup(t));
        changed(`added category “${t.name}”`);
        toast(t.name + " added to Expenses.");
    },
};

const dialogOpen = () => !!document.querySelector("#layer .scrim");

const typingIn = (el) => (el.tagName === "INPUT" || el.tagName === "TEXTAREA") && el.value !== el.defaultValue;

function onKey(e) {
    const t = e.target;
    // Enter commits the field and leaves the focus in it, so that Tab goes on to the next one.
    if (e.key === "Enter" && t.tagName === "INPUT" && t.classList.contains("input") && t.closest("#view")) {
        commitFocused();
        return;
    }
    if (menuKey(e)) return;
    if (e.key === "Tab" && S.help && t.closest?.("#helpDrawer") && !dialogOpen()) {
        // The drawer keeps the focus within it while it is open; F1 or Escape gives it back.
        e.preventDefault();
        nextStop(tabbables($("helpDrawer")), t, e.shiftKey)?.focus();
        return;
    }
    if (e.key === "F1") {
        e.preventDefault();
        actions.help();
        return;
    }
    if (e.key === "Escape") {
        if (S.help) actions.help();
        else if (S.menu) {
            // An entry that had the focus goes with the list; its File button takes it.
            if (t.closest?.(".dropdown")) document.querySelector("#menubar [data-act=menu]")?.focus();
            closeMenu();
            render();
        }
        return;
    }
    if (!e.ctrlKey || dialogOpen()) return;
    const k = shortcutOf(e.key.length === 1 ? e.key.toLowerCase() : "", e.shiftKey);
    if (!k || (k.undo && (!S.doc || typingIn(t)))) return;
    // The platform's own use is suppressed even where there is nothing to do: Ctrl+P would print
    // the screen, where the page prints its own two pages.
    e.preventDefault();
    commitFocused();
    if (!k.doc || S.doc) SHORTCUT_COMMANDS[k.run]();
}

// Ctrl with a letter, whose case does not count: Shift picks a shortcut of its own where there
// is one, and is no part of the letter otherwise.
function shortcutOf(letter, shift) {
    const same = V.SHORTCUTS.filter((k) => letter && k.letter === letter);
    return same.find((k) => !!k.shift === shift) ?? same.find((k) => !k.shift);
}

const SHORTCUT_COMMANDS = {
    save: cmdSave,
    saveas: saveAs,
    open: cmdOpen,
    new: cmdNew,
    print: cmdPrint,
    undo,
    redo,
    // The window's own close: every change written first, as by its close button.
    close: () => host.close(),
};

// The File menu as a menu button: Down, Up, Home and End move among its entries (Down or Up on
// File opens it), a letter moves to the next entry that begins with it; Escape is handled above.
function menuKey(e) {
    const t = e.target;
    const onFile = t.matches?.("#menubar [data-act=menu]");
    const entry = t.closest?.("#menubar .dropdown");
    if ((!onFile && !entry) || e.ctrlKey || e.altKey || e.metaKey) return false;
    const entries = () => [...document.querySelectorAll("#menubar .dropdown [role=menuitem]")];
    if (onFile && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
        e.preventDefault();
        S.menu = true;
        const last = e.key === "ArrowUp";
        focusOnMenu((list) => list[last ? list.length - 1 : 0]);
        render();
        return true;
    }
    if (!entry) return false;
    const list = entries();
    const at = list.indexOf(t);
    const moves = {
        ArrowDown: () => list[(at + 1) % list.length],
        ArrowUp: () => list[(at - 1 + list.length) % list.length],
        Home: () => list[0],
        End: () => list[list.length - 1],
    };
    let to = moves[e.key]?.();
    if (!to && e.key.length === 1 && e.key !== " ") {
        const letter = e.key.toLowerCase();
        const after = [...list.slice(at + 1), ...list.slice(0, at + 1)];
        to = after.find((m) => m.textContent.trim().toLowerCase().startsWith(letter));
    }
    if (!to) return false;
    e.preventDefault();
    to.focus();
    return true;
}

// The menu's entries exist only after the redraw that opens it.
function focusOnMenu(pick) {
    focusNext(() => pick([...document.querySelectorAll("#menubar .dropdown [role=menuitem]")]));
}

function onClick(e) {
    const el = e.target.closest("[data-act]");
    if (S.menu && !e.target.closest(".menu")) {
        closeMenu();
        render();
    }
    if (!el) return;
    if (el.closest("#layer .scrim") && !el.closest("#helpDrawer")) return;
    const name = el.getAttribute("data-act");
    if (!Object.hasOwn(actions, name)) return;
    if (el.tagName === "A") e.preventDefault();
    commitFocused();
    actions[name](el, e);
}

function onChange(e) {
    const t = e.target;
    if (t.closest("#layer")) return;
    if (t.name === "pw" && t.closest("#welcomeForm")) {
        setDraftPw(t.value);
        const fields = $("pwFields");
        if (fields) fields.hidden = t.value !== "yes";
        return;
    }
    if (t.dataset.pref === "numberFormat") return pinNumberFormat(t.value);
    if (t.hasAttribute("data-f")) onField(t);
}

function onInput(e) {
    const t = e.target;
    if (t.type === "range" && t.getAttribute("data-f") === "scenario") onField(t);
}

function onHover(e) {
    const el = e.target.closest?.("[data-hover]");
    const line = $("hoverline");
    if (el && line) line.textContent = el.getAttribute("data-hover");
}

function onContextMenu(e) {
    if (isDesktop && !["INPUT", "TEXTAREA"].includes(e.target.tagName)) e.preventDefault();
}

document.addEventListener("click", onClick);
document.addEventListener("change", onChange);
document.addEventListener("input", onInput);
document.addEventListener("keydown", onKey);
document.addEventListener("mouseover", onHover);
// Keyboard users see a category's numbers too, when its row takes the focus.
document.addEventListener("focusin", onHover);
// The payment form's list of items is filled as it takes the focus, before it opens.
document.addEventListener("focusin", (e) => {
    if (!e.target.matches?.("[data-pf=item]") || S.payForm.listed) return;
    listPayItems();
    renderNow();
});
document.addEventListener("contextmenu", onContextMenu);
// A long list's window follows what is in sight.
$("view").addEventListener("scroll", followScroll, { passive: true });
window.addEventListener("resize", followScroll);
window.addEventListener("focus", () => reloadIfChanged());
window.addEventListener("pagehide", () => {
    commitFocused();
    if (S.dirty) autosave();
});
host.onClose(beforeClose);
// A toast is spoken through the window: the page's live region sends the screen reader nothing.
setAnnouncer(host.announce);

start();
