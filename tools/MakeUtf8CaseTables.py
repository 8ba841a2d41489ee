#!/usr/bin/env python3
"""Writes src/transforms/Utf8CaseTables.h from the Unicode Character Database.

    tools/MakeUtf8CaseTables.py [UnicodeData.txt [OUT]]

UnicodeData.txt defaults to /usr/share/unicode/UnicodeData.txt (Debian's
unicode-data package); DerivedCoreProperties.txt and SpecialCasing.txt are
read from beside it, and the database's version from ReadMe.txt there, which
both files must name.
OUT defaults to the checked-in header; "-" writes to standard output.

Every code point gets one entry: its kind (a letter, a combining mark, an
apostrophe, anything else), whether it is Cased and Case_Ignorable (which
decide where a capital sigma takes its final form), and the distances to its
simple upper, lower and title case, each 0 where the mapped character's UTF-8
form is not exactly as long as its own, so that a conversion never changes
the text's length. A character whose full case mapping differs from that
(a case of another length, or of more than one character: SpecialCasing.txt's
mappings without a condition) is marked, and its full mappings listed in a
table of their own, sorted, with the Turkish and Azeri rules beside it. The
entries are shared through a two-stage lookup: the high bits of the code
point choose a block, the low bits the entry within it.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DATA = "/usr/share/unicode/UnicodeData.txt"
DEFAULT_OUT = os.path.join(HERE, "..", "src", "convert", "Utf8CaseTables.h")
CODE_POINTS = 0x110000

OTHER, LETTER, MARK, APOSTROPHE = 0, 1, 2, 3
KIND_NAMES = ["Utf8Other", "Utf8Letter", "Utf8Mark", "Utf8Apostrophe"]
# Besides the letters, the characters that keep a word going in Mixedcase.
APOSTROPHES = {0x27, 0x2019, 0x02BC}


def utf8_length(cp):
    return 1 if cp < 0x80 else 2 if cp < 0x800 else 3 if cp < 0x10000 else 4


def read_version(data_path):
    readme = os.path.join(os.path.dirname(data_path), "ReadMe.txt")
    with open(readme, encoding="utf-8") as f:
        found = re.search(r"for Version (\d+\.\d+\.\d+)", f.read())
    if not found:
        sys.exit(f"{readme}: no 'for Version X.Y.Z' line")
    return found.group(1)


def read_properties(path, version, names):
    """The code points of each named property of DerivedCoreProperties.txt."""
    found = {name: set() for name in names}
    with open(path, encoding="utf-8") as f:
        head = f.readline()
        if version not in head:
            sys.exit(f"{path}: not of version {version} ({head.strip()})")
        for line in f:
            fields = line.split("#")[0].split(";")
            if len(fields) != 2 or fields[1].strip() not in found:
                continue
            first, _, last = fields[0].strip().partition("..")
            found[fields[1].strip()].update(range(int(first, 16), int(last or first, 16) + 1))
    return [found[name] for name in names]


def read_special(path, version):
    """SpecialCasing.txt: its mappings without a condition, by code point,
    and those of the Turkic languages (tr, az) with their condition."""
    plain, turkic = {}, {}
    with open(path, encoding="utf-8") as f:
        head = f.readline()
        if version not in head:
            sys.exit(f"{path}: not of version {version} ({head.strip()})")
        for line in f:
            fields = [x.strip() for x in line.split("#")[0].split(";")]
            if len(fields) < 5:
                continue
            cp = int(fields[0], 16)
            lower, title, upper = ([int(x, 16) for x in field.split()] for field in fields[1:4])
            condition = fields[4].split()
            if not condition:
                plain[cp] = (upper, lower, title)
            elif condition[0] == "tr":
                turkic[cp] = (upper, lower, title, condition[1] if len(condition) > 1 else "")
    return plain, turkic


def read_data(path):
    """Kinds and mappings for every code point; ranges (<..., First>) filled."""
    kind = [OTHER] * CODE_POINTS
    upper, lower, title = {}, {}, {}
    first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            cp = int(fields[0], 16)
            name, category = fields[1], fields[2]
            k = LETTER if category.startswith("L") else MARK if category.startswith("M") else OTHER
            if cp in APOSTROPHES:
                k = APOSTROPHE
            if name.endswith(", First>"):
                first = cp
                continue
            start = first if name.endswith(", Last>") else cp
            first = None
            for c in range(start, cp + 1):
                kind[c] = k
            if fields[12]:
                upper[cp] = int(fields[12], 16)
            if fields[13]:
                lower[cp] = int(fields[13], 16)
            # An empty title case is the upper case.
            if fields[14]:
                title[cp] = int(fields[14], 16)
            elif fields[12]:
                title[cp] = upper[cp]
    return kind, upper, lower, title


def distance(cp, mapping):
    to = mapping.get(cp, cp)
    return to - cp if utf8_length(to) == utf8_length(cp) else 0


CASED, CASE_IGNORABLE, FULL = 1, 2, 4


def full_cases(upper, lower, title, plain):
    """Every code point whose full mappings are not its entry's."""
    full = {}
    for cp in sorted(set(upper) | set(lower) | set(title) | set(plain)):
        if cp in plain:
            full[cp] = plain[cp]
            continue
        simple = tuple([m.get(cp, cp)] for m in (upper, lower, title))
        if any(d == 0 and to[0] != cp for d, to in zip((distance(cp, upper), distance(cp, lower), distance(cp, title)), simple)):
            full[cp] = simple
    return full


