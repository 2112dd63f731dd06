#!/usr/bin/env python3
"""Generates the encoding detector's character-weight tables.

Run from the repository root, with Debian's manpages-ja installed:
    python3 tools/encoding/gen_frequency_table.py [MAN_DIR]
MAN_DIR defaults to /usr/share/man/ja. It rewrites
src/encoding/frequency_tables_data.cpp.

Method
  1. Corpus: every gzip'd roff page under MAN_DIR (the Japanese manual pages
     of manpages-ja). Comment lines, requests without visible text and roff
     escapes (\\f, \\(, \\*, \\s, ...) are removed; the text arguments of the
     font and heading macros (.SH, .B, .IR, ...) are kept.
  2. Every character above U+007F is counted after a round trip through
     code page 932, so the JIS-style forms count as the character Windows
     reads (U+2212 MINUS counts as U+FF0D). Only characters with both a
     double-byte Shift_JIS code and a two-byte EUC-JP code are kept.
  3. 1,691 characters: the eight pinned rows below, the 1,621 most frequent
     other characters (ties broken by code point), and 62 of the 63 half-width
     katakana.
  4. Weights. The pinned rows keep their fixed weights (U+3000 is the
     largest, 395,578, and doubles as the detector's error penalty). The
     other full-width characters get count * scale, where scale is chosen so
     that the most frequent of them lands just below the smallest pinned
     weight (84,908); nothing goes below 100. A half-width katakana weighs 1%
     of its full-width form (at least 100): legitimate half-width text is
     rare, and EUC-JP bytes read as Shift_JIS look like half-width kana, so
     they must not score much. The kana whose full-width form is rarest
     (ties: the higher byte) is left out.
  5. Keys: the Shift_JIS code Windows writes for the character (the single
     byte A1-DF for half-width kana), the EUC-JP two-byte code the engine
     writes (8E xx for half-width kana) and the code point; all three tables
     carry the same weight for a character.
"""

import collections
import glob
import gzip
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_code_tables  # noqa: E402
import sparse_table  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_CPP = os.path.join(ROOT, "src", "encoding", "frequency_tables_data.cpp")

TOTAL = 1691
HALF_KANA = 62
PINNED = {0x3000: 395578, ord("の"): 150324, ord("ー"): 122124, ord("い"): 109859,
          ord("し"): 102815, ord("。"): 91442, ord("で"): 90858, ord("、"): 84908}
MIN_WEIGHT = 100

TEXT_MACROS = {"SH", "SS", "B", "I", "BR", "BI", "IB", "IR", "RB", "RI", "SM", "SB", "TP", "IP", "HP",
               "Nd", "Sh", "Ss", "Em", "Dq", "Ql", "Pa", "Ar", "Fl", "Nm", "It", "Xr"}
ESCAPE = re.compile(r"\\(?:\(..|\[[^\]]*\]|\*\(..|\*\[[^\]]*\]|\*.|f\(..|f\[[^\]]*\]|f.|"
                    r"s[+-]?\d+|[hvwlLbDoxXkNYnm]'[^']*'|.)")


def page_text(raw):
    lines = []
    for line in raw.split("\n"):
        line = line.split('\\"', 1)[0]
        if line.startswith((".", "'")):
            parts = line[1:].strip().split(None, 1)
            if not parts or parts[0] not in TEXT_MACROS or len(parts) < 2:
                continue
            line = parts[1].replace('"', " ")
        lines.append(ESCAPE.sub(" ", line))
    return "\n".join(lines)


def corpus_counts(man_dir):
    counts = collections.Counter()
    files = sorted(glob.glob(os.path.join(man_dir, "man*", "*.gz")))
    if not files:
        sys.exit("no manual pages under %s (install manpages-ja)" % man_dir)
    for path in files:
        with gzip.open(path) as f:
            text = page_text(f.read().decode("utf-8", "replace"))
        for ch in text:
            if ord(ch) > 0x7F:
                counts[ch] += 1
    return counts, len(files)


