import { test, mock } from "node:test";
import assert from "node:assert/strict";
import { pbkdf2, createCipheriv, createDecipheriv, randomBytes } from "node:crypto";
import { promisify } from "node:util";
import { makeSession, seal, isLocked, open } from "../../page/js/crypto.js";
import { normalize } from "../../page/js/model.js";

const WRONG = "That password does not open this file.";
const LOW = 100000; // the lowest count a file is opened with; used where the count is beside the point

// An independent implementation on node:crypto, to check the envelope against.
const derived = new Map();
function nodeKey(password, salt, iter) {
    const id = `${password}\u0000${salt.toString("hex")}\u0000${iter}`;
    if (!derived.has(id)) derived.set(id, promisify(pbkdf2)(password.normalize("NFC"), salt, iter, 32, "sha256"));
    return derived.get(id);
}

async function nodeSeal(plain, password, { salt = randomBytes(16), iter = LOW } = {}) {
    const iv = randomBytes(12);
    const cipher = createCipheriv("aes-256-gcm", await nodeKey(password, salt, iter), iv);
    const data = Buffer.concat([cipher.update(plain), cipher.final(), cipher.getAuthTag()]);
    const b64 = (b) => b.toString("base64");
    return { format: "qlr-locked", v: 1, kdf: "PBKDF2-SHA256", iter, salt: b64(salt), iv: b64(iv), data: b64(data) };
}

async function nodeOpen(envelopeText, password) {
    const env = JSON.parse(envelopeText);
    const [salt, iv, data] = [env.salt, env.iv, env.data].map((s) => Buffer.from(s, "base64"));
    const decipher = createDecipheriv("aes-256-gcm", await nodeKey(password, salt, env.iter), iv);
    decipher.setAuthTag(data.subarray(-16));
    return Buffer.concat([decipher.update(data.subarray(0, -16)), decipher.final()]).toString("utf8");
}

const bytes = (b64) => Buffer.from(b64, "base64");
const rejectsWith = (promise, message) => assert.rejects(promise, (e) => e instanceof Error && e.message === message);

test("a text sealed with a new password opens to the same text, and its session keeps salt and count", async () => {
    const text = '{"format":"qlr","couple":{"p1":"Zoë","p2":"Ana 💍"},"notes":"<&>"}';
    const session = await makeSession("correct horse");
    assert.equal(session.iter, 600000);
    assert.equal(session.salt.length, 16);
    assert.equal(session.key.extractable, false);
    assert.equal(session.key.algorithm.name, "AES-GCM");
    assert.equal(session.key.algorithm.length, 256);
    assert.deepEqual([...session.key.usages].sort(), ["decrypt", "encrypt"]);

    const sealed = await seal(text, session);
    const env = JSON.parse(sealed);
    assert.equal(sealed, JSON.stringify(env), "written compactly");
    assert.deepEqual(Object.keys(env), ["format", "v", "kdf", "iter", "salt", "iv", "data"]);
    assert.deepEqual([env.format, env.v, env.kdf, env.iter], ["qlr-locked", 1, "PBKDF2-SHA256", 600000]);
    assert.equal(env.salt.length, 24);
    assert.deepEqual(bytes(env.salt), Buffer.from(session.salt));
    assert.equal(env.iv.length, 16);
    assert.equal(bytes(env.data).length, Buffer.byteLength(text) + 16);
    assert.equal(await nodeOpen(sealed, "correct horse"), text, "derived with the real 600000 iterations");

    const opened = await open(env, "correct horse");
    assert.equal(opened.text, text);
    assert.deepEqual(Buffer.from(opened.session.salt), Buffer.from(session.salt));
    assert.equal(opened.session.iter, 600000);
    assert.equal(opened.session.key.extractable, false);

    const again = JSON.parse(await seal("next save", opened.session));
    assert.deepEqual([again.salt, again.iter], [env.salt, env.iter], "a later save keeps the file's salt and count");
    assert.equal((await open(again, "correct horse")).text, "next save");
});

test("two seals with one session share salt and count but not iv and data", async () => {
    const session = await makeSession("pw", undefined, LOW);
    const [a, b] = await Promise.all([seal("same text", session), seal("same text", session)]).then((l) =>
        l.map((s) => JSON.parse(s)),
    );
    assert.deepEqual([a.salt, a.iter], [b.salt, b.iter]);
    assert.notEqual(a.iv, b.iv);
    assert.notEqual(a.data, b.data);
});