def build(kind, upper, lower, title, cased, ignorable, full):
    entries = {}
    entry_of = []
    for cp in range(CODE_POINTS):
        traits = (CASED if cp in cased else 0) | (CASE_IGNORABLE if cp in ignorable else 0) | (FULL if cp in full else 0)
        e = (kind[cp], traits, distance(cp, upper), distance(cp, lower), distance(cp, title))
        entry_of.append(entries.setdefault(e, len(entries)))
    ordered = sorted(entries, key=entries.get)
    best = None
    for shift in range(4, 11):
        size = 1 << shift
        blocks, block_of = {}, []
        for at in range(0, CODE_POINTS, size):
            block = tuple(entry_of[at:at + size])
            block_of.append(blocks.setdefault(block, len(blocks)))
        index_bytes = 1 if len(blocks) <= 256 else 2
        total = len(block_of) * index_bytes + len(blocks) * size
        if best is None or total < best[0]:
            best = (total, shift, blocks, block_of)
    _, shift, blocks, block_of = best
    if len(ordered) > 256:
        sys.exit(f"{len(ordered)} distinct entries: more than one byte indexes")
    return ordered, shift, sorted(blocks, key=blocks.get), block_of


def rows(values, per_line=24):
    text = [str(v) for v in values]
    return "\n".join("    " + ", ".join(text[i:i + per_line]) + "," for i in range(0, len(text), per_line))


def sequence(cps):
    if len(cps) > 3:
        sys.exit(f"a mapping of {len(cps)} characters: more than the table holds")
    return "{" + ", ".join(f"0x{c:04X}" for c in cps + [0] * (3 - len(cps))) + "}"


def render_full(full, turkic):
    rows_full = "\n".join(f"    {{0x{cp:04X}, {sequence(u)}, {sequence(l)}, {sequence(t)}}},"
                           for cp, (u, l, t) in sorted(full.items()))
    conditions = {"": "Utf8Always", "Not_Before_Dot": "Utf8NotBeforeDot", "After_I": "Utf8AfterI"}
    rows_turkic = "\n".join(f"    {{0x{cp:04X}, {sequence(u)}, {sequence(l)}, {sequence(t)}, {conditions[c]}}},"
                             for cp, (u, l, t, c) in sorted(turkic.items()))
    return f"""
// The full case mappings (SpecialCasing.txt's without a condition, and the
// simple ones of another length), of each character marked Utf8Full: up to
// three characters each, 0 after the last; none at all where the mapping
// takes the character away.
struct Utf8FullCase {{
    char32_t Code;
    char32_t Upper[3];
    char32_t Lower[3];
    char32_t Title[3];
}};

inline constexpr Utf8FullCase Utf8FullCases[{len(full)}] = {{
{rows_full}
}};

// A marked character's full mappings.
constexpr const Utf8FullCase& Utf8FullCaseOf(char32_t c) {{
    int low = 0, high = {len(full) - 1};
    while (low < high) {{
        int mid = (low + high) / 2;
        if (Utf8FullCases[mid].Code < c) low = mid + 1;
        else high = mid;
    }}
    return Utf8FullCases[low];
}}

// The Turkish and Azeri rules, which take the place of the others for
// these characters; the condition says where one holds: Utf8NotBeforeDot
// unless U+0307 follows, Utf8AfterI right after I.
enum Utf8TurkicCondition : uint8_t {{ Utf8Always, Utf8NotBeforeDot, Utf8AfterI }};

struct Utf8TurkicCase {{
    char32_t Code;
    char32_t Upper[3];
    char32_t Lower[3];
    char32_t Title[3];
    Utf8TurkicCondition Condition;
}};

inline constexpr Utf8TurkicCase Utf8TurkicCases[{len(turkic)}] = {{
{rows_turkic}
}};
"""


