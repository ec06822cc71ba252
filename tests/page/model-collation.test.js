// Payments sort by item name in the Unicode order even where the default locale is the POSIX
// one (as in the web view under LANG=C.UTF-8), whose order is by character codes.
import { test } from "node:test";
import assert from "node:assert/strict";

const Native = Intl.Collator;
function PosixDefault(locales, options) {
    return new Native(locales ?? "en-US-u-va-posix", options);
}
PosixDefault.prototype = Native.prototype;
PosixDefault.supportedLocalesOf = Native.supportedLocalesOf;
Intl.Collator = PosixDefault;
const { allPayments, newDoc, newGroup, newItem, newPayment } = await import("../../page/js/model.js");

test("under a POSIX default locale, names still sort by base letter", () => {
    assert.equal(new Intl.Collator().resolvedOptions().locale, "en-US-u-va-posix", "the stand-in default is in force");
    const names = ["Fig", "Banana", "Éclair", "apple", "Ant", "éclair"];
    const d = newDoc({ keys: [] });
    d.groups = [newGroup({ name: "G" })];
    d.groups[0].items = names.map((n) => {
        const it = newItem(n);
        it.payments = [newPayment(1, "2027-01-01")];
        return it;
    });
    assert.deepEqual(
        allPayments(d).map((e) => e.it.name),
        ["Ant", "apple", "Banana", "éclair", "Éclair", "Fig"],
    );
});