test("a wrong password or any changed byte does not open the file", async (t) => {
    const env = JSON.parse(await seal("the budget", await makeSession("right", undefined, LOW)));
    const changed = (field, at) => {
        const b = bytes(env[field]);
        b[at < 0 ? b.length + at : at] ^= 0x01;
        return { ...env, [field]: b.toString("base64") };
    };
    const cases = [
        ["a wrong password", env, "wrong"],
        ["an empty password", env, ""],
        ["a password differing only in case", env, "Right"],
        ["the first ciphertext byte", changed("data", 0), "right"],
        ["the last ciphertext byte", changed("data", -17), "right"],
        ["the first tag byte", changed("data", -16), "right"],
        ["the last tag byte", changed("data", -1), "right"],
        ["an iv byte", changed("iv", 5), "right"],
        ["a salt byte", changed("salt", 15), "right"],
        ["the tag cut off", { ...env, data: bytes(env.data).subarray(0, -16).toString("base64") }, "right"],
        ["an empty iv", { ...env, iv: "" }, "right"],
        ["an empty salt", { ...env, salt: "" }, "right"],
    ];
    for (const [name, envelope, password] of cases) {
        await t.test(name, () => rejectsWith(open(envelope, password), WRONG));
    }
});

test("an empty password is a password like any other, also where the platform refuses empty keys", async () => {
    const env = JSON.parse(await seal("no secret", await makeSession("", undefined, LOW)));
    assert.equal((await open(env, "")).text, "no secret");
    assert.equal(await nodeOpen(JSON.stringify(env), ""), "no secret");
    await rejectsWith(open(env, " "), WRONG);

    // WebKitGTK imports an empty PBKDF2 key but fails every derivation with it.
    const subtle = globalThis.crypto.subtle;
    const importKey = subtle.importKey.bind(subtle);
    const refusing = mock.method(subtle, "importKey", (format, keyData, ...rest) =>
        keyData.byteLength === 0
            ? Promise.reject(new DOMException("refused", "OperationError"))
            : importKey(format, keyData, ...rest),
    );
    try {
        assert.equal((await open(env, "")).text, "no secret");
        await rejectsWith(open(env, "x"), WRONG);
    } finally {
        refusing.mock.restore();
    }
});

test("a precomposed and a decomposed accent are the same password, both ways", async () => {
    const nfc = "Cr\u00e8me br\u00fbl\u00e9e";
    const nfd = "Cre\u0300me bru\u0302le\u0301e";
    assert.notEqual(nfc, nfd);
    for (const [sealedWith, openedWith] of [
        [nfc, nfd],
        [nfd, nfc],
    ]) {
        const env = JSON.parse(await seal("dessert", await makeSession(sealedWith, undefined, LOW)));
        assert.equal((await open(env, openedWith)).text, "dessert");
    }
});

test(
    "the iteration count of a file is read, held within bounds and cut to its whole part",
    { concurrency: true },
    async (t) => {
        const salt = randomBytes(16);
        // Each envelope is sealed by node:crypto with the count expected to be used, then given
        // the odd `iter`; only a derivation with exactly that count opens it.
        const cases = [
            ["50", 50, 100000],
            ["a negative count", -7, 100000],
            ["true, which reads as 1", true, 100000],
            ["10000000", 10000000, 5000000],
            ["missing", undefined, 600000],
            ["0", 0, 600000],
            ["null", null, 600000],
            ["the empty text", "", 600000],
            ['"abc"', "abc", 600000],
            ["an object", {}, 600000],
            ["100000.7", 100000.7, 100000],
            ["a numeric text", " 250000 ", 250000],
            ["a list of one number", [123456], 123456],
            ["a count within bounds", 150000, 150000],
        ];
        await Promise.all(
            cases.map(([name, iter, used]) =>
                t.test(`${name} opens with ${used}`, async () => {
                    const env = { ...(await nodeSeal("counted", "pw", { salt, iter: used })), iter };
                    if (iter === undefined) delete env.iter;
                    const { text, session } = await open(env, "pw");
                    assert.equal(text, "counted");
                    assert.equal(session.iter, used);
                    assert.equal(JSON.parse(await seal("x", session)).iter, used, "later seals write the count used");
                }),
            ),
        );
    },
);

// A value inside lists of one element each, nested far deeper than any call stack.
const nestedText = (inner) => "[".repeat(100000) + inner + "]".repeat(100000);

