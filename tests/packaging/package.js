// The package that tools/package built, build/quillory_<version>_<arch>.deb, and a throwaway root
// to unpack it into.
import { execFile } from "node:child_process";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { VERSION } from "../version.js";

export { VERSION };

export const run = promisify(execFile);
export const ROOT = resolve(import.meta.dirname, "../..");
export const APP_ID = "org.quillory.Quillory";
export const MIME_TYPE = "application/x-quillory-budget";

export const ARCH = (await run("dpkg", ["--print-architecture"])).stdout.trim();
export const DEB = join(ROOT, "build", `quillory_${VERSION}_${ARCH}.deb`);

// A fresh folder with the package's files unpacked as dpkg would install them under "/".
export async function unpack() {
    const dir = await mkdtemp(join(tmpdir(), "quillory-package-"));
    await run("dpkg-deb", ["-x", DEB, dir]);
    return dir;
}
