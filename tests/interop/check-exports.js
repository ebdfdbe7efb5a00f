'use strict';
// Reads Vesklore's BibTeX, RIS and CSL-JSON exports back with citation-js
// and checks every record against what the fixture writer says it holds:
// title, authors (with particles and suffixes), year, DOI, the container
// (journal, book, proceedings or site), a thesis's university and a
// report's body and number, and the type the reader should arrive at.
// The RIS is read a second time with another reader
// (biblatex-csl-converter), which splits a name without a comma into given
// and family names: a corporate author must come back whole there too.
//   node check-exports.js <folder with references.* and expected.json>
const fs = require('fs');
const path = require('path');
const { Cite } = require('@citation-js/core');
require('@citation-js/plugin-bibtex');
require('@citation-js/plugin-ris');
require('@citation-js/plugin-csl');
const { RISParser, CSLExporter } = require('biblatex-csl-converter');

const dir = process.argv[2];
const read = (name) => fs.readFileSync(path.join(dir, name), 'utf8');
const expected = JSON.parse(read('expected.json'));

// The CSL type a reader gives back for what we write. Several CSL types go
// out as @misc / GEN on purpose (the formats have nothing closer), so they
// come back as "document".
const bibtexReadBack = {
  article: 'article-journal', book: 'book', incollection: 'chapter', inbook: 'chapter',
  inproceedings: 'paper-conference', phdthesis: 'thesis', mastersthesis: 'thesis', techreport: 'report',
  unpublished: 'manuscript', software: 'software', misc: 'document',
};
const risReadBack = {
  JOUR: 'article-journal', BOOK: 'book', CHAP: 'chapter', CONF: 'paper-conference', THES: 'thesis',
  RPRT: 'report', ELEC: 'webpage', DATA: 'dataset', MPCT: 'broadcast', GEN: 'document',
  NEWS: 'article-newspaper', MGZN: 'article-magazine', ENCYC: 'entry-encyclopedia', STAND: 'standard',
  UNPB: 'manuscript', COMP: 'software', PAT: 'patent', ART: 'graphic', PCOMM: 'personal_communication',
  MAP: 'map', STAT: 'legislation', BILL: 'bill', CASE: 'legal_case', HEAR: 'hearing', SOUND: 'song',
};
// RIS gives some tags a meaning of their own per type: for a film AU is the
// director. (For a conference paper PY is the year of the event: the writer
// puts the publication date in DA too, so it comes back as "issued".)
const risAuthorRole = { MPCT: 'director' };
const risYearDate = {};
// Where the reader puts the container title, per type written. BibTeX has a
// container field for these types only (a web page's site is where it was
// published); the RIS reader reads JO for these types only.
const bibtexContainer = {
  article: 'container-title', incollection: 'container-title', inproceedings: 'container-title',
  inbook: 'container-title', misc: 'publisher',
};
const risContainer = { JOUR: 'container-title', CHAP: 'container-title', CONF: 'container-title' };

const failures = [];
const fail = (format, key, what, got, want) =>
  failures.push(`${format} ${key}: ${what} is ${JSON.stringify(got)}, expected ${JSON.stringify(want)}`);

// Natural order, as the fixture writer gives it: "Ada van Dam, Jr.".
const nameText = (n) => {
  const text = n.literal
    || [n.given, n['dropping-particle'], n['non-dropping-particle'], n.family].filter(Boolean).join(' ')
       + (n.suffix ? `, ${n.suffix}` : '');
  return text.replace(/\s+/g, ' ').trim();
};
const yearOf = (date) => (date && date['date-parts'] && date['date-parts'][0] ? Number(date['date-parts'][0][0]) : undefined);

function compare(format, want, got, expectedType, authorRole, dateKey, containerKey) {
  const key = want.key;
  if (!got) {
    fail(format, key, 'record', 'missing', 'present');
    return;
  }
  if ((got.title || '') !== want.title) fail(format, key, 'title', got.title, want.title);
  const authors = (got[authorRole] || []).map(nameText);
  if (JSON.stringify(authors) !== JSON.stringify(want.authors)) fail(format, key, 'authors', authors, want.authors);
  const year = yearOf(got[dateKey]);
  if (year !== want.year) fail(format, key, 'year', year, want.year);
  if ((got.DOI || undefined) !== want.DOI) fail(format, key, 'DOI', got.DOI, want.DOI);
  if (got.type !== expectedType) fail(format, key, 'type', got.type, expectedType);
  if (want.container !== undefined && containerKey && got[containerKey] !== want.container)
    fail(format, key, `container (${containerKey})`, got[containerKey], want.container);
  if (want.publisher !== undefined && got.publisher !== want.publisher)
    fail(format, key, 'university or institution (publisher)', got.publisher, want.publisher);
  if (want.number !== undefined && got.number !== want.number) fail(format, key, 'report number', got.number, want.number);
  checkCorporate(format, want, got[authorRole]);
}

// An organisation comes back whole, as a literal or as a family name with
// no given name split off ("World Health" + "Organization" is wrong).
function checkCorporate(format, want, names) {
  for (const org of want.corporate || []) {
    const whole = (names || []).some((n) => (n.literal === org || n.family === org) && !n.given);
    if (!whole) fail(format, want.key, `organisation ${JSON.stringify(org)}`, names, 'kept whole');
  }
}

