// Times the page on the sample extended with zeros to 2 GiB (a sparse file,
// as the page's tests make it), once in each browser:
//
//   node bench/page_large.mjs
//
// Needs build-web/d88cut.html (preset web, or D88CUT_PAGE), Debian's
// chromium and firefox-esr, and puppeteer-core from tests/web (`npm ci`
// there). The page is opened from disk and the image chosen once the
// worker's practice is over; printed, by the page's own performance.now()
// from the input's change event: its data-ms (the run shown in full) and
// when #report's data-sha1 came (the image's SHA-1, which follows).
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const kSource = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const kPage = process.env.D88CUT_PAGE || path.join(kSource, 'build-web/d88cut.html');
if (!fs.existsSync(kPage)) {
  console.error(`page_large.mjs: the page is not at ${kPage}: cmake --workflow --preset web`);
  process.exit(1);
}

const require = createRequire(path.join(kSource, 'tests/web/package.json'));
const puppeteer = (await import(pathToFileURL(require.resolve('puppeteer-core')).href)).default;

const kBrowsers = [
  {
    name: 'Chromium',
    options: {browser: 'chrome', executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu']},
  },
  {name: 'Firefox', options: {browser: 'firefox', executablePath: '/usr/bin/firefox-esr'}},
];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-large-'));
const image = path.join(work, 'LARGE.d88');
fs.copyFileSync(path.join(kSource, 'examples/sample.d88'), image);
fs.truncateSync(image, 2 ** 31);

try {
  for (const kind of kBrowsers) {
    const browser = await puppeteer.launch({...kind.options, headless: true});
    const page = await browser.newPage();
    await page.goto(pathToFileURL(kPage).href);
    await page.waitForFunction(() => 'practised' in document.getElementById('status').dataset);
    await new Promise((settled) => setTimeout(settled, 500));
    await page.evaluate(() => {
      const report = document.getElementById('report');
      window.times = {};
      document.getElementById('image').addEventListener('change', () => {
        window.times.chosen = performance.now();
      }, true);
      new MutationObserver(() => {
        if (report.dataset.sha1 && !window.times.sha1) {
          window.times.sha1 = performance.now();
        }
      }).observe(report, {attributes: true});
    });
    await (await page.$('input[type=file]')).uploadFile(image);
    await page.waitForFunction(() => document.getElementById('status').dataset.state === 'done',
                               {timeout: 0});
    // A page from before the SHA-1 came after the run has it in data-ms.
    const follows = await page.$eval('#report', (report) => /^sha1: pending$/m.test(report.textContent));
    if (follows) {
      await page.waitForFunction(() => 'sha1' in document.getElementById('report').dataset, {timeout: 0});
    }
    const times = await page.evaluate(() => ({ms: document.getElementById('status').dataset.ms, ...window.times}));
    console.log(`${kind.name}: done after ${times.ms} ms; SHA-1 after ` +
                `${follows ? (times.sha1 - times.chosen).toFixed(0) + ' ms' : 'none (in data-ms)'}`);
    await browser.close();
  }
} finally {
  fs.rmSync(work, {recursive: true, force: true});
}
