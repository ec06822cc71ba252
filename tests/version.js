// The project's version, from its one home: project() in the top-level CMakeLists.txt.
import { readFile } from "node:fs/promises";
import { join } from "node:path";

const cmake = await readFile(join(import.meta.dirname, "../CMakeLists.txt"), "utf8");
export const VERSION = /^project\(quillory VERSION (\d+\.\d+\.\d+)\b/m.exec(cmake)[1];
