// The browser views of the package's own widgets, each against its kernel side.
import assert from 'node:assert/strict';

import { useLab } from './harness.mjs';
import { clickAndSeeCaption } from './steps.mjs';

const lab = useLab();

/** Waits until `probe()` gives a true value (the view catches up with the kernel). */
async function until(what, probe, timeout = 10_000) {
  const deadline = Date.now() + timeout;
  while (!(await probe())) {
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

lab.test('Enter in a Text fires on_submit with the typed value', async (nb) => {
  const cell = await nb.run(
    [
      'from tabloom.widgets import Text',
      'submitted = []',
      't = Text(description="Name", width="md", on_submit=lambda w: submitted.append(w.value))',
      't'
    ].join('\n')
  );
  const input = (await cell.widget('.tabloom-text')).locator('input');
  assert.equal(await input.getAttribute('placeholder'), 'Name');
  await input.click();
  await input.pressSequentially('hello world');
  await input.press('Enter');
  await cell.screenshot('text-input');
  assert.equal(await nb.eval('print(submitted)'), "['hello world']");

  // Kernel to view.
  await nb.eval('t.value = "from kernel"');
  await until('the value from the kernel', async () => (await input.inputValue()) === 'from kernel');
});

lab.test('a Text with focus_after_init takes the focus once shown', async (nb) => {
  // shown by a click in the page, as a dialog's field is (a cell the user is typing in
  // keeps its focus)
  const cell = await nb.run(
    'import ipywidgets as w\nfrom tabloom.widgets import Text\nt = Text(focus_after_init=True)\n' +
      'box = w.VBox()\nopen_ = w.Button(description="open")\n' +
      'open_.on_click(lambda b: setattr(box, "children", [t]))\nw.VBox([open_, box])'
  );
  await cell.locator.getByRole('button', { name: 'open' }).click();
  const input = (await cell.widget('.tabloom-text')).locator('input');
  await nb.page.waitForFunction(() => document.activeElement?.classList.contains('tabloom-text-input'));
  assert.equal(await nb.eval('print(t._input._did_focus_after_init)'), 'True');
  assert.ok(await input.isVisible());
});

lab.test('the autocomplete input shows and inserts column suggestions', async (nb) => {
  const cell = await nb.run(
    [
      'from tabloom.widgets import TbmAutocompleteTextV0',
      'entered = []',
      'a = TbmAutocompleteTextV0(column_names=["Age", "Agent", "Name"], placeholder="Code")',
      'a.on_submit(lambda w: entered.append(w.value))',
      'a'
    ].join('\n')
  );
  const input = (await cell.widget('.tabloom-autocomplete')).locator('textarea');
  await input.click();
  await input.pressSequentially('df["Ag');
  const list = nb.page.locator('.tabloom-autocomplete-list:not(.tabloom-hidden)');
  await list.locator('li', { hasText: 'Agent' }).waitFor();
  assert.deepEqual(await list.locator('li').allInnerTexts(), ['Age', 'Agent']);
  await nb.screenshot('autocomplete-suggestions');

  await list.locator('li', { hasText: 'Agent' }).click();
  assert.equal(await input.inputValue(), 'df["Agent');
  await list.waitFor({ state: 'hidden' });

  // Tab takes the first suggestion; Enter then submits the text.
  await input.pressSequentially('"] + df["N');
  await list.locator('li', { hasText: 'Name' }).waitFor();
  await input.press('Tab');
  assert.equal(await input.inputValue(), 'df["Agent"] + df["Name');
  await input.press('Enter');
  assert.equal(await nb.eval('print(entered)'), `['df["Agent"] + df["Name']`);
});

lab.test('a Singleselect filters by typing and reports the choice', async (nb) => {
  const cell = await nb.run(
    [
      'from tabloom.widgets import Singleselect',
      'changes = []',
      's = Singleselect(options=[("Apple", 1), ("Banana", 2), ("Cherry", 3), ("Blackberry", 4)],',
      '                 placeholder="Choose fruit", width="md", on_change=lambda w: changes.append(w.value))',
      's'
    ].join('\n')
  );
  const view = await cell.widget('.tabloom-singleselect .ts-control');
  await view.click();
  await nb.page.keyboard.type('an');
  const dropdown = nb.page.locator('.tabloom-select-dropdown:visible');
  await until('the options to be filtered', async () => (await dropdown.locator('.option').count()) === 1);
  assert.deepEqual(await dropdown.locator('.option').allInnerTexts(), ['Banana']);
  await nb.screenshot('singleselect-filtered');
  await nb.page.keyboard.press('Enter');
  assert.equal(await nb.eval('print(s.value, s.label, changes)'), '2 Banana [2]');
  await cell.screenshot('singleselect-chosen');

  // The view follows a choice made in the kernel.
  await nb.eval('s.value = 3');
  await cell.locator.locator('.tabloom-singleselect .item', { hasText: 'Cherry' }).waitFor();
});

lab.test('a remote Multiselect of 5000 options finds an option by search', async (nb) => {
  const cell = await nb.run(
    [
      'from tabloom.widgets import Multiselect',
      'm = Multiselect(options=[f"item {i}" for i in range(5000)], placeholder="Search items")',
      'print(m._remote, len(m._labels))',
      'm'
    ].join('\n')
  );
  assert.match(await cell.text(), /True 0/);
  const control = await cell.widget('.tabloom-multiselect .ts-control');
  await control.click();
  await nb.page.keyboard.type('item 4321');
  const dropdown = nb.page.locator('.tabloom-select-dropdown:visible');
  const option = dropdown.locator('.option', { hasText: /^item 4321$/ });
  await option.waitFor();
  await nb.screenshot('multiselect-remote-search');
  await option.click();
  await nb.page.keyboard.press('Escape');
  assert.equal(await nb.eval('print(m.value)'), "['item 4321']");

  // A second choice, and a kernel-side change the view follows.
  await nb.eval('m.value = ["item 7", "item 4999"]');
  await cell.locator.locator('.tabloom-multiselect .item', { hasText: 'item 4999' }).waitFor();
  assert.deepEqual(
    (await cell.locator.locator('.tabloom-multiselect .item').allInnerTexts()).map((t) => t.replace('×', '').trim()),
    ['item 7', 'item 4999']
  );
  await cell.screenshot('multiselect-chosen');
});

lab.test('the clipboard trigger copies copy_string and shows "Copied!"', async (nb) => {
  await nb.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: lab.server.url });
  const cell = await nb.run(
    'from tabloom.widgets import ClipboardTrigger\nc = ClipboardTrigger(copy_string="print(1)", style="primary")\nc'
  );
  const button = await cell.widget('.tabloom-clipboard-trigger');
  assert.equal((await button.innerText()).trim(), 'Copy code');
  await nb.eval('c.copy_string = "df = df.dropna()"');
  await clickAndSeeCaption(button, 'Copied!');
  await cell.screenshot('clipboard-copied');
  assert.equal(await nb.page.evaluate(() => navigator.clipboard.readText()), 'df = df.dropna()');
  await cell.locator.locator('.tabloom-clipboard-trigger', { hasText: 'Copy code' }).waitFor();
});

