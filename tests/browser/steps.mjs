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

/** Chooses the option `label` of a tom-select control by typing and a click on it. */
export async function choose(nb, control, label) {
  await control.click();
  const dropdown = nb.page.locator('.tabloom-select-dropdown:visible');
  if (!(await dropdown.count())) {
    await control.locator('input').focus();
    await nb.page.keyboard.press('ArrowDown');
  }
  await nb.page.keyboard.type(label);
  const exact = new RegExp(`^${label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
  const option = dropdown.locator('.option').filter({ hasText: exact }).first();
  await option.waitFor({ state: 'visible' });
  await option.click();
}
