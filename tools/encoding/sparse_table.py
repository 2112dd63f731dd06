"""Emits the engine's three-level sparse lookup tables as C++ source.

A table maps 16-bit codes to values. Level one is indexed by the high byte and
names a page; a page lists, for each of its eight groups of 32 codes, a group
number; a group holds 32 entries. Group 0 is all zeros and identical groups
are shared, so a lookup is three array indexings and unused ranges cost one
byte of level one. An entry of 0 means "no mapping".

The C++ side (src/encoding/encoding_tables.h, TSparseTable) reads
    entries[groups[pages[code >> 8] * 8 + ((code >> 5) & 7)] * 32 + (code & 31)]
"""


def build(mapping):
    """mapping: dict code (0..0xFFFF) -> value (non-zero int).
    Returns (pages[256], groups[], entries[]) as lists of ints."""
    for code, value in mapping.items():
        if not 0 <= code <= 0xFFFF:
            raise ValueError("code out of range: %x" % code)
        if value == 0:
            raise ValueError("zero value for %x would read as 'no mapping'" % code)
    group_ids = {(0,) * 32: 0}
    entries = [0] * 32
    page_ids = {(0,) * 8: 0}
    groups = [0] * 8
    pages = []
    for high in range(256):
        page = []
        for g in range(8):
            base = high * 256 + g * 32
            group = tuple(mapping.get(base + i, 0) for i in range(32))
            if group not in group_ids:
                group_ids[group] = len(group_ids)
                entries.extend(group)
            page.append(group_ids[group])
        page = tuple(page)
        if page not in page_ids:
            page_ids[page] = len(page_ids)
            groups.extend(page)
        pages.append(page_ids[page])
    if len(page_ids) > 256:
        raise ValueError("too many distinct pages for 8-bit page numbers")
    return pages, groups, entries


def lookup(tables, code):
    """Reads a built table the way the C++ code does (for self-checks)."""
    pages, groups, entries = tables
    return entries[groups[pages[code >> 8] * 8 + ((code >> 5) & 7)] * 32 + (code & 31)]


def _array(ctype, name, values, per_line, width):
    lines = ["static const %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        chunk = values[i:i + per_line]
        lines.append("    " + ", ".join("0x%0*X" % (width, v) for v in chunk) + ",")
    lines.append("};")
    return "\n".join(lines)


def emit(name, value_type, mapping, comment):
    """C++ definition of `const TSparseTable<value_type> name`, checked
    against the mapping before it is returned."""
    tables = build(mapping)
    for code in range(0x10000):
        if lookup(tables, code) != mapping.get(code, 0):
            raise AssertionError("sparse table %s disagrees at %x" % (name, code))
    pages, groups, entries = tables
    width = 8 if value_type == "uint32_t" else 4
    per_line = 8 if width == 8 else 12
    parts = [
        "// %s" % comment,
        "// %d codes in %d groups of 32." % (len(mapping), len(entries) // 32),
        _array("uint8_t", name + "Pages", pages, 16, 2),
        _array("uint16_t", name + "Groups", groups, 12, 4),
        _array(value_type, name + "Entries", entries, per_line, width),
        "const TSparseTable<%s> %s = {%sPages, %sGroups, %sEntries};" % (value_type, name, name, name, name),
    ]
    return "\n".join(parts) + "\n"


def header(generator, rerun, includes):
    lines = [
        "// GENERATED FILE - do not edit by hand.",
        "// Written by %s; to regenerate run:" % generator,
        "//   %s" % rerun,
    ]
    lines.append("// clang-format off")
    for inc in includes:
        lines.append('#include "%s"' % inc)
    return "\n".join(lines) + "\n"
