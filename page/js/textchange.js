// What changed between two texts, as one run of UTF-16 code units replaced: a save carries that
// to the file it was made from, not the whole text again.

// Compared a block at a time, which the engine does natively, then a unit at a time.
const BLOCK = 4096;

const isHigh = (unit) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit) => unit >= 0xdc00 && unit <= 0xdfff;

// The length of the start that `a` and `b` share, at most `most`.
function sharedStart(a, b, most) {
    let n = 0;
    while (n + BLOCK <= most && a.slice(n, n + BLOCK) === b.slice(n, n + BLOCK)) n += BLOCK;
    while (n < most && a.charCodeAt(n) === b.charCodeAt(n)) n++;
    return n;
}

// The length of the end that `a` and `b` share, at most `most`.
function sharedEnd(a, b, most) {
    let n = 0;
    while (
        n + BLOCK <= most &&
        a.slice(a.length - n - BLOCK, a.length - n) === b.slice(b.length - n - BLOCK, b.length - n)
    )
        n += BLOCK;
    while (n < most && a.charCodeAt(a.length - n - 1) === b.charCodeAt(b.length - n - 1)) n++;
    return n;
}

// `text` as `base` with its units from `at`, `cut` of them, replaced by `insert`; never between
// the two units of one character, which the file's bytes hold as one. Null when the change would
// carry half the text or more, as a sealed budget's does: then the whole text goes.
export function changeOf(base, text) {
    const most = Math.min(base.length, text.length);
    let at = sharedStart(base, text, most);
    if (at > 0 && isHigh(base.charCodeAt(at - 1))) at--;
    let end = sharedEnd(base, text, most - at);
    if (end > 0 && isLow(base.charCodeAt(base.length - end))) end--;
    const insert = text.slice(at, text.length - end);
    return insert.length * 2 < text.length ? { at, cut: base.length - end - at, insert } : null;
}
