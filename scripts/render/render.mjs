// Renders draw.io files to PNG with mxGraph in headless Chromium, so that
// converted diagrams can be set beside the images exported from Gliffy.
//
//   node render.mjs OUTDIR FILE.drawio...
//
// Each FILE becomes OUTDIR/<name>.png. A few shapes that only draw.io
// defines (parallelogram, umlActor, singleArrow...) get rough stand-ins from
// stand_ins.js; the rest (its stencil libraries, mxgraph.*) are drawn as plain
// rectangles: judge those by their style's shape name.

import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const mxClient = join(here, 'node_modules/mxgraph/javascript/mxClient.js');
const standIns = join(here, 'stand_ins.js');
const largestSide = 2400;  // larger drawings are scaled down to this

function findChromium() {
  for (const candidate of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (existsSync(candidate)) return candidate;
  }
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // not on the path under this name
    }
  }
  return null;
}

// Draws the first diagram of an mxfile text into #c; returns its pixel size.
function drawInPage({ xml, largestSide }) {
  const doc = mxUtils.parseXml(xml);
  const model = doc.getElementsByTagName('mxGraphModel')[0];
  const container = document.getElementById('c');
  const background = model.getAttribute('background');
  if (background && background !== 'none') container.style.background = background;
  const graph = new mxGraph(container);
  graph.setHtmlLabels(true);
  useDrawioStyles(graph);
  graph.setEnabled(false);
  new mxCodec(model.ownerDocument).decode(model, graph.getModel());
  // The drawing's extent, labels outside their cells included (a label
  // above a cell at the top stays visible, as in draw.io).
  const extent = () => {
    const box = graph.getGraphBounds().clone();
    graph.view.states.visit((id, state) => {
      if (state.text && state.text.boundingBox) box.add(state.text.boundingBox);
    });
    return box;
  };
  const bounds = extent();
  const scale = Math.min(1, largestSide / Math.max(bounds.width, bounds.height, 1));
  graph.view.scaleAndTranslate(scale, 0, 0);
  const b = extent();
  graph.view.setTranslate(10 / scale - b.x / scale, 10 / scale - b.y / scale);
  const width = Math.ceil(b.width + 20);
  const height = Math.ceil(b.height + 20);
  container.style.width = `${width}px`;
  container.style.height = `${height}px`;
  return { width, height };
}

const [outDir, ...files] = process.argv.slice(2);
if (!outDir || files.length === 0) {
  console.error('usage: node render.mjs OUTDIR FILE.drawio...');
  process.exit(2);
}
const chromiumPath = findChromium();
if (!chromiumPath) {
  console.error('Chromium not found (install the Debian package chromium)');
  process.exit(1);
}
mkdirSync(outDir, { recursive: true });

const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
let failures = 0;
try {
  for (const file of files) {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    try {
      await page.setContent('<html><body style="margin:0;background:#fff"><div id="c" style="position:relative;overflow:hidden"></div></body></html>');
      await page.evaluate(() => {
        window.mxBasePath = 'about:blank';
        window.mxLoadResources = false;
        window.mxLoadStylesheet = false;
      });
      await page.addScriptTag({ path: mxClient });
      await page.addScriptTag({ path: standIns });
      const size = await page.evaluate(drawInPage, { xml: readFileSync(file, 'utf8'), largestSide });
      await page.setViewportSize({ width: Math.min(size.width, 4000), height: Math.min(size.height, 4000) });
      const name = basename(file).replace(/\.drawio$/, '');
      await page.locator('#c').screenshot({ path: join(outDir, `${name}.png`) });
    } catch (error) {
      console.error(`${file}: ${error.message}`);
      failures++;
    } finally {
      await page.close();
    }
  }
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);
