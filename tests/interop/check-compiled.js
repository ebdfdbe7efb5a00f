'use strict';
// Reads the typeset bibliographies (pdftotext of the PDFs compile-bibtex.sh
// made) and finds every fixture item in them: its title, each of its
// people in natural order and its year, all in one numbered entry.
//   node check-compiled.js <expected.json> <text of a PDF>...
const fs = require('fs');

const [expectedFile, ...texts] = process.argv.slice(2);
const expected = JSON.parse(fs.readFileSync(expectedFile, 'utf8'));

// What survives line breaking and typesetting: no white space, hyphens
// (a word broken at the end of a line) or commas (the styles put them
// between a name and its suffix or not), ligatures as letters, curly
// quotes as straight ones.
const normal = (s) => s.normalize('NFKC')
  .replace(/[\u2018\u2019]/g, "'").replace(/[\u201C\u201D]/g, '"')
  .replace(/[\s\u00A0\u00AD,\-\u2010\u2013]/g, '');
// Only Latin text is typeset by the document's fonts; other scripts print
// as "?" and are not looked for.
const latin = (s) => [...s].every((c) => c.codePointAt(0) < 0x180);

let failures = 0;
for (const file of texts) {
  const text = fs.readFileSync(file, 'utf8');
  // Entries are numbered "[1]", "[2]"… at the start of a line.
  const entries = text.split(/^\f?\[\d+\]/m).slice(1).map(normal);
  const label = file;
  if (entries.length !== expected.length) {
    console.error(`${label}: ${entries.length} entries typeset, expected ${expected.length}`);
    failures++;
  }
  let checked = 0;
  const notLatin = [];
  for (const want of expected) {
    if (!latin(want.title)) {
      notLatin.push(want.key);
      continue;
    }
    const title = normal(want.title);
    const found = entries.filter((e) => e.includes(title));
    if (found.length === 0) {
      console.error(`${label}: ${want.key}: title not found: ${JSON.stringify(want.title.slice(0, 120))}`);
      failures++;
      continue;
    }
    const entry = found.find((e) => want.names.every((n) => !latin(n) || e.includes(normal(n)))
                                    && (!want.year || e.includes(want.year)));
    if (!entry) {
      console.error(`${label}: ${want.key}: names ${JSON.stringify(want.names)} or year ${want.year} not in its entry: `
                    + found[0].slice(0, 300));
      failures++;
      continue;
    }
    checked++;
  }
  console.log(`${label}: ${checked} of ${expected.length} entries found with their title, names and year`
              + (notLatin.length ? `; not in a Latin script, so not looked for: ${notLatin.join(', ')}` : ''));
}
if (failures) {
  console.error(`${failures} mismatch(es)`);
  process.exit(1);
}
