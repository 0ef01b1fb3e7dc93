// What the page's browser tests share: a fresh tab on the page that gathers its console errors
// and uncaught exceptions, and a wait on the game's own pass count (never on time passing).
'use strict';

// Only a guard against a hang: a state that never comes fails the test here.
const kDeadlineMs = 90000;

// In the page once the game has drawn its first picture and tells its state.
const gameShown = () => window.rowcraftState && 'frame' in window.rowcraftState;

// Opens `url` in a context of its own (a player's first visit) and waits until `until` holds in
// the page. `options` go to the context; `initScript` runs before the page's own scripts.
// Resolves to {context, page, problems}; `problems` gathers console errors and uncaught exceptions.
async function openPage(browser, url, {until, initScript, ...options} = {}) {
  const context = await browser.newContext({viewport: {width: 1000, height: 700}, ...options});
  return {context, ...await openTab(context, url, {until, initScript})};
}

// Another tab of `context`'s browser, sharing its storage: resolves to {page, problems}.
async function openTab(context, url, {until, initScript} = {}) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(message.text());
    }
  });
  page.on('pageerror', (error) => problems.push(String(error)));
  if (initScript) {
    await page.addInitScript(initScript);
  }
  await page.goto(url);
  if (until) {
    await page.waitForFunction(until, null, {timeout: kDeadlineMs});
  }
  return {page, problems};
}

// Waits until the count `name` of window.rowcraftState has grown by `by`.
async function countGrows(page, name, by) {
  const from = await page.evaluate((counter) => window.rowcraftState[counter], name);
  await page.waitForFunction(([counter, target]) => window.rowcraftState[counter] >= target,
      [name, from + by], {timeout: kDeadlineMs});
}

// Waits until the game has made `passes` more passes than now (a paused game makes none).
function passesGo(page, passes) {
  return countGrows(page, 'frame', passes);
}

// Waits until the page's loop has run `passes` more passes, paused or not. A key pressed before
// it has then been counted: each pass ends with a pump of the events that came before.
function loopPassesGo(page, passes) {
  return countGrows(page, 'passesMade', passes);
}

module.exports = {kDeadlineMs, gameShown, openPage, openTab, passesGo, loopPassesGo};
