// Helpers of the interface tests: waiting for a state, in the page or in the kernel; choosing in a select.
import assert from 'node:assert/strict';

/** Waits until `probe()` gives a true value, polling every 250 ms (`tries` times at most). */
export async function until(what, probe, tries = 240) {
  for (let i = 0; i < tries; i++) {
    if (await probe()) {
      return;
    }
    await new Promise((r) => setTimeout(r, 250));
  }
  assert.fail(`timed out waiting for ${what}`);
}

/**
 * Waits until the Python `condition` holds in the notebook's kernel (messages from the page
 * arrive asynchronously, and a busy machine may take long to render): each try runs a cell.
 */
export async function kernelCondition(nb, condition, what, seconds = 120) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    if ((await nb.eval(`print(bool(${condition}))`)) === 'True') {
      return;
    }
    if (Date.now() > deadline) {
      assert.fail(`the kernel never saw ${what}: ${condition}`);
    }
    await new Promise((r) => setTimeout(r, 250));
  }
}

/**
 * Clicks the clipboard button `button` and waits until it has shown `caption` ("Copied!").
 * The kernel shows that caption for one second; a page whose main thread is busy for longer
 * (a busy machine) applies the caption and the one after it in one go, between two frames that
 * a locator would look at. So every text the button takes from the click on is recorded.
 */
export async function clickAndSeeCaption(button, caption) {
  // the element itself: a locator by the button's name would lose it once the caption changes
  const el = await button.elementHandle();
  await el.evaluate((b) => {
    const seen = (b.__tabloomCaptions = [b.textContent.trim()]);
    b.__tabloomCaptionObserver?.disconnect();
    b.__tabloomCaptionObserver = new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) seen.push((node.textContent ?? '').trim());
        if (record.type === 'characterData') seen.push((record.target.data ?? '').trim());
      }
      seen.push(b.textContent.trim());
    });
    b.__tabloomCaptionObserver.observe(b, { childList: true, characterData: true, subtree: true });
  });
  await el.click();
  const shown = () => el.evaluate((b) => b.__tabloomCaptions);
  try {
    await until(`the caption "${caption}"`, async () => (await shown()).includes(caption));
  } catch (err) {
    err.message += ` (captions shown: ${JSON.stringify(await shown())})`;
    throw err;
  } finally {
    await el.evaluate((b) => b.__tabloomCaptionObserver.disconnect());
  }
}

/** Chooses the option `label` of a tom-select control by typing and a click on it. */
export async function choose(nb, control, label) {
  const dropdown = nb.page.locator('.tabloom-select-dropdown:visible');
  const exact = new RegExp(`^${label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
  const option = dropdown.locator('.option').filter({ hasText: exact }).first();
  for (let attempt = 1; ; attempt++) {
    await control.click();
    if (!(await dropdown.count())) {
      await control.locator('input').focus();
      await nb.page.keyboard.press('ArrowDown');
    }
    await nb.page.keyboard.type(label);
    try {
      await option.waitFor({ state: 'visible' });
      await option.click();
      return;
    } catch (err) {
      // the list closed under the click (the control was drawn anew while it was open, its
      // options sent again by the kernel): open it again, with the typed text cleared
      if (attempt >= 2 || err.name !== 'TimeoutError') throw err;
      await nb.page.keyboard.press('Escape');
      await control.locator('input').fill('');
    }
  }
}

/** Chooses the option `label` of a tom-select control, closes the list and waits for the chosen item. */
export async function chooseAndClose(nb, control, label) {
  await choose(nb, control, label);
  await nb.page.keyboard.press('Escape');
  await control.locator('.item', { hasText: label }).first().waitFor();
}

/**
 * Builds the condition "<column> <operator> <value>" of a number column in the filter dialog
 * `side` by clicks and typing; the value reaches the kernel when the field is left. A chosen
 * condition brings its own value field, so the text goes into the new one.
 */
export async function numberCondition(nb, side, column, operator, text) {
  const selects = side.locator('.tabloom-selector-group .tabloom-singleselect .ts-control');
  await choose(nb, selects.nth(0), column);
  // the conditions of a number column replace those of a text column
  await until('the condition choices of a number column', async () => (await selects.nth(1).innerText()).trim() === '<');
  const firstValue = await side.getByPlaceholder('Value').elementHandle();
  await choose(nb, selects.nth(1), operator);
  await until('the value field of the chosen condition', async () => !(await firstValue.evaluate((e) => e.isConnected)));
  const value = side.getByPlaceholder('Value');
  await value.fill(text);
  await value.press('Tab');
  return value;
}

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * Picks the search entry `label` of the interface `ui` and waits for the side window to show
 * its dialog titled `title`. A dialog the side window showed before (the same one, say, left
 * open by the step just run) is replaced first: a click meant for the new dialog must not land
 * in the old one on its way out. `prefix`: the entry's text starts with `label`; `execute`:
 * the dialog has an Execute button.
 */
export async function openFromSearch(nb, ui, label, title = label, { prefix = false, execute = true } = {}) {
  await ui.scrollIntoViewIfNeeded();
  const side = ui.locator('.tabloom-side-window');
  const previous = await side.locator('.tabloom-window-content > *').elementHandles();
  const search = ui.getByPlaceholder('Search transformations');
  await search.click();
  await search.fill(label);
  const item = nb.page
    .locator('.ts-dropdown:visible .option')
    .filter({ hasText: prefix ? new RegExp(`^${escapeRegExp(label)}`) : label })
    .first();
  await item.waitFor({ state: 'visible' });
  await item.click();
  for (const old of previous) {
    await until('the new dialog in place of the one before', async () => !(await old.evaluate((e) => e.isConnected)));
  }
  await side.locator('.tabloom-window-title', { hasText: title }).waitFor();
  if (execute) {
    await side.getByRole('button', { name: 'Execute' }).waitFor();
  }
  return side;
}
