// The budget document: its records, tables and constructors, every figure computed from it,
// its file form and the repair of a loaded file, and the example budget. Pure: no screen,
// no file, no host call.

// The numeric reading of any parsed JSON value; NaN for what is not a number. This is what
// Number() does for JSON values, written out because Number() on an object (or a list holding
// one) calls the object's own "toString" or "valueOf" key, which a file can set to anything.
export function readNumber(v) {
    if (v === undefined) return NaN;
    return Array.isArray(v) ? Number(listText(v)) : typeof v === "object" && v !== null ? NaN : Number(v);
}

function listText(list) {
    return list
        .map((e) => (e == null ? "" : Array.isArray(e) ? listText(e) : typeof e === "object" ? "[object]" : String(e)))
        .join(",");
}
