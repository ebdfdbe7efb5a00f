'use strict';
// Formats CSL-JSON items with the pinned citeproc-js on the packed style and
// locale files, through the same runner the application's page runs:
//   node format-with-node.cjs <packed citeproc folder> <style id> <items.json>
// Prints {html: [...], text: [...]} (or {error}) as JSON on stdout.
const fs = require('fs');
const path = require('path');
const [dir, style, itemsFile] = process.argv.slice(2);
global.CSL = require(path.join(dir, 'citeproc.js'));
const runner = require(path.join(dir, 'engine.js'));
const read = (name) => JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
runner.setLocale(read('locale-en-US.json'));
runner.addStyle(style, read(`style-${style}.json`));
process.stdout.write(JSON.stringify(runner.format(style, JSON.parse(fs.readFileSync(itemsFile, 'utf8')))));