test("a count or a budget nested a hundred thousand lists deep opens with the right password", async () => {
    for (const [inner, used] of [
        ["150000", 150000],
        ["[]", 600000],
        ["1,2", 600000],
    ]) {
        const env = { ...(await nodeSeal("deep", "pw", { iter: used })), iter: JSON.parse(nestedText(inner)) };
        assert.equal((await open(env, "pw")).text, "deep", inner);
    }
    const plain = `{"format":"qlr","groups":[],"guests":${nestedText("42")}}`;
    const { text } = await open(JSON.parse(await seal(plain, await makeSession("pw", undefined, LOW))), "pw");
    assert.equal(normalize(JSON.parse(text)).guests, 42);
});

test("a file really sealed with a count below the bounds fails as a wrong password", async () => {
    await rejectsWith(open(await nodeSeal("low", "pw", { iter: 50 }), "pw"), WRONG);
});

test("a salt or iv that is not base64 fails before any key is derived", async (t) => {
    const env = await nodeSeal("x", "pw");
    const bad = [
        ["missing", undefined],
        ["a number", 12],
        ["null", null],
        ["a character outside the alphabet", "QUJD!A=="],
        ["the url-safe alphabet", "QU-_"],
        ["a length of 4n+1", "QUJDR"],
        ["three padding characters", "Q==="],
        ["padding in the middle", "QQ==QUJD"],
        ["padding on a length that is not a multiple of four", "QUJDQQ="],
        ["a no-break space", "QUJD\u00a0"],
        ["a vertical tab", "QUJD\u000b"],
    ].flatMap(([name, value]) => ["salt", "iv"].map((field) => [`${field}: ${name}`, field, value]));
    const derive = mock.method(globalThis.crypto.subtle, "deriveKey");
    try {
        for (const [name, field, value] of bad) {
            await t.test(name, async () => {
                const broken = { ...env, [field]: value };
                if (value === undefined) delete broken[field];
                await rejectsWith(open(broken, "pw"), "This locked file is damaged.");
            });
        }
        assert.equal(derive.mock.callCount(), 0);
    } finally {
        derive.mock.restore();
    }
});

test("base64 with white space or without padding is read", async () => {
    const env = await nodeSeal("forgiving", "pw");
    const loose = {
        ...env,
        salt: env.salt.replace(/=+$/, "").replace(/(.{8})/g, "$1\r\n"),
        iv: ` ${env.iv.slice(0, 8)}\t${env.iv.slice(8)}\f`,
        data: env.data.replace(/=+$/, "").replace(/(.{4})/g, "$1 "),
    };
    assert.equal((await open(loose, "pw")).text, "forgiving");
});

test("data that is not base64 fails as a wrong password", async (t) => {
    const env = await nodeSeal("x", "pw");
    for (const [name, data] of [
        ["missing", undefined],
        ["a number", 7],
        ["a character outside the alphabet", env.data.slice(0, -4) + "*AAA"],
        ["a length of 4n+1", "QUJDR"],
        ["too short to hold a tag", "QUJD"],
    ]) {
        await t.test(name, () => rejectsWith(open({ ...env, data }, "pw"), WRONG));
    }
});

test("v and kdf are not read: v 2 or another kdf opens the same way", async () => {
    const env = await nodeSeal("same", "pw");
    for (const other of [{ v: 2 }, { kdf: "scrypt" }, { v: "1.0", kdf: null }]) {
        assert.equal((await open({ ...env, ...other }, "pw")).text, "same");
    }
});

test("the opened bytes are read as UTF-8 with the byte-order mark dropped and bad sequences replaced", async () => {
    const plain = Buffer.from([0xef, 0xbb, 0xbf, 0x61, 0xff, 0x62, 0xc3]);
    assert.equal((await open(await nodeSeal(plain, "pw"), "pw")).text, "a\ufffdb\ufffd");
});

test("isLocked knows an envelope by its exact format text", () => {
    for (const [value, locked] of [
        [{ format: "qlr-locked" }, true],
        [{ format: "qlr-locked", data: 1, extra: [] }, true],
        [{ format: "QLR-LOCKED" }, false],
        [{ format: "Qlr-Locked" }, false],
        [{ format: "qlr-locked " }, false],
        [{ format: "qlr" }, false],
        [{ format: ["qlr-locked"] }, false],
        [{}, false],
        ["qlr-locked", false],
        [null, false],
        [undefined, false],
        [[], false],
        [600000, false],
    ]) {
        assert.equal(isLocked(value), locked, JSON.stringify(value));
    }
});

