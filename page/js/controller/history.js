// The undo history: every change to the document goes through `put`, `insert` or `remove`,
// which note what they did; `closeStep` closes a change's notes into one step, which `undo` and
// `redo` take back and forward again. Owns no field of the state record.

import { toast } from "../ui.js";

// The newest steps are kept, at most STEPS_KEPT of them and about BYTES_KEPT of what they hold,
// the newest always.
const STEPS_KEPT = 200;

const BYTES_KEPT = 64 * 1024 * 1024;

const history = { done: [], undone: [], bytes: 0 };

let notes = [];

// Roughly what a value held by the history costs, in bytes.
const sizeOf = (v) =>
    typeof v === "string" ? 2 * v.length : v && typeof v === "object" ? 2 * JSON.stringify(v).length : 8;

export function put(record, key, value) {
    if (Object.is(record[key], value)) return;
    notes.push({ record, key, before: record[key], after: value, bytes: sizeOf(record[key]) + sizeOf(value) });
    record[key] = value;
}

export function insert(list, record, index = list.length) {
    list.splice(index, 0, record);
    notes.push({ list, index, record, inserted: true, bytes: sizeOf(record) });
}

// False when the record is no longer in the list (gone while a question was open).
export function remove(list, record) {
    const index = list.indexOf(record);
    if (index < 0) return false;
    list.splice(index, 1);
    notes.push({ list, index, record, inserted: false, bytes: sizeOf(record) });
    return true;
}

export function closeStep(label) {
    if (!notes.length) return;
    const bytes = notes.reduce((n, note) => n + note.bytes, 0);
    history.done.push({ notes, label, bytes });
    history.bytes += bytes - history.undone.reduce((n, step) => n + step.bytes, 0);
    history.undone = [];
    notes = [];
    while (history.done.length > 1 && (history.done.length > STEPS_KEPT || history.bytes > BYTES_KEPT))
        history.bytes -= history.done.shift().bytes;
}

export function resetHistory() {
    Object.assign(history, { done: [], undone: [], bytes: 0 });
    notes = [];
}

// What a step taken back or forward again is, beyond the document: a change like any other,
// saved and drawn, as the saving module says when it registers.
let replayed = () => {};
export const onReplay = (fn) => (replayed = fn);

// Takes a step back (or forward again) and says so.
function replay(from, to, word) {
    const step = from.pop();
    if (!step) return;
    const back = from === history.done;
    for (const note of back ? [...step.notes].reverse() : step.notes) {
        if (note.list) {
            if (note.inserted === back) note.list.splice(note.index, 1);
            else note.list.splice(note.index, 0, note.record);
        } else note.record[note.key] = back ? note.before : note.after;
    }
    to.push(step);
    replayed();
    toast(`${word}: ${step.label}.`);
}

// The steps and the bytes the history holds, for the tests and the benchmark.
export const historySize = () => ({ steps: history.done.length + history.undone.length, bytes: history.bytes });

export const undo = () => replay(history.done, history.undone, "Undone");

export const redo = () => replay(history.undone, history.done, "Redone");
