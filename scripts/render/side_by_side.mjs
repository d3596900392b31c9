// Sets each image exported from Gliffy beside the renders of its converted
// diagram, one PNG per pair, for review.
//
//   node side_by_side.mjs OUTDIR EXPORTS_DIR RENDER_DIR...
//
// EXPORTS_DIR holds SOURCES.tsv (the .gliffy name, then the image name, per
// line after the header). Each RENDER_DIR holds <name>.png made by
// render.mjs; they are shown left to right after the export, in the order
// given, each under its directory's name.

import { chromium } from 'playwright-core';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { execFileSync } from 'node:child_process';

const [outDir, exportsDir, ...renderDirs] = process.argv.slice(2);
if (!outDir || !exportsDir || renderDirs.length === 0) {
  console.error('usage: node side_by_side.mjs OUTDIR EXPORTS_DIR RENDER_DIR...');
  process.exit(2);
}
const chromiumPath = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync) ??
  execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
mkdirSync(outDir, { recursive: true });

const pairs = readFileSync(join(exportsDir, 'SOURCES.tsv'), 'utf8')
  .split('\n').slice(1).filter(Boolean).map((line) => line.split('\t'));

const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
try {
  for (const [gliffy, image] of pairs) {
    const name = gliffy.replace(/\.gliffy$/, '');
    const panels = [[`Gliffy export (${image})`, join(exportsDir, image)]];
    for (const dir of renderDirs) panels.push([basename(dir), join(dir, `${name}.png`)]);
    const cells = panels.map(([title, file]) => {
      const body = existsSync(file)
        ? `<img src="${pathToFileURL(resolve(file))}" style="max-width:900px;max-height:900px">`
        : '<p>missing</p>';
      return `<td style="vertical-align:top;border:1px solid #999;padding:4px"><b>${title}</b><br>${body}</td>`;
    });
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    await page.goto(pathToFileURL(resolve(outDir)).href);  // a file: origin, so file: images load
    await page.setContent(`<html><body style="margin:0;background:#fff;font:14px sans-serif">
      <p><b>${name}</b></p><table><tr>${cells.join('')}</tr></table></body></html>`);
    await page.waitForLoadState('load');
    await page.locator('table').screenshot({ path: join(outDir, `${name}.png`) });
    await page.close();
  }
} finally {
  await browser.close();
}
