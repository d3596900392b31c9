// Drives the service in headless Chromium: uploads a real .gliffy file through
// the upload page and checks the download against /api/convert, then renders
// /swagger with Swagger UI served from the local swagger-ui-dist package.
// Exit status: 0 passed, 1 failed, 77 skipped (no Chromium).
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

function findChromium() {
  for (const candidate of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (existsSync(candidate)) return candidate;
  }
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim() || null;
    } catch {}
  }
  return null;
}

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exitCode = 1;
}

function check(condition, message) {
  if (!condition) fail(message);
  else console.log(`ok: ${message}`);
}

// Starts the test server on an ephemeral loopback port.
function startServer() {
  const binary = process.env.WENDLOW_TEST_SERVER;
  if (!binary) throw new Error('WENDLOW_TEST_SERVER is not set');
  const child = spawn(binary, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/listening on (127\.0\.0\.1:\d+)/);
      if (m) resolve({ child, base: `http://${m[1]}` });
    });
    child.on('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
}

const chromiumPath = findChromium();
if (!chromiumPath) {
  console.log('SKIP: Chromium not found (install the Debian package chromium)');
  process.exit(77);
}

// A real diagram from the corpus when it is beside the repository, else one
// drawn for the tests.
const corpus = process.env.WENDLOW_CORPUS_DIR || path.join(here, '../../../shared/corpus');
const gliffyDir = path.join(corpus, 'gliffy');
const gliffyName = 'CRDevlin__Dev-EVote__ERD.gliffy';
const gliffyPath = existsSync(path.join(gliffyDir, gliffyName))
  ? path.join(gliffyDir, gliffyName)
  : path.join(here, '../data/diagrams/group-and-glued-lines.gliffy');

const { child, base } = await startServer();
const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ...(isRoot ? ['--no-sandbox'] : [])],
});

try {
  const context = await browser.newContext({ acceptDownloads: true });
  // Nothing leaves the machine: the CDN is answered from the local package,
  // anything else that is not the service is refused.
  const swaggerDist = path.dirname(require.resolve('swagger-ui-dist/package.json'));
  const cdnRequests = [];
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin === base) return route.continue();
    const m = url.pathname.match(/^\/swagger-ui-dist@5\/([\w.-]+)$/);
    if (url.protocol === 'https:' && m && existsSync(path.join(swaggerDist, m[1]))) {
      cdnRequests.push(url.pathname);
      const type = m[1].endsWith('.css') ? 'text/css' : 'application/javascript';
      return route.fulfill({ status: 200, contentType: type, body: readFileSync(path.join(swaggerDist, m[1])) });
    }
    return route.abort();
  });
  const page = await context.newPage();

  // The upload page: choose the file, click Convert, get the download.
  await page.goto(`${base}/`);
  check(await page.title() === 'Wendlow Converter', 'upload page title');
  check(await page.getAttribute('#file', 'accept') === '.gliffy', 'file chooser offers .gliffy files');
  await page.setInputFiles('#file', gliffyPath);
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Convert' }).click(),
  ]);
  const expectedName = path.basename(gliffyPath).replace(/\.gliffy$/, '') + '.drawio';
  check(download.suggestedFilename() === expectedName,
    `download is named ${expectedName} (got ${download.suggestedFilename()})`);
  const downloaded = readFileSync(await download.path(), 'utf8');

  const apiReply = await fetch(`${base}/api/convert`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ data: readFileSync(gliffyPath, 'utf8') }),
  });
  check(apiReply.status === 200, '/api/convert answers 200');
  const { xml } = await apiReply.json();
  check(downloaded.startsWith('<mxfile>'), 'download is an mxfile');
  check(downloaded === xml, 'download equals the xml of /api/convert for the same file');

  // Ticking "every page" converts each page of a paged document.
  const twoPages = JSON.stringify({
    stage: {},
    pages: [
      { id: 'a', title: 'A', scene: { objects: [{ id: 'x', width: 5, height: 5 }] } },
      { id: 'b', title: 'B', scene: { objects: [{ id: 'y', width: 6, height: 6 }] } },
    ],
  });
  await page.goto(`${base}/`);
  await page.setInputFiles('#file', { name: 'pages.gliffy', mimeType: 'application/json', buffer: Buffer.from(twoPages) });
  await page.check('#allPages');
  const [allDownload] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Convert' }).click(),
  ]);
  const allPages = readFileSync(await allDownload.path(), 'utf8');
  const allReply = await fetch(`${base}/api/convert`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ data: twoPages, allPages: true }),
  });
  const allApi = await allReply.json();
  check(allPages.startsWith('<mxfile><diagram name="A">') && allPages.includes('</diagram><diagram name="B">'),
    'the check box gives one diagram per page');
  check(allPages === allApi.xml && allApi.warning === undefined,
    'the download equals /api/convert with allPages, without a warning');

  // The documentation page renders the description of /api/convert.
  const documentRequest = page.waitForRequest(`${base}/openapi.json`);
  await page.goto(`${base}/swagger`);
  await documentRequest;
  const operation = page.locator('.opblock-summary-path', { hasText: '/api/convert' });
  await operation.first().waitFor({ timeout: 30000 });
  check(await operation.count() === 1, 'Swagger UI shows the /api/convert operation');
  check(cdnRequests.includes('/swagger-ui-dist@5/swagger-ui-bundle.js') &&
    cdnRequests.includes('/swagger-ui-dist@5/swagger-ui.css'), 'Swagger UI came from the routed CDN paths');
} catch (e) {
  fail(e.stack || String(e));
} finally {
  await browser.close();
  child.kill();
}
if (process.exitCode) console.error('browser test failed');
else console.log('browser test passed');