lab.test('glyph buttons, tabs, the clickable box, the nudge and the focus target', async (nb) => {
  const cell = await nb.run(
    [
      'import ipywidgets as w',
      'from tabloom.widgets import BackButton, CaretFrame, CaretTarget, ClickableWidget, CloseButton, KernelNudge, Tab',
      'events = []',
      'close = CloseButton(on_click=lambda b: events.append("close"))',
      'back = BackButton()',
      'tab = Tab(title="Data <b>frame</b>", closable=True)',
      'tab.on_click(lambda t: events.append("tab"))',
      'tab.on_close(lambda t: events.append("tab closed"))',
      'tab.add_class("tabloom-tab-active")',
      'plain = Tab(title="Second")',
      'header = w.HBox([tab, plain])',
      'header.add_class("tabloom-tab-header")',
      'clickable = ClickableWidget([w.HTML("click me")])',
      'clickable.on_click(lambda c: events.append("box"))',
      'nudge = KernelNudge()',
      'nudged = []',
      'nudge.on_trigger(lambda n: nudged.append(1))',
      'target = CaretTarget()',
      'ask = w.Button(description="focus the target")',
      'ask.on_click(lambda b: target.focus())',
      'frame = CaretFrame([w.HBox([back, close]), header, clickable, nudge, target, ask])',
      'frame'
    ].join('\n')
  );
  const frame = await cell.widget('.tabloom-caretframe');
  const svgs = frame.locator('.tabloom-glyph-button svg');
  assert.equal(await svgs.count(), 2);
  assert.equal(await svgs.nth(0).getAttribute('viewBox'), '0 -8 48 48');
  const closeBox = await svgs.nth(1).boundingBox();
  assert.ok(Math.abs(closeBox.width - 12) < 0.5 && Math.abs(closeBox.height - 12) < 0.5, JSON.stringify(closeBox));
  // The title is plain text, not markup.
  assert.equal(await frame.locator('.tabloom-tab-title').first().innerText(), 'Data <b>frame</b>');
  assert.equal(await frame.locator('.tabloom-tab-close:visible').count(), 1);
  await cell.screenshot('glyphs-tabs-boxes');

  // The focus target takes the focus when the kernel asks after a click in the page.
  await frame.getByRole('button', { name: 'focus the target' }).click();
  await nb.page.waitForFunction(() => document.activeElement?.classList.contains('tabloom-carettarget'));
  // The nudge answered once when shown; it answers each trigger.
  assert.equal(await nb.eval('print(len(nudged))'), '1');
  await nb.eval('nudge.trigger()');
  await nb.eval('import time; time.sleep(0.5)');
  assert.equal(await nb.eval('print(len(nudged))'), '2');

  await frame.locator('.tabloom-glyph-button').nth(1).click();
  await frame.locator('.tabloom-tab-title', { hasText: 'Data' }).click();
  await frame.locator('.tabloom-tab-close').first().click();
  await frame.getByText('click me').click();
  assert.equal(await nb.eval('print(events)'), "['close', 'tab', 'tab closed', 'box']");

  // A focus request from the kernel brings the focus back to the target; one that comes
  // while the user types in a notebook cell leaves the cell its focus.
  await frame.getByRole('button', { name: 'focus the target' }).click();
  await nb.page.waitForFunction(() => document.activeElement?.classList.contains('tabloom-carettarget'));
  await nb.eval('target.focus()');
  assert.equal(await nb.page.evaluate(() => !!document.activeElement?.classList.contains('tabloom-carettarget')), false);
});

