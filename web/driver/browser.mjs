// Headless Chromium for the page tests and the benchmark: Debian's chromium found on
// PATH, driven by playwright-core (whose own browser download is not used). Software
// WebGL, nothing that reaches out on its own, a fresh profile (playwright makes a new
// empty one for every launch); the sandbox needs a user who is not root.
import { accessSync, constants } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

function onPath(program) {
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(folder, program);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${program} is not on PATH (scripts/setup installs it)`);
}

export async function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: onPath('chromium'),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-quic',
      ...extraArgs,
    ],
  });
}
