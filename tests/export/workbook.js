// A workbook the page wrote, read back by openpyxl (Debian's python3-openpyxl), not by the
// library that wrote it.

import { execFile } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const READER = join(import.meta.dirname, "read_xlsx.py");

// Sheets as [{name, widths, rows}], each cell [kind, value]: "s" a text, "n" a number.
export async function readWorkbook(bytes) {
    const dir = await mkdtemp(join(tmpdir(), "quillory-xlsx-"));
    try {
        const file = join(dir, "book.xlsx");
        await writeFile(file, bytes);
        const { stdout } = await run("/usr/bin/python3", [READER, file]);
        return JSON.parse(stdout);
    } finally {
        await rm(dir, { recursive: true, force: true });
    }
}

// A sheet's rows as plain values, kinds dropped: what a reader of the sheet sees.
export const values = (sheet) => sheet.rows.map((row) => row.map((cell) => (cell ? cell[1] : null)));
