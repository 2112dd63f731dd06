#!/usr/bin/env python3
"""Generates the code-page mapping tables of src/encoding/.

Run from the repository root:
    python3 tools/encoding/gen_code_tables.py
It rewrites src/encoding/encoding_tables_data.cpp and the test reference
files tests/data/encoding/cp932_reference.txt and
tests/data/encoding/cp932_reverse_reference.txt. The output depends only on
Python's own codecs, so rerunning it on any Python 3 gives the same files.

Sources and the choices made on top of them:

Shift_JIS (Windows code page 932) - Python's "cp932" codec.
  * Decoding: every double-byte code the codec decodes, except the
    user-defined area (leads F0-F9, which Python maps to private use and the
    engine leaves unmapped); single bytes A1-DF are the half-width katakana.
  * Encoding: what the codec's encoder writes for each character it decodes
    (Windows' choice among duplicates, e.g. U+2170 -> EEEF), plus the
    JIS-style forms Windows also accepts (U+301C, U+2016, U+2212, U+00A2,
    U+00A3, U+00AC, U+2014). Python already encodes all of them except
    U+2014; the script checks that Python accepts nothing else.

EUC-JP (the layout of Windows code page 51932) - Python's "euc_jp" codec.
  * JIS X 0208 as Python decodes it, with the code page 932 choices for the
    six codes where the two disagree (A1C1 FF5E, A1C2 2225, A1DD FF0D,
    A1F1 FFE0, A1F2 FFE1, A2CC FFE2); A1BD is already U+2015 in both.
  * NEC row 13 at lead AD and the NEC-selected IBM extensions at leads
    F9-FC: the cp932 characters of Shift_JIS leads 87 and ED-EE moved by the
    standard Shift_JIS -> EUC row arithmetic.
  * 8E A1-DF: half-width katakana. 8F xx yy: JIS X 0212 as Python decodes it.
  * Encoding: the inverse, two-byte codes before three-byte ones, the lowest
    two-byte code among several.

IBM extensions: Shift_JIS FA40-FC4B <-> EUC-JP. EUC F9-FC -> Shift_JIS gives
the IBM code of the same character (what Windows writes). Shift_JIS -> EUC
gives the EUC code of the same character, which lies in rows F9-FC for the
NEC-selected ones and in rows A2 or AD for the rest (Roman numerals, "because"
...), so that no IBM character is lost on the direct route.

Half-width -> full-width katakana (JIS X 0201 21-5F -> JIS X 0208), and the
voiced / semi-voiced pair tables: Unicode NFKC composition of the half-width
forms, kept where the result is in JIS X 0208.
"""

import os
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sparse_table  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_CPP = os.path.join(ROOT, "src", "encoding", "encoding_tables_data.cpp")
OUT_REF = os.path.join(ROOT, "tests", "data", "encoding", "cp932_reference.txt")
OUT_REV = os.path.join(ROOT, "tests", "data", "encoding", "cp932_reverse_reference.txt")

SJIS_LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
SJIS_TRAILS = [t for t in range(0x40, 0xFD) if t != 0x7F]

JIS_STYLE_EXTRAS = {0x301C: 0x8160, 0x2016: 0x8161, 0x2212: 0x817C, 0x00A2: 0x8191,
                    0x00A3: 0x8192, 0x00AC: 0x81CA, 0x2014: 0x815C}
EUC_CP932_CHOICES = {0xA1C1: 0xFF5E, 0xA1C2: 0x2225, 0xA1DD: 0xFF0D, 0xA1F1: 0xFFE0,
                     0xA1F2: 0xFFE1, 0xA2CC: 0xFFE2, 0xA1BD: 0x2015}


def decode(data, codec):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def sjis_to_euc(code):
    """The standard row/cell arithmetic, both bytes offset by 0x80."""
    l, t = code >> 8, code & 0xFF
    first = ((2 * l - (0x80 if (l & 0x7F) < 0x20 else 0)) | (1 if t > 0x9E else 0)) + 0x1F
    second = t + 2 if t > 0x9E else (t + 0x61 if t < 0x80 else t + 0x60)
    return ((first & 0xFF) << 8) | second


