#!/usr/bin/env python3
"""Writes the rune property and case mapping tables (rune_tables.cc).

Usage:
  make_rune_tables.py UCD_DIR > src/i18n/utf8/rune_tables.cc

UCD_DIR is the directory of the npm package @unicode/unicode-6.1.0 (the
Unicode 6.1 character database as JavaScript modules), e.g.
  mkdir -p /tmp/ucd && cd /tmp/ucd && npm install @unicode/unicode-6.1.0
  make_rune_tables.py /tmp/ucd/node_modules/@unicode/unicode-6.1.0

Sets of runes come from the General_Category ranges, mappings from the
Simple_Case_Mapping tables. Each property or mapping is split into up to
three tables, in this order:
  ranges       runs of consecutive runes (for a mapping: with one delta),
               at least two runes long;
  alternating  runs of every other rune (one delta), at least two runes;
  singletons   whatever is left.
Mapping deltas are stored plus kRuneTableBias so that every value is
positive.
"""

import base64
import gzip
import json
import os
import re
import sys

RUNE_TABLE_BIAS = 1 << 20
MAX_RUNE = 0x10FFFF

# The ideograph blocks the engine has always treated as ideographic.
IDEOGRAPHIC_RANGES = [
    (0x3006, 0x3007), (0x3021, 0x3029), (0x3038, 0x303A), (0x3400, 0x4DB5),
    (0x4E00, 0x9FBB), (0xF900, 0xFA2D), (0x20000, 0x2A6D6),
    (0x2F800, 0x2FA1D),
]

# White space: the C locale's, the separators, NEL and the byte order mark.
# U+180E MONGOLIAN VOWEL SEPARATOR is not space.
SPACE_RANGES = [
    (0x0009, 0x000D), (0x0020, 0x0020), (0x0085, 0x0085), (0x00A0, 0x00A0),
    (0x1680, 0x1680), (0x2000, 0x200A), (0x2028, 0x2029), (0x202F, 0x202F),
    (0x205F, 0x205F), (0x3000, 0x3000), (0xFEFF, 0xFEFF),
]

_BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'
_BASE64_VALUE = {c: i for i, c in enumerate(_BASE64)}


def _decode_deltas(text):
  """Decodes the package's variable-length base64 numbers."""
  out = []
  i = 0
  while i < len(text):
    x = _BASE64_VALUE[text[i]]
    i += 1
    kind = x & 56
    extra = {32: 1, 40: 1, 48: 2, 56: 3}.get(kind, 0)
    if extra:
      x &= 15 if extra == 1 else 7
      for _ in range(extra):
        x = x << 6 | _BASE64_VALUE[text[i]]
        i += 1
    out.append(x)
  return out


def read_set(ucd, prop):
  """The runes of a property value, e.g. General_Category/Decimal_Number."""
  with open(os.path.join(ucd, prop, 'ranges.mjs')) as f:
    encoded = re.search(r"decodeRanges\('([^']*)'\)", f.read()).group(1)
  numbers = _decode_deltas(encoded)
  runes = set()
  end = -1
  for i in range(1, len(numbers), 2):
    begin = end + 1 + numbers[i - 1]
    end = begin + 1 + numbers[i]
    runes.update(range(begin, end))
  return runes


def read_mapping(ucd, prop):
  """A rune-to-rune mapping, without the runes that map to themselves."""
  with open(os.path.join(ucd, prop, 'code-points.mjs')) as f:
    encoded = re.search(r"Buffer\.from\('([^']*)'", f.read()).group(1)
  pairs = json.loads(gzip.decompress(base64.b64decode(encoded)))
  return {int(k): int(v) for k, v in pairs if int(k) != int(v)}


def split_runs(values, step):
  """Takes runs of at least two keys, step apart, with one value each.

  values maps rune -> value (a delta, or True for a property). Returns the
  runs as (lo, hi, value) and removes their runes from values.
  """
  runs = []
  for start in sorted(values):
    if start not in values:
      continue
    value = values[start]
    stop = start
    while values.get(stop + step) == value:
      stop += step
    if stop == start:
      continue
    runs.append((start, stop, value))
    for r in range(start, stop + 1, step):
      del values[r]
  return runs


def split_table(values, alternating):
  values = dict(values)
  ranges = split_runs(values, 1)
  pairs = split_runs(values, 2) if alternating else []
  singletons = sorted(values.items())
  return ranges, pairs, singletons


def check_disjoint_sorted(*tables):
  for table in tables:
    for a, b in zip(table, table[1:]):
      assert a[0] < b[0], (a, b)


