#!/usr/bin/env node
// Writes lib/runetables.cpp from the Unicode 7.0 database: general categories and
// bidirectional classes from the npm package unicode-7.0.0, simple case mappings from
// UnicodeData.txt (a later version; only mappings between code points assigned in 7.0).
//   node lib/gen/runetables.js NODE_MODULES/unicode-7.0.0 UnicodeData.txt > lib/runetables.cpp
// With --counts it prints the row counts instead, also for the reading in which the
// database's first-and-last blocks hold letters only at their two ends.
'use strict';
const fs = require('fs');
const path = require('path');

const args = process.argv.slice(2);
const countsonly = args[0] === '--counts';
if (countsonly) args.shift();
const [pkg, unicodedata] = args;
const points = (kind, name) => new Set(require(path.resolve(pkg, kind, name, 'code-points.js')));
const category = name => points('General_Category', name);
const union = (...sets) => { const u = new Set(); for (const s of sets) for (const x of s) u.add(x); return u; };
const sorted = set => [...set].sort((a, b) => a - b);

const letters = union(category('Uppercase_Letter'), category('Lowercase_Letter'),
    category('Titlecase_Letter'), category('Modifier_Letter'), category('Other_Letter'));
const lower = category('Lowercase_Letter');
const upper = category('Uppercase_Letter');
const unassigned = category('Unassigned');
const controls = category('Control');
const digits = category('Decimal_Number');
const bidispace = union(points('Bidi_Class', 'Paragraph_Separator'),
    points('Bidi_Class', 'Segment_Separator'), points('Bidi_Class', 'White_Space'));
const spaces = union(category('Space_Separator'), category('Line_Separator'),
    category('Paragraph_Separator'), [...controls].filter(c => bidispace.has(c)));

// Simple case mappings, and the blocks the file gives by a first and a last line.
const toupper = new Map(), tolower = new Map(), blocks = [];
let first = null;
for (const line of fs.readFileSync(unicodedata, 'utf8').split('\n')) {
    const f = line.split(';');
    if (f.length < 15) continue;
    const cp = parseInt(f[0], 16);
    if (f[1].endsWith(', First>')) first = cp;
    else if (f[1].endsWith(', Last>')) blocks.push([first, cp]);
    const assigned = x => !unassigned.has(x);
    if (f[12] && assigned(cp) && assigned(parseInt(f[12], 16))) toupper.set(cp, parseInt(f[12], 16));
    if (f[13] && assigned(cp) && assigned(parseInt(f[13], 16))) tolower.set(cp, parseInt(f[13], 16));
}

// Runs r, r+2, ... of members whose odd neighbours are not members and whose
// members all pass ok(); at least two members, since one is simply a single.
function alternating(set, ok) {
    const rows = [], used = new Set();
    for (const r of sorted(set)) {
        if (used.has(r) || !ok(r)) continue;
        let high = r;
        while (set.has(high + 2) && !set.has(high + 1) && ok(high + 2)) high += 2;
        if (high > r) {
            rows.push([r, high]);
            for (let x = r; x <= high; x += 2) used.add(x);
        }
    }
    return { rows, used };
}

// Consecutive runs of at least two members with the same offset to their mapping.
function ranges(set, map, skip) {
    const rows = [], singles = [];
    const list = sorted(set).filter(r => !skip.has(r));
    const delta = r => map(r) - r;
    for (let i = 0; i < list.length;) {
        let j = i;
        while (j + 1 < list.length && list[j + 1] === list[j] + 1 && delta(list[j + 1]) === delta(list[i])) j++;
        if (j > i) rows.push([list[i], list[j], map(list[i])]);
        else singles.push([list[i], map(list[i])]);
        i = j + 1;
    }
    return { rows, singles };
}

function plainclass(set, withalternating) {
    const alt = withalternating ? alternating(set, () => true) : { rows: [], used: new Set() };
    // Range rows may overlap alternating rows (those are searched first), so every
    // member takes part in the consecutive runs; singles are what neither covers.
    const r = ranges(set, x => x, new Set());
    const inrange = new Set();
    for (const [lo, hi] of r.rows) for (let x = lo; x <= hi; x++) inrange.add(x);
    const singles = sorted(set).filter(x => !inrange.has(x) && !alt.used.has(x));
    return { alternating: alt.rows, ranges: r.rows.map(([lo, hi]) => [lo, hi]), singles };
}

function caseclass(set, map, partner) {
    const alt = alternating(set, r => map(r) === r + partner);
    const r = ranges(set, map, alt.used);
    return { alternating: alt.rows, ranges: r.rows, singles: r.singles };
}

const mapupper = r => toupper.get(r) ?? r;
const maplower = r => tolower.get(r) ?? r;
const tables = {
    alpha: plainclass(letters, true),
    cntrl: plainclass(controls, false),
    digit: plainclass(digits, false),
    space: plainclass(spaces, false),
    lower: caseclass(lower, mapupper, -1),
    upper: caseclass(upper, maplower, +1),
};

if (countsonly) {
    const show = (name, t) => console.log(name, t.alternating.length, t.ranges.length, t.singles.length);
    for (const [name, t] of Object.entries(tables)) show(name, t);
    // The same letters with only the two ends of each first-and-last block.
    const ends = new Set(letters);
    for (const [lo, hi] of blocks) {
        const inside = sorted(letters).filter(x => x >= lo && x <= hi);
        for (const x of inside.slice(1, -1)) ends.delete(x);
    }
    show('alpha-ends', plainclass(ends, true));
    process.exit(0);
}

const hex = x => '0x' + x.toString(16).toUpperCase().padStart(4, '0');
const out = [];
out.push('// Generated by lib/gen/runetables.js from the Unicode 7.0 database; do not edit.');
out.push('#include "runetables.h"', '', 'namespace {', '');
function emit(name, type, rows, format) {
    out.push(`constexpr ${type} ${name}rows[] = {`);
    for (let i = 0; i < rows.length; i += 4)
        out.push('    ' + rows.slice(i, i + 4).map(format).join(' '));
    out.push('};', '');
}
const pair = ([a, b]) => `{${hex(a)}, ${hex(b)}},`;
const triple = ([a, b, c]) => `{${hex(a)}, ${hex(b)}, ${hex(c)}},`;
const single = a => `${hex(a)},`;
const spans = [];
function table(name, type, rows, format) {
    if (rows.length === 0) {
        spans.push(`const std::span<const ${type}> ${name};`);
        return;
    }
    emit(name, type, rows, format);
    spans.push(`const std::span<const ${type}> ${name}(${name}rows);`);
}
table('alphaalternating', 'RuneRange', tables.alpha.alternating, pair);
table('alpharanges', 'RuneRange', tables.alpha.ranges, pair);
table('alphasingles', 'CodePoint', tables.alpha.singles, single);
table('cntrlranges', 'RuneRange', tables.cntrl.ranges, pair);
table('digitranges', 'RuneRange', tables.digit.ranges, pair);
table('spaceranges', 'RuneRange', tables.space.ranges, pair);
table('spacesingles', 'CodePoint', tables.space.singles, single);
table('loweralternating', 'RuneRange', tables.lower.alternating, pair);
table('lowerranges', 'RuneMappedRange', tables.lower.ranges, triple);
table('lowersingles', 'RuneMappedSingle', tables.lower.singles, pair);
table('upperalternating', 'RuneRange', tables.upper.alternating, pair);
table('upperranges', 'RuneMappedRange', tables.upper.ranges, triple);
table('uppersingles', 'RuneMappedSingle', tables.upper.singles, pair);
out.push('} // namespace', '', ...spans, '');
process.stdout.write(out.join('\n'));