def cp932_tables():
    decode_map = {}
    for l in SJIS_LEADS:
        if 0xF0 <= l <= 0xF9:
            continue
        for t in SJIS_TRAILS:
            u = decode(bytes([l, t]), "cp932")
            if u is not None:
                decode_map[(l << 8) | t] = u
    assert len(decode_map) == 7724, len(decode_map)
    assert all(not 0xE000 <= u <= 0xF8FF for u in decode_map.values())

    encode_map = {}
    for u in sorted(set(decode_map.values())):
        data = chr(u).encode("cp932")
        assert len(data) == 2
        encode_map[u] = (data[0] << 8) | data[1]
    # Whatever else Python's encoder accepts must be one of the JIS-style forms.
    for u in range(0x80, 0x10000):
        if u in encode_map or 0xD800 <= u <= 0xDFFF or 0xE000 <= u <= 0xF8FF:
            continue
        try:
            data = chr(u).encode("cp932")
        except UnicodeEncodeError:
            continue
        if len(data) == 1:
            continue  # half-width katakana, handled below; nothing else is single-byte
        code = (data[0] << 8) | data[1]
        assert JIS_STYLE_EXTRAS.get(u) == code, "unexpected cp932 encoding %04X -> %04X" % (u, code)
    for u, code in JIS_STYLE_EXTRAS.items():
        assert u not in encode_map
        encode_map[u] = code
    assert encode_map[0x2170] == 0xEEEF

    for b in range(0xA1, 0xE0):
        u = decode(bytes([b]), "cp932")
        assert u == 0xFF61 + b - 0xA1
        decode_map[b] = u
        encode_map[u] = b
    return decode_map, encode_map


def euc_tables(sjis_decode):
    two = {}
    for a in range(0xA1, 0xFF):
        for b in range(0xA1, 0xFF):
            u = decode(bytes([a, b]), "euc_jp")
            if u is not None:
                two[(a << 8) | b] = u
    assert len(two) == 6879, len(two)
    for code, u in EUC_CP932_CHOICES.items():
        two[code] = u
    # NEC row 13 and NEC-selected IBM extensions, from their cp932 codes.
    for code, u in sjis_decode.items():
        lead = code >> 8
        if lead == 0x87 or lead in (0xED, 0xEE):
            euc = sjis_to_euc(code)
            assert (euc >> 8) in (0xAD, 0xF9, 0xFA, 0xFB, 0xFC) and euc not in two
            two[euc] = u
    # Every two-byte code agrees with cp932 through the arithmetic.
    for code, u in sjis_decode.items():
        if code > 0xFF and (code >> 8) < 0xFA:
            assert two.get(sjis_to_euc(code)) == u, hex(code)
    for b in range(0xA1, 0xE0):
        two[0x8E00 | b] = 0xFF61 + b - 0xA1

    three = {}
    for a in range(0xA1, 0xFF):
        for b in range(0xA1, 0xFF):
            u = decode(bytes([0x8F, a, b]), "euc_jp")
            if u is not None:
                three[(a << 8) | b] = u
    assert len(three) == 6067, len(three)

    encode = {}
    for code in sorted(three):
        u = three[code]
        if u > 0x7F:  # ASCII never reaches the table
            encode.setdefault(u, 0x8F0000 | code)
    for code in sorted(two, reverse=True):  # lowest two-byte code wins
        encode[two[code]] = code
    return two, three, encode


def ibm_tables(sjis_decode, euc_two, euc_encode):
    euc_by_char = {}
    for code, u in euc_two.items():
        if 0xF9 <= (code >> 8) <= 0xFC:
            euc_by_char[u] = code
    ibm_by_char = {u: code for code, u in sjis_decode.items() if (code >> 8) >= 0xFA}
    euc_to_sjis = {}
    for u, euc in euc_by_char.items():
        assert u in ibm_by_char, "NEC-selected %04X has no IBM code" % euc
        euc_to_sjis[euc] = ibm_by_char[u]
    sjis_to_euc_map = {}
    for code, u in sjis_decode.items():
        if (code >> 8) >= 0xFA:
            target = euc_by_char.get(u, euc_encode.get(u))
            assert target is not None and target <= 0xFFFF, hex(code)
            sjis_to_euc_map[code] = target
    return sjis_to_euc_map, euc_to_sjis


def kana_tables():
    """Indexed by JIS X 0201 byte - 0x21 (0..62); values JIS X 0208 7-bit codes."""
    def jis0208(ch):
        try:
            data = ch.encode("euc_jp")
        except UnicodeEncodeError:
            return 0
        if len(data) != 2 or data[0] < 0xA1:
            return 0
        return ((data[0] & 0x7F) << 8) | (data[1] & 0x7F)

    full, voiced, semi = [], [], []
    for b in range(0x21, 0x60):
        half = chr(0xFF61 + b - 0x21)
        if half == "\uFF9E":
            wide = "\u309B"
        elif half == "\uFF9F":
            wide = "\u309C"
        else:
            wide = unicodedata.normalize("NFKC", half)
        code = jis0208(wide)
        assert code, hex(b)
        full.append(code)
        for table, mark in ((voiced, "\uFF9E"), (semi, "\uFF9F")):
            composed = unicodedata.normalize("NFKC", half + mark)
            table.append(jis0208(composed) if len(composed) == 1 else 0)
    return full, voiced, semi