class Writer:
  """Collects the arrays (file-local) and the exported table records."""

  def __init__(self):
    self.arrays = []
    self.tables = []

  def array(self, ctype, name, items, per_line):
    self.arrays.append('const %s %s[] = {' % (ctype, name))
    for i in range(0, len(items), per_line):
      self.arrays.append('    ' + ' '.join(items[i:i + per_line]))
    self.arrays.append('};')
    self.arrays.append('')
    return name

  def _table(self, record, name, parts):
    self.tables.append('const %s k%sTable = {' % (record, name))
    self.tables.append('    %s, %d, %s, %d, %s, %d};' %
                       tuple(x for part in parts for x in part))

  def property_table(self, name, ranges, pairs, singletons):
    check_disjoint_sorted(ranges, pairs, singletons)
    parts = []
    for kind, table in (('Ranges', ranges), ('Alternating', pairs)):
      if table:
        parts.append((self.array('RuneRange', 'k%s%s' % (name, kind),
                                 ['{0x%04X, 0x%04X},' % (lo, hi)
                                  for lo, hi, _ in table], 4), len(table)))
      else:
        parts.append(('nullptr', 0))
    if singletons:
      parts.append((self.array('int32', 'k%sSingletons' % name,
                               ['0x%04X,' % r for r, _ in singletons], 8),
                    len(singletons)))
    else:
      parts.append(('nullptr', 0))
    self._table('RunePropertyTable', name, parts)

  def mapping_table(self, name, ranges, pairs, singletons):
    check_disjoint_sorted(ranges, pairs, singletons)
    parts = []
    for kind, table in (('Ranges', ranges), ('Alternating', pairs)):
      if table:
        parts.append((self.array(
            'RuneRangeDelta', 'k%s%s' % (name, kind),
            ['{0x%04X, 0x%04X, %d},' % (lo, hi, delta + RUNE_TABLE_BIAS)
             for lo, hi, delta in table], 3), len(table)))
      else:
        parts.append(('nullptr', 0))
    if singletons:
      parts.append((self.array(
          'RuneDelta', 'k%sSingletons' % name,
          ['{0x%04X, %d},' % (r, delta + RUNE_TABLE_BIAS)
           for r, delta in singletons], 4), len(singletons)))
    else:
      parts.append(('nullptr', 0))
    self._table('RuneMappingTable', name, parts)


def main(argv):
  if len(argv) != 2:
    sys.stderr.write(__doc__)
    return 2
  ucd = argv[1]

  letters = read_set(ucd, 'General_Category/Letter')
  digits = read_set(ucd, 'General_Category/Decimal_Number')
  upper_letters = read_set(ucd, 'General_Category/Uppercase_Letter')
  lower_letters = read_set(ucd, 'General_Category/Lowercase_Letter')
  to_upper = read_mapping(ucd, 'Simple_Case_Mapping/Uppercase')
  to_lower = read_mapping(ucd, 'Simple_Case_Mapping/Lowercase')
  to_title = read_mapping(ucd, 'Simple_Case_Mapping/Titlecase')
  for mapping in (to_upper, to_lower, to_title):
    assert all(0 <= r <= MAX_RUNE for kv in mapping.items() for r in kv)

  # A rune is upper (lower, title) case when some other rune maps to it, or
  # for upper and lower when its category says so.
  upper = upper_letters | set(to_upper.values())
  lower = lower_letters | set(to_lower.values())
  title = set(to_title.values())

  w = Writer()

  def as_property(runes):
    return {r: True for r in runes}

  w.property_table('Ideographic', [(lo, hi, True)
                                   for lo, hi in IDEOGRAPHIC_RANGES], [], [])
  w.property_table('Space', [(lo, hi, True) for lo, hi in SPACE_RANGES], [],
                   [])
  digit_tables = split_table(as_property(digits), alternating=False)
  # Digits come in runs of ten.
  assert not digit_tables[2]
  w.property_table('Digit', *digit_tables)
  w.property_table('Alpha', *split_table(as_property(letters), False))
  w.property_table('Upper', *split_table(as_property(upper), True))
  w.property_table('Lower', *split_table(as_property(lower), True))
  w.property_table('Title', *split_table(as_property(title), True))

  def as_deltas(mapping):
    return {r: m - r for r, m in mapping.items()}

  w.mapping_table('ToUpper', *split_table(as_deltas(to_upper), True))
  w.mapping_table('ToLower', *split_table(as_deltas(to_lower), True))
  w.mapping_table('ToTitle', *split_table(as_deltas(to_title), True))

  lines = [
      '// Generated by i18n/utf8/gen/make_rune_tables.py from the Unicode 6.1',
      '// character database. Do not edit.',
      '',
      '#include "i18n/utf8/rune_tables.h"',
      '',
      '// clang-format off',
      'namespace rune_tables {',
      'namespace {',
      '',
  ] + w.arrays + ['}  // namespace', ''] + w.tables + [
      '',
      '}  // namespace rune_tables',
      '// clang-format on',
  ]
  sys.stdout.write('\n'.join(lines) + '\n')
  return 0


if __name__ == '__main__':
  sys.exit(main(sys.argv))