lab.test('the browser check notice is hidden where the extension is loaded', async (nb) => {
  const cell = await nb.run(
    'import ipywidgets as w\nfrom tabloom.widgets import BrowserCheck\nw.VBox([BrowserCheck(), w.HTML("after the notice")])'
  );
  await cell.widget('.widget-vbox');
  await cell.outputs.getByText('after the notice').waitFor();
  assert.equal(await cell.outputs.locator('.tabloom-browser-check').count(), 1);
  assert.equal(await cell.outputs.locator('.tabloom-browser-check').isVisible(), false);
});

// Each style sheet in the page makes every restyle of every element dearer: views that each
// left one behind slowed the whole notebook down as a session went on.
lab.test('interfaces and summaries leave no style sheets in the page', async (nb) => {
  await nb.eval(
    "import pandas as pd\nimport tabloom as tbm\ndf = pd.DataFrame({'n': [1.5, 2.0, None, 4.0], 's': list('abca')})"
  );
  const views = [
    { code: 'tbm.show(df)', shown: '.tabloom-browser-check-retired' },
    { code: "tbm.plot(df, 'n')", shown: '.tabloom-styled-df td' },
    { code: "tbm.plot(df, 's')", shown: '.tabloom-styled-df td' }
  ];
  const sheets = () => nb.page.evaluate(() => document.styleSheets.length);
  const round = async () => {
    const cells = [];
    for (const { code, shown } of views) {
      const cell = await nb.run(code);
      await cell.outputs.locator(shown).first().waitFor({ state: 'attached' });
      cells.push(cell);
    }
    return cells;
  };
  await round(); // the first views may load the page's own sheets
  const before = await sheets();
  const [show, , category] = await round();
  assert.equal(await sheets(), before);
  // the interface's notice stays hidden once its sheet is gone; the tables' cells keep their styles
  assert.equal(await show.outputs.locator('.tabloom-browser-check-retired').count(), 1);
  assert.equal(await show.outputs.locator('.tabloom-browser-check').isVisible(), false);
  const bars = category.outputs.locator('.tabloom-styled-df td[style*="linear-gradient"]');
  await bars.first().waitFor();
});