def kana_array(name, values, comment):
    body = ",\n".join("    " + ", ".join("0x%04X" % v for v in values[i:i + 12])
                      for i in range(0, len(values), 12))
    return "// %s\nconst uint16_t %s[63] = {\n%s,\n};\n" % (comment, name, body)


def main():
    sjis_decode, sjis_encode = cp932_tables()
    euc_two, euc_three, euc_encode = euc_tables(sjis_decode)
    ibm_to_euc, euc_to_ibm = ibm_tables(sjis_decode, euc_two, euc_encode)
    full, voiced, semi = kana_tables()
    assert voiced[0xB6 - 0xA1] == 0x252C  # ｶﾞ -> ガ
    assert semi[0xCA - 0xA1] == 0x2551    # ﾊﾟ -> パ

    out = [sparse_table.header("tools/encoding/gen_code_tables.py",
                               "python3 tools/encoding/gen_code_tables.py",
                               ["encoding/encoding_tables.h"])]
    out.append("namespace velkora::babel {\n")
    out.append(sparse_table.emit("kSjisToUnicode", "uint16_t", sjis_decode,
                                 "Shift_JIS (lead << 8 | trail, or the single byte A1-DF) -> UTF-16."))
    out.append(sparse_table.emit("kUnicodeToSjis", "uint16_t", sjis_encode,
                                 "UTF-16 (above U+007F) -> Shift_JIS; values up to 0xFF are single bytes."))
    out.append(sparse_table.emit("kEucToUnicode", "uint16_t", euc_two,
                                 "EUC-JP two-byte codes (including 8E xx) -> UTF-16."))
    out.append(sparse_table.emit("kJisX0212ToUnicode", "uint16_t", euc_three,
                                 "EUC-JP 8F xx yy, keyed by xx << 8 | yy -> UTF-16."))
    out.append(sparse_table.emit("kUnicodeToEuc", "uint32_t", euc_encode,
                                 "UTF-16 (above U+007F) -> EUC-JP, 2 or 3 bytes (8F xx yy)."))
    out.append(sparse_table.emit("kSjisIbmToEuc", "uint16_t", ibm_to_euc,
                                 "Shift_JIS IBM extensions FA40-FC4B -> EUC-JP two-byte code."))
    out.append(sparse_table.emit("kEucIbmToSjis", "uint16_t", euc_to_ibm,
                                 "EUC-JP F9A1-FCFE -> Shift_JIS IBM extension."))
    out.append(kana_array("kHalfKanaToJis", full,
                          "JIS X 0201 katakana 21-5F -> JIS X 0208 full-width code."))
    out.append(kana_array("kVoicedKanaToJis", voiced,
                          "Katakana followed by the voiced mark (5E) -> one JIS X 0208 code, 0 if none."))
    out.append(kana_array("kSemiVoicedKanaToJis", semi,
                          "Katakana followed by the semi-voiced mark (5F) -> one JIS X 0208 code, 0 if none."))
    out.append("}  // namespace velkora::babel\n")
    with open(OUT_CPP, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))

    # References for the tests, written straight from the codec (not from the
    # tables above) so that a fault in the table code cannot hide itself.
    os.makedirs(os.path.dirname(OUT_REF), exist_ok=True)
    with open(OUT_REF, "w", encoding="ascii", newline="\n") as f:
        f.write("# Shift_JIS code -> UTF-16, Python cp932 decoding of every double-byte\n")
        f.write("# code outside leads F0-F9. Written by tools/encoding/gen_code_tables.py.\n")
        for l in SJIS_LEADS:
            for t in SJIS_TRAILS:
                if 0xF0 <= l <= 0xF9:
                    continue
                u = decode(bytes([l, t]), "cp932")
                if u is not None:
                    f.write("%02X%02X %04X\n" % (l, t, u))
    with open(OUT_REV, "w", encoding="ascii", newline="\n") as f:
        f.write("# UTF-16 -> Shift_JIS code, Python cp932 encoding of every BMP character\n")
        f.write("# above U+007F outside private use and surrogates (except U+0080, which\n")
        f.write("# Python maps to byte 80 and the engine does not), plus U+2014 -> 815C.\n")
        f.write("# Written by tools/encoding/gen_code_tables.py.\n")
        for u in range(0x80, 0x10000):
            if 0xD800 <= u <= 0xF8FF:
                continue
            try:
                data = chr(u).encode("cp932")
            except UnicodeEncodeError:
                if u != 0x2014:
                    continue
                data = b"\x81\x5C"
            if len(data) == 1 and not 0xA1 <= data[0] <= 0xDF:
                continue  # U+0080 <-> 0x80: the engine keeps U+0080 unmapped
            f.write("%04X %s\n" % (u, data.hex().upper()))
    print("wrote", OUT_CPP, OUT_REF, OUT_REV)


if __name__ == "__main__":
    main()
