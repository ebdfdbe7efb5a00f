'use strict';
// node's side of the reference benchmark: the pinned citeproc-js, the packed
// style and locale, the same runner as the application's page.
//   node bench-node.cjs <packed folder> <style id> <items.json> <runs>
// Prints {load, build, format: [ms per run]} as JSON.
const fs = require('fs');
const path = require('path');
const [dir, style, itemsFile, runsText] = process.argv.slice(2);
const now = () => Number(process.hrtime.bigint()) / 1e6;
const t0 = now();
global.CSL = require(path.join(dir, 'citeproc.js'));
const runner = require(path.join(dir, 'engine.js'));
const read = (name) => JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
runner.setLocale(read('locale-en-US.json'));
runner.addStyle(style, read(`style-${style}.json`));
const t1 = now();
runner.prepare(style);
const t2 = now();
const items = JSON.parse(fs.readFileSync(itemsFile, 'utf8'));
const format = [];
for (let i = 0; i < Number(runsText); ++i) {
  const s = now();
  const r = runner.format(style, items);
  if (r.error) throw new Error(r.error);
  format.push(now() - s);
}
process.stdout.write(JSON.stringify({ load: t1 - t0, build: t2 - t1, format }));
