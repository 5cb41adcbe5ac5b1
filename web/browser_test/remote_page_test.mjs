// The web remote's page in a real browser: Debian's chromium, driven by playwright-core through
// its executablePath (no browser is ever downloaded). Starts the real program on the simulated
// camera, pairs with the code it prints, takes a picture, changes a setting and runs a short
// time-lapse, each seen on the page and in the simulated camera's call log.
//
//   VELTROP_PROGRAM     the program to run (required)
//   VELTROP_CHROMIUM    the browser (default /usr/bin/chromium)
//   VELTROP_SCREENSHOT  where to save a picture of the page at the end (optional)
//   VELTROP_REQUIRE_BROWSER_TEST=1  a missing playwright-core fails instead of skipping
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';

const kSkip = 77;  // CTest's SKIP_RETURN_CODE

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (error) {
  const text = 'playwright-core is not installed: run `npm ci` in web/browser_test (scripts/test does)';
  if (process.env.VELTROP_REQUIRE_BROWSER_TEST === '1') {
    console.error(text);
    process.exit(1);
  }
  console.log('SKIPPED: ' + text);
  process.exit(kSkip);
}

const program = process.env.VELTROP_PROGRAM;
assert.ok(program, 'VELTROP_PROGRAM names the program');
const browserPath = process.env.VELTROP_CHROMIUM || '/usr/bin/chromium';
assert.ok(existsSync(browserPath), browserPath + ' is missing (Debian: apt-get install chromium)');

// Waits until `check()` gives a true value (returned), failing with `what` after `ms`.
async function waitFor(what, check, ms = 20000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const work = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'veltrop-browser-'));
const cameraLog = join(work, 'camsim.log');
const child = spawn(program,
  ['--web-remote=127.0.0.1:0', '--tether', '--download-dir=' + join(work, 'pictures')], {
    cwd: work,
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', CAMSIM_LOG: cameraLog },
    stdio: ['ignore', 'inherit', 'pipe'],
  });
let stderr = '';
child.stderr.on('data', (data) => {
  stderr += data;
  process.stderr.write(data);
});
const cameraCalls = () => (existsSync(cameraLog) ? readFileSync(cameraLog, 'utf8') : '');

let browser;
let failed = false;
try {
  const line = await waitFor('the program to tell its address',
    () => stderr.match(/^Web remote: (http:\/\/127\.0\.0\.1:\d+\/) pairing code (\d{6})$/m));
  const [, url, code] = line;

  browser = await chromium.launch({
    executablePath: browserPath,
    headless: true,
    // Chromium's sandbox cannot start as root; an ordinary user keeps it.
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
  // A phone's screen.
  const context = await browser.newContext({ viewport: { width: 390, height: 844 },
                                             deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('pageerror', (error) => problems.push(error.message));

  await page.goto(url);
  await page.locator('#code').fill(code);
  await page.getByRole('button', { name: 'Pair' }).click();
  await page.locator('#remote').waitFor({ state: 'visible', timeout: 20000 });
  await waitFor('the socket to connect', async () => (await page.locator('#link').textContent()) === 'connected');

  // "Take picture": the count on the page goes up by one.
  const taken = Number(await page.locator('#frames-taken').textContent());
  assert.ok(Number.isInteger(taken), 'frames taken is a number');
  await page.getByRole('button', { name: 'Take picture' }).click();
  await waitFor('the count to change after "Take picture"',
    async () => Number(await page.locator('#frames-taken').textContent()) === taken + 1);
  assert.match(cameraCalls(), /^Cam_take_pic -> 0$/m);

  // A setting: the camera is told, and a reloaded page shows what the camera now holds.
  const aperture = page.locator('select[data-name="f-number"]');
  await aperture.waitFor({ timeout: 20000 });
  await aperture.selectOption({ label: 'f/5.6' });
  await waitFor('the camera to be set to f/5.6',
    () => /^Veltrop_set_setting f-number f\/5\.6 -> 0$/m.test(cameraCalls()));
  await page.reload();
  await page.locator('#remote').waitFor({ state: 'visible', timeout: 20000 });
  await waitFor('the reloaded page to show f/5.6', async () =>
    (await page.locator('select[data-name="f-number"] option:checked').textContent()) === 'f/5.6');

  // The socket drops (as on a phone leaving the Wi-Fi for a moment): the page says so, connects
  // again by itself and follows the camera as before.
  await page.evaluate(() => socket.close());
  await waitFor('the page to show the drop', async () =>
    (await page.locator('#link').textContent()) === 'offline');
  await waitFor('the page to reconnect', async () =>
    (await page.locator('#link').textContent()) === 'connected', 20000);

  // A time-lapse of three pictures half a second apart: its progress shows, then its end.
  const before = Number(await page.locator('#frames-taken').textContent());
  await page.locator('#interval').fill('0.5');
  await page.locator('#count').fill('3');
  const seen = new Set();
  await page.getByRole('button', { name: 'Start time-lapse' }).click();
  await waitFor('the time-lapse to end', async () => {
    const text = await page.locator('#lapse-progress').textContent();
    seen.add(text);
    return /3 taken/.test(text);
  });
  assert.ok([...seen].some((text) => /^Time-lapse [12]\/3/.test(text)),
    'the progress was shown on the way: ' + JSON.stringify([...seen]));
  await waitFor('the count to grow by the time-lapse\'s three pictures',
    async () => Number(await page.locator('#frames-taken').textContent()) === before + 3);
  // The last picture, saved by tethering, is shown through a blob: URL.
  await waitFor('the last picture', async () =>
    (await page.locator('#last-picture').getAttribute('src') || '').startsWith('blob:'));

  assert.deepEqual(problems, [], 'the page logged no errors');
  if (process.env.VELTROP_SCREENSHOT) {
    await page.screenshot({ path: process.env.VELTROP_SCREENSHOT });
  }
  console.log('web remote page: paired, took a picture, set f/5.6, ran a time-lapse of 3');
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  if (browser) await browser.close();
  child.kill('SIGTERM');
  await new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.on('exit', resolve);
  });
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