function parse(format, text, forceType) {
  try {
    return new Cite(text, { forceType }).data;
  } catch (e) {
    failures.push(`${format}: does not parse: ${e.message}`);
    return [];
  }
}

// BibTeX: records found by their key.
const bib = parse('BibTeX', read('references.bib'), '@bibtex/text');
if (bib.length !== expected.length) fail('BibTeX', '*', 'record count', bib.length, expected.length);
for (const want of expected) {
  const got = bib.find((d) => d['citation-key'] === want.key);
  compare('BibTeX', want, got, bibtexReadBack[want.bibtexType], 'author', 'issued', bibtexContainer[want.bibtexType]);
}

// RIS: records in export order.
const ris = parse('RIS', read('references.ris'), '@ris/file');
if (ris.length !== expected.length) fail('RIS', '*', 'record count', ris.length, expected.length);
expected.forEach((want, i) => {
  compare('RIS', want, ris[i], risReadBack[want.risType], risAuthorRole[want.risType] || 'author',
          risYearDate[want.risType] || 'issued', risContainer[want.risType]);
});

// RIS as text: one AU line per person; only a corporate name (no comma
// inside) ends in a comma, the mark of a name without a given part.
for (const line of read('references.ris').split('\n')) {
  if (!/^(AU|ED|A4)  - /.test(line)) continue;
  const value = line.slice(6);
  if (/;\s*$/.test(value) || /,\s*$/.test(value) && value.replace(/,\s*$/, '').includes(','))
    failures.push(`RIS: name line ends in a separator: ${line}`);
}

// RIS through a second reader: records in export order. It puts particles
// in the family name, makes titles sentence case and knows fewer types, so
// those are compared as it reads them.
const secondRisType = { JOUR: 'article-journal', BOOK: 'book', CHAP: 'chapter', CONF: 'paper-conference',
                        THES: 'thesis', RPRT: 'report' };
let second = [];
try {
  const parsed = new RISParser(read('references.ris')).parse();
  if (parsed.errors.length) failures.push(`RIS (second reader): errors ${JSON.stringify(parsed.errors)}`);
  const csl = new CSLExporter(parsed.entries).parse();
  second = Object.keys(parsed.entries).map((k) => csl[k]);
} catch (e) {
  failures.push(`RIS (second reader): does not parse: ${e.message}`);
}
if (second.length !== expected.length) fail('RIS (second reader)', '*', 'record count', second.length, expected.length);
expected.forEach((want, i) => {
  const got = second[i];
  const format = 'RIS (second reader)';
  if (!got) return;
  if ((got.title || '').toLowerCase() !== want.title.toLowerCase()) fail(format, want.key, 'title', got.title, want.title);
  const authors = (got.author || []).map(nameText);
  if (JSON.stringify(authors) !== JSON.stringify(want.authors.map((a) => a.replace(/, .*$/, ''))))
    fail(format, want.key, 'authors', authors, want.authors);
  if (yearOf(got.issued) !== want.year) fail(format, want.key, 'year', yearOf(got.issued), want.year);
  checkCorporate(format, want, got.author);
  if (secondRisType[want.risType] && got.type !== secondRisType[want.risType])
    fail(format, want.key, 'type', got.type, secondRisType[want.risType]);
  if (want.publisher !== undefined && got.publisher !== want.publisher)
    fail(format, want.key, 'university or institution (publisher)', got.publisher, want.publisher);
});

// CSL-JSON as text: every item has its id (the schema requires one), and no
// two share one.
try {
  const raw = JSON.parse(read('references.json'));
  const ids = raw.map((item) => item.id);
  raw.forEach((item, i) => {
    if (typeof item.id !== 'string' || item.id === '') fail('CSL-JSON', expected[i] ? expected[i].key : i, 'id', item.id, 'a text');
  });
  if (new Set(ids).size !== ids.length) failures.push(`CSL-JSON: ids repeat: ${JSON.stringify(ids)}`);
  expected.forEach((want, i) => {
    if (want.key && raw[i] && raw[i].id !== want.key) fail('CSL-JSON', want.key, 'id', raw[i].id, want.key);
  });
} catch (e) {
  failures.push(`CSL-JSON: not JSON: ${e.message}`);
}

// CSL-JSON: the types come back exactly.
let csl = [];
try {
  csl = parse('CSL-JSON', JSON.parse(read('references.json')), '@csl/list+object');
} catch (e) {
  failures.push(`CSL-JSON: not JSON: ${e.message}`);
}
if (csl.length !== expected.length) fail('CSL-JSON', '*', 'record count', csl.length, expected.length);
expected.forEach((want, i) => compare('CSL-JSON', want, csl[i], want.cslType, 'author', 'issued', 'container-title'));

if (failures.length) {
  console.error(failures.join('\n'));
  console.error(`${failures.length} mismatch(es)`);
  process.exit(1);
}
console.log(`${expected.length} records read back alike from BibTeX, RIS and CSL-JSON`);