def package_version():
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", "manpages-ja"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def main():
    man_dir = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/man/ja"
    sjis_decode, sjis_encode = gen_code_tables.cp932_tables()
    euc_two, _, euc_encode = gen_code_tables.euc_tables(sjis_decode)

    def keys(u):
        sjis = sjis_encode.get(u, 0)
        euc = euc_encode.get(u, 0)
        if sjis <= 0xFF or not 0xA1A1 <= euc <= 0xFEFE:
            return None
        return sjis, euc

    raw_counts, pages = corpus_counts(man_dir)
    counts = collections.Counter()
    for ch, n in raw_counts.items():
        try:
            data = ch.encode("cp932")
        except UnicodeEncodeError:
            continue
        if len(data) != 2:
            continue
        u = sjis_decode.get((data[0] << 8) | data[1])
        if u is not None and keys(u):
            counts[u] += n

    for u in PINNED:
        assert keys(u), hex(u)
    others = sorted((u for u in counts if u not in PINNED), key=lambda u: (-counts[u], u))
    others = others[:TOTAL - HALF_KANA - len(PINNED)]
    assert len(others) == TOTAL - HALF_KANA - len(PINNED), "corpus too small"
    scale = (min(PINNED.values()) - 1) / counts[others[0]]

    weights = dict(PINNED)  # code point -> weight
    for u in others:
        weights[u] = max(MIN_WEIGHT, int(counts[u] * scale + 0.5))

    # Half-width katakana, weighed after their full-width forms.
    half = []
    for b in range(0xA1, 0xE0):
        jis = gen_code_tables.kana_tables()[0][b - 0xA1]
        full = euc_two[jis | 0x8080]
        base = weights.get(full, int(counts.get(full, 0) * scale + 0.5))
        half.append((counts.get(full, 0), b, max(MIN_WEIGHT, base // 100)))
    dropped = min(half, key=lambda h: (h[0], -h[1]))
    half = [h for h in half if h is not dropped]
    assert len(half) == HALF_KANA

    sjis_table, euc_table, unicode_table = {}, {}, {}
    for u, weight in weights.items():
        sjis, euc = keys(u)
        sjis_table[sjis] = weight
        euc_table[euc] = weight
        unicode_table[u] = weight
    for _, b, weight in half:
        sjis_table[b] = weight
        euc_table[0x8E00 | b] = weight
        unicode_table[0xFF61 + b - 0xA1] = weight
    assert len(sjis_table) == len(euc_table) == len(unicode_table) == TOTAL
    assert max(unicode_table.values()) == 395578 and min(unicode_table.values()) >= MIN_WEIGHT

    out = [sparse_table.header("tools/encoding/gen_frequency_table.py",
                               "python3 tools/encoding/gen_frequency_table.py  (needs manpages-ja)",
                               ["encoding/encoding_tables.h"])]
    out.append("// Corpus: %d pages of manpages-ja %s; scale %.6f; half-width kana left out: %02X.\n"
               % (pages, package_version(), scale, dropped[1]))
    out.append("namespace velkora::babel {\n")
    out.append(sparse_table.emit("kSjisFrequency", "uint32_t", sjis_table,
                                 "Weight by Shift_JIS code (lead << 8 | trail, or the kana byte)."))
    out.append(sparse_table.emit("kEucFrequency", "uint32_t", euc_table,
                                 "Weight by EUC-JP two-byte code."))
    out.append(sparse_table.emit("kUnicodeFrequency", "uint32_t", unicode_table,
                                 "Weight by Unicode code point."))
    out.append("}  // namespace velkora::babel\n")
    with open(OUT_CPP, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    top = sorted(unicode_table.items(), key=lambda kv: -kv[1])[:12]
    print("wrote", OUT_CPP)
    print("top:", ", ".join("%s %d" % (chr(u), w) for u, w in top))


if __name__ == "__main__":
    main()