def render(version, ordered, shift, blocks, block_of, full, turkic):
    block_type = "uint8_t" if len(blocks) <= 256 else "uint16_t"
    flat = [e for block in blocks for e in block]
    entries = "\n".join(f"    {{{KIND_NAMES[k]}, {c}, {u}, {l}, {t}}}," for k, c, u, l, t in ordered)
    return f"""// The case tables for UTF-8 text, from the Unicode Character Database
// {version} (UnicodeData.txt, DerivedCoreProperties.txt, SpecialCasing.txt). Made by tools/MakeUtf8CaseTables.py; not to
// be edited by hand: run that program again, and CI checks that the two agree.
#pragma once

#include <cstdint>

constexpr const char Utf8CaseUnicodeVersion[] = "{version}";

enum Utf8Kind : uint8_t {{ Utf8Other, Utf8Letter, Utf8Mark, Utf8Apostrophe }};

// Its traits, for the final form of a capital sigma.
constexpr uint8_t Utf8Cased = 1;
constexpr uint8_t Utf8CaseIgnorable = 2;
constexpr uint8_t Utf8Full = 4;  // its full case mappings are in Utf8FullCases

// What a character is, and how far its simple upper, lower and title case
// lie from it; 0 where that case has a UTF-8 form of another length.
struct Utf8CaseEntry {{
    Utf8Kind Kind;
    uint8_t Traits;
    int32_t Upper;
    int32_t Lower;
    int32_t Title;
}};

constexpr int Utf8CaseShift = {shift};

inline constexpr Utf8CaseEntry Utf8CaseEntries[{len(ordered)}] = {{
{entries}
}};

// The block of entries for each run of 2^Utf8CaseShift code points.
inline constexpr {block_type} Utf8CaseBlockOf[{len(block_of)}] = {{
{rows(block_of)}
}};

inline constexpr uint8_t Utf8CaseEntryOf[{len(flat)}] = {{
{rows(flat, 32)}
}};

// Any code point up to U+10FFFF.
constexpr const Utf8CaseEntry& Utf8CaseOf(char32_t c) {{
    constexpr char32_t low = (char32_t{{1}} << Utf8CaseShift) - 1;
    return Utf8CaseEntries[Utf8CaseEntryOf[(char32_t{{Utf8CaseBlockOf[c >> Utf8CaseShift]}} << Utf8CaseShift) | (c & low)]];
}}
""" + render_full(full, turkic)


def main(argv):
    data = argv[1] if len(argv) > 1 else DEFAULT_DATA
    out = argv[2] if len(argv) > 2 else DEFAULT_OUT
    version = read_version(data)
    properties = os.path.join(os.path.dirname(data), "DerivedCoreProperties.txt")
    cased, ignorable = read_properties(properties, version, ["Cased", "Case_Ignorable"])
    plain, turkic = read_special(os.path.join(os.path.dirname(data), "SpecialCasing.txt"), version)
    kind, upper, lower, title = read_data(data)
    full = full_cases(upper, lower, title, plain)
    text = render(version, *build(kind, upper, lower, title, cased, ignorable, full), full, turkic)
    if out == "-":
        sys.stdout.write(text)
    else:
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv)
