#!/usr/bin/env node
// Writes tests/data/tween/easing_reference.json: expected values of every
// easing curve, computed by an independent implementation of the same
// equations (the npm package jquery.easing, release 1.3.x, whose functions
// take (x, t, b, c, d[, s]) like ours), so the engine's curves are checked
// against code we did not write. The file is committed: the test suite does
// not need node.
//
// Set-up (outside the repository) and run:
//   mkdir -p /tmp/easing-ref13 && (cd /tmp/easing-ref13 && npm install jquery.easing@1.3.2)
//   mkdir -p /tmp/easing-ref14 && (cd /tmp/easing-ref14 && npm install jquery.easing@1.4.1)
//   node tools/tween/gen_easing_reference.js \
//       /tmp/easing-ref13/node_modules/jquery.easing/jquery.easing.js \
//       [/tmp/easing-ref14/node_modules/jquery.easing/jquery.easing.js] \
//       > tests/data/tween/easing_reference.json
//
// The optional second file (release 1.4.x, rewritten on a 0..1 progress
// scale with its own constants) cross-checks the first before anything is
// written: the two must agree on every sampled point.
//
// The package's constants are double precision; the engine's are single
// precision widened to double. The test's tolerance accounts for that.
'use strict';

const fs = require('fs');
const vm = require('vm');

// Loads a jquery.easing script into a sandbox whose jQuery is a stub: the
// plugin only needs an `easing` table and `extend`.
function loadEasing(path) {
  const jQuery = { easing: {}, extend: Object.assign };
  const sandbox = { jQuery, Math };
  vm.createContext(sandbox);
  vm.runInContext(fs.readFileSync(path, 'utf8'), sandbox, { filename: path });
  return jQuery.easing;
}

const args = process.argv.slice(2);
if (args.length < 1 || args.length > 2) {
  process.stderr.write('usage: gen_easing_reference.js JQUERY_EASING_1_3_JS [JQUERY_EASING_1_4_JS]\n');
  process.exit(2);
}
const easing = loadEasing(args[0]);
const modern = args[1] ? loadEasing(args[1]) : null;

// Engine names in index order and the package's function names.
const families = ['quad', 'cubic', 'quart', 'quint', 'expo', 'circ', 'sine', 'back', 'elastic', 'bounce'];
const curves = [{ name: 'none', fn: null }];
for (const family of families) {
  const cap = family[0].toUpperCase() + family.slice(1);
  curves.push({ name: 'easein_' + family, fn: 'easeIn' + cap });
  curves.push({ name: 'easeout_' + family, fn: 'easeOut' + cap });
  curves.push({ name: 'easeinout_' + family, fn: 'easeInOut' + cap });
}
for (const curve of curves) {
  if (curve.fn && typeof easing[curve.fn] !== 'function') {
    throw new Error('jquery.easing has no ' + curve.fn);
  }
}

// The package has no linear curve: this one line is the only expected value
// not computed by it.
function linear(t, b, c, d) {
  return (c * t) / d + b;
}

// Start, change and duration sets: unit, a realistic pixel move, a negative
// change from a non-zero start, fractional values over an odd duration.
const shapes = [
  { b: 0, c: 1, d: 1000 },
  { b: 100, c: -250, d: 700 },
  { b: 0.25, c: 0.75, d: 333 },
];
// Times: 33 evenly spaced (ends and in-out midpoint included) plus points
// that fall between the even ones.
function times(d) {
  const out = [];
  for (let k = 0; k <= 32; k++) out.push((d * k) / 32);
  for (const f of [0.0123, 0.1, 0.2963, 0.3636, 0.4999, 0.5001, 0.7071, 0.7272, 0.9, 0.9091, 0.9876]) {
    out.push(d * f);
  }
  out.sort((p, q) => p - q);
  return out;
}

const cases = [];
curves.forEach((curve, index) => {
  const overshoots = curve.name.endsWith('_back') ? [0, 2.5, 0.8] : [0];
  for (const s of overshoots) {
    for (const { b, c, d } of shapes) {
      const points = times(d).map((t) => {
        let value;
        if (!curve.fn) value = linear(t, b, c, d);
        else if (s !== 0) value = easing[curve.fn](t / d, t, b, c, d, s);
        else value = easing[curve.fn](t / d, t, b, c, d);
        if (!Number.isFinite(value)) throw new Error(`${curve.name}(${t}) is not finite`);
        return [t, value];
      });
      cases.push({ name: curve.name, index, overshoot: s, b, c, d, points });
    }
  }
});

if (modern) {
  // Release 1.4.x computes f(x) with x = t / d on the unit shape.
  let worst = 0;
  for (const curve of curves) {
    if (!curve.fn) continue;
    for (const t of times(1)) {
      const classic = easing[curve.fn](t, t, 0, 1, 1);
      const other = modern[curve.fn](t);
      worst = Math.max(worst, Math.abs(classic - other));
      if (Math.abs(classic - other) > 1e-12) {
        throw new Error(`${curve.fn}(${t}): 1.3 gives ${classic}, 1.4 gives ${other}`);
      }
    }
  }
  process.stderr.write(`cross-check with the second implementation: worst difference ${worst}\n`);
}

// One case per line keeps diffs of the committed file readable.
const lines = cases.map((k) => '  ' + JSON.stringify(k));
process.stdout.write(
  '{\n"generator": "tools/tween/gen_easing_reference.js",\n' +
    '"reference": "jquery.easing ' + (JSON.parse(fs.readFileSync(args[0].replace(/[^/]*$/, 'package.json'), 'utf8')).version) + '",\n' +
    '"cases": [\n' + lines.join(',\n') + '\n]\n}\n'
);