test("an envelope sealed here opens with node:crypto, and one made by node:crypto opens here", async () => {
    const typed = "Cre\u0300me bru\u0302le\u0301e"; // decomposed here, precomposed on the node side
    const text = '{"name":"Zoë & Ana","amount":1234.5}';
    const sealed = await seal(text, await makeSession(typed, undefined, LOW));
    assert.equal(await nodeOpen(sealed, "Cr\u00e8me br\u00fbl\u00e9e"), text);

    const made = await nodeSeal(Buffer.from(text), "Cr\u00e8me br\u00fbl\u00e9e", { iter: 123457 });
    const { text: opened, session } = await open(made, typed);
    assert.equal(opened, text);
    assert.deepEqual(Buffer.from(session.salt), bytes(made.salt));
    assert.equal(session.iter, 123457);
});

test("a text of twenty megabytes seals and opens", async () => {
    const text = "€ and ascii ".repeat(1_750_000); // about 24 MB of UTF-8
    const session = await makeSession("big", undefined, LOW);
    const sealed = await seal(text, session);
    const opened = await open(JSON.parse(sealed), "big");
    assert.ok(opened.text === text, "the whole text comes back"); // no multi-megabyte diff on failure
});

// Runs `fn` with the engine's base64 decoder (a stand-in on node:buffer where Node has none,
// noting the length of each text it decodes) or without one.
async function withDecoder(engine, fn) {
    const had = Object.getOwnPropertyDescriptor(Uint8Array, "fromBase64");
    const decoded = [];
    if (engine)
        Object.defineProperty(Uint8Array, "fromBase64", {
            configurable: true,
            writable: true,
            value: (s) => (decoded.push(s.length), new Uint8Array(Buffer.from(s, "base64"))),
        });
    else delete Uint8Array.fromBase64;
    try {
        return await fn(decoded);
    } finally {
        if (had) Object.defineProperty(Uint8Array, "fromBase64", had);
        else delete Uint8Array.fromBase64;
    }
}

test("the data is decoded while the key is derived, after the derivation has started", async () => {
    const env = await nodeSeal("x".repeat(3000), "pw");
    const subtle = globalThis.crypto.subtle;
    const original = subtle.deriveKey;
    const steps = [];
    const derive = mock.method(subtle, "deriveKey", async (...args) => {
        steps.push("derivation started");
        const key = await original.apply(subtle, args);
        steps.push("key derived");
        return key;
    });
    try {
        await withDecoder(true, async (decoded) => {
            const opening = open(env, "pw");
            while (!decoded.some((n) => n > 1000) && !steps.includes("key derived"))
                await new Promise((r) => setImmediate(r));
            steps.push(...decoded.filter((n) => n > 1000).map(() => "data decoded"));
            assert.equal((await opening).text, "x".repeat(3000));
        });
    } finally {
        derive.mock.restore();
    }
    assert.deepEqual(steps, ["derivation started", "data decoded", "key derived"]);
});

test("with and without the engine's decoder, every length of data opens, padded or not, spaced or not", async (t) => {
    for (const engine of [true, false])
        for (let length = 0; length < 12; length++) {
            const plain = "é".repeat(length) + "z".repeat(length % 3);
            const env = await nodeSeal(plain, "pw");
            for (const [form, data] of [
                ["padded", env.data],
                ["unpadded", env.data.replace(/=+$/, "")],
                ["spaced", env.data.replace(/(.{3})/g, "$1\n ")],
            ])
                await t.test(`${engine ? "engine" : "own"} decoder, ${length}, ${form}`, () =>
                    withDecoder(engine, async () => assert.equal((await open({ ...env, data }, "pw")).text, plain)),
                );
        }
});

test("with and without the engine's decoder, data that is not base64 fails as a wrong password", async (t) => {
    const env = await nodeSeal("x", "pw");
    for (const engine of [true, false])
        for (const [name, data] of [
            ["a character outside the alphabet", env.data.slice(0, -4) + "*AAA"],
            ["the url-safe alphabet", env.data.slice(0, -4) + "-_AA"],
            [
                "a length of 4n+1",
                env.data.replace(/=+$/, "") + "A".repeat(5 - (env.data.replace(/=+$/, "").length % 4)),
            ],
            ["padding in the middle", "QQ==" + env.data],
            ["three padding characters", env.data.replace(/=*$/, "===")],
            ["a no-break space", env.data + "\u00a0"],
        ])
            await t.test(`${engine ? "engine" : "own"} decoder, ${name}`, () =>
                withDecoder(engine, () => rejectsWith(open({ ...env, data }, "pw"), WRONG)),
            );
});
