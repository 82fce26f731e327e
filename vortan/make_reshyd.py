#!/usr/bin/env python3
"""Writes the generated rows of vortan's residue hydrogen table.

Reads the monomer library of Debian's package refmac-dictionary (one mmCIF
file per residue type, with every atom and bond, hydrogens included) and
rewrites vortan/reshyd.dat: the hand-written rows at the top of the file stay
as they are, and the rows after the line GENERATED_MARK are replaced by one
row per residue type of the library, in the table's format:

    NAME COUNT| ATOMh| ATOMh...

the residue name right-justified in three columns, then for every
non-hydrogen atom bonded to at least one hydrogen its name in the form of PDB
columns 13-16 (an atom of a one-letter element with a name of up to three
characters starts in column 14, otherwise in column 13) and the number of
those hydrogens.  Peptide and nucleotide types follow the conventions of the
hand-written rows: the N as inside a chain (one hydrogen, none when the
residue bonds it to two heavy atoms, as in PRO; an N that is already an
amide within the residue, as in PCA or FME, keeps its own), the terminal OXT
with one, the O3' as inside a chain (none); the sugar atoms and the
phosphate oxygens in both spellings ("C2'" and "C2*", "OP1" and "O1P").  A
sulfur or selenium bonded to three heavy atoms or more (a sulfonium, a
sulfide of a metal cluster) carries no hydrogen, whatever the library
gives it.  The counts are otherwise the library's, in its charge states
(carboxylates and phosphates ionised).  Left out: names of more than three
characters, types that a hand-written row already names, types with an atom
name of more than four characters, types with more than 78 such atoms, and
types without any hydrogen.

Only the Python standard library is needed; the build does not run this.

    python3 vortan/make_reshyd.py [--monomers DIR] [--table FILE]
"""

import argparse
import os
import re
import subprocess
import sys

GENERATED_MARK = "# ---- Generated rows"
MAX_ENTRIES = 78
PACKAGE = "refmac-dictionary"
DEFAULT_MONOMERS = "/usr/share/refmac/monomers"
PEPTIDE_GROUPS = {"peptide", "L-peptide", "D-peptide", "M-peptide", "P-peptide"}
NUCLEOTIDE_GROUPS = {"DNA", "RNA"}
NAME_OK = re.compile(r"^[A-Z0-9]{1,3}$")


def tokens(text):
    """The tokens of a CIF text: (value, is_quoted) pairs; comments and
    semicolon text fields are skipped over (none of the values used here is
    a text field)."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(";"):
            i += 1
            while i < len(lines) and not lines[i].startswith(";"):
                i += 1
            i += 1
            yield ("?", True)
            continue
        p, n = 0, len(line)
        while p < n:
            c = line[p]
            if c in " \t\r":
                p += 1
            elif c == "#":
                break
            elif c in "'\"":
                # A quote ends the value only when a blank or the line end
                # follows it.
                q = p + 1
                while q < n and not (line[q] == c and (q + 1 == n or line[q + 1] in " \t\r")):
                    q += 1
                yield (line[p + 1:q], True)
                p = q + 1
            else:
                q = p
                while q < n and line[q] not in " \t\r":
                    q += 1
                yield (line[p:q], False)
                p = q
        i += 1


def loops(text):
    """The loops of a CIF text as (tags, rows) pairs, rows as lists of
    values."""
    result = []
    toks = list(tokens(text))
    k = 0
    while k < len(toks):
        value, quoted = toks[k]
        if quoted or value.lower() != "loop_":
            k += 1
            continue
        k += 1
        tags = []
        while k < len(toks) and not toks[k][1] and toks[k][0].startswith("_"):
            tags.append(toks[k][0].lower())
            k += 1
        values = []
        while k < len(toks):
            v, q = toks[k]
            if not q and (v.startswith("_") or v.lower() == "loop_" or v.lower().startswith("data_")):
                break
            values.append(v)
            k += 1
        rows = [values[r:r + len(tags)] for r in range(0, len(values) - len(tags) + 1, len(tags))]
        result.append((tags, rows))
    return result


def column(tags, name):
    return tags.index(name) if name in tags else None


def pdb_name(atom, element):
    """The atom name as in PDB columns 13-16, or None when it does not fit."""
    if len(atom) > 4:
        return None
    if len(element) == 1 and len(atom) <= 3:
        return (" " + atom).ljust(4)
    return atom.ljust(4)


def other_spelling(name):
    """The other spelling of a nucleotide atom name (columns 13-16 form), or
    None."""
    if "'" in name:
        return name.replace("'", "*")
    if "*" in name:
        return name.replace("*", "'")
    m = re.match(r"^ OP([123])$", name)
    if m:
        return " O%sP" % m.group(1)
    m = re.match(r"^ O([123])P$", name)
    if m:
        return " OP%s" % m.group(1)
    return None


def residue_types(path):
    """(id, group, [(name, hydrogens)]) of every residue type of one file."""
    text = open(path, encoding="latin-1").read()
    groups = {}
    atoms = {}
    bonds = {}
    for tags, rows in loops(text):
        if "_chem_comp.id" in tags:
            ci, cg = column(tags, "_chem_comp.id"), column(tags, "_chem_comp.group")
            for r in rows:
                groups[r[ci]] = r[cg] if cg is not None else "."
        elif "_chem_comp_atom.atom_id" in tags:
            ci = column(tags, "_chem_comp_atom.comp_id")
            ai = column(tags, "_chem_comp_atom.atom_id")
            ti = column(tags, "_chem_comp_atom.type_symbol")
            for r in rows:
                atoms.setdefault(r[ci], []).append((r[ai], r[ti].upper()))
        elif "_chem_comp_bond.atom_id_1" in tags:
            ci = column(tags, "_chem_comp_bond.comp_id")
            a1 = column(tags, "_chem_comp_bond.atom_id_1")
            a2 = column(tags, "_chem_comp_bond.atom_id_2")
            ti = column(tags, "_chem_comp_bond.type")
            for r in rows:
                kind = r[ti].lower() if ti is not None else "single"
                bonds.setdefault(r[ci], []).append((r[a1], r[a2], kind))
    for comp, atom_list in atoms.items():
        group = groups.get(comp, ".")
        yield comp, group, hydrogen_entries(group, atom_list, bonds.get(comp, []))


def hydrogen_entries(group, atom_list, bonds):
    """[(atom, element, hydrogens)] of the heavy atoms of one residue type
    (ATOM_LIST of (atom, element), BONDS of (atom, atom, type)) that carry
    hydrogens, the rules of the table applied:
    - a sulfur or selenium bonded to three or more heavy atoms (a sulfonium
      as in SAM, a sulfide bridging the metals of a cluster) carries none;
    - in a peptide type the N as inside a chain, bonded to the C of the
      residue before: one hydrogen when the residue gives it one other heavy
      neighbour (CA), none when two (a ring, an N-methyl), unless the N is
      already an amide within its own residue (bonded to a carbonyl carbon
      of it, as in pyroglutamate or N-formylmethionine), which starts a
      chain and keeps its hydrogens;
    - in a nucleotide the O3' as inside a chain, bonded to the phosphate of
      the residue after: none."""
    element = dict(atom_list)
    hydrogens = {}
    heavy_neighbours = {}
    for a, b, _ in bonds:
        if a not in element or b not in element:
            continue
        for atom, other in ((a, b), (b, a)):
            if element[atom] in ("H", "D"):
                continue
            if element[other] in ("H", "D"):
                hydrogens[atom] = hydrogens.get(atom, 0) + 1
            else:
                heavy_neighbours.setdefault(atom, []).append(other)
    # Carbonyl carbons: a C doubly bonded to an O that has no other heavy
    # neighbour.
    carbonyl = set()
    for a, b, kind in bonds:
        if kind not in ("double", "deloc") or a not in element or b not in element:
            continue
        for c, o in ((a, b), (b, a)):
            if element[c] == "C" and element[o] == "O" and len(heavy_neighbours.get(o, [])) == 1:
                carbonyl.add(c)
    entries = []
    for atom, el in atom_list:
        h = hydrogens.get(atom, 0)
        heavy = heavy_neighbours.get(atom, [])
        if el in ("S", "SE") and len(heavy) >= 3:
            h = 0
        elif group in PEPTIDE_GROUPS and atom == "N":
            if not any(n in carbonyl for n in heavy):
                h = max(0, 2 - len(heavy))
        elif group in NUCLEOTIDE_GROUPS and atom in ("O3'", "O3*"):
            h = 0
        if h > 0:
            entries.append((atom, el, h))
    return entries


def row_entries(group, entries):
    """The five-character entries of one row, the conventions applied; None
    when an atom name does not fit the PDB columns."""
    out = []
    for atom, el, h in entries:
        name = pdb_name(atom, el)
        if name is None:
            return None
        out.append((name, min(h, 4)))
    if group in PEPTIDE_GROUPS:
        out = [(n, h) for n, h in out if n != " OXT"]
        out.append((" OXT", 1))
    elif group in NUCLEOTIDE_GROUPS:
        names = {n for n, _ in out}
        more = []
        for n, h in out:
            o = other_spelling(n)
            if o is not None and o not in names:
                more.append((o, h))
        out += more
    return out


def hand_part(table):
    """The lines of TABLE before the generated rows, and the names they
    give."""
    kept = []
    names = set()
    with open(table) as f:
        for line in f:
            if line.startswith(GENERATED_MARK):
                break
            kept.append(line)
            if line.strip() and not line.startswith("#"):
                names.add(line[:3])
    while kept and not kept[-1].strip():
        kept.pop()
    return kept, names


def package_version():
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--monomers", default=DEFAULT_MONOMERS)
    ap.add_argument("--table", default=os.path.join(here, "reshyd.dat"))
    args = ap.parse_args()

    kept, hand_names = hand_part(args.table)
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(args.monomers)
                   for f in fs if f.endswith(".cif"))
    if not files:
        sys.exit("no monomer files in " + args.monomers)
    rows = {}
    left_out = {"long name": 0, "hand row": 0, "atom name": 0, "too many": 0, "no hydrogen": 0}
    for path in files:
        for comp, group, entries in residue_types(path):
            if not NAME_OK.match(comp):
                left_out["long name"] += 1
                continue
            name = comp.rjust(3)
            if name in rows:
                continue
            if name in hand_names:
                left_out["hand row"] += 1
                continue
            out = row_entries(group, entries)
            if out is None:
                left_out["atom name"] += 1
            elif not out:
                left_out["no hydrogen"] += 1
            elif len(out) > MAX_ENTRIES:
                left_out["too many"] += 1
            else:
                rows[name] = out

    with open(args.table, "w") as f:
        f.writelines(kept)
        f.write("\n")
        f.write(GENERATED_MARK + " (everything below is written by vortan/make_reshyd.py)\n")
        f.write("#\n")
        f.write("# Source: the monomer library of Debian's package %s, version %s,\n"
                % (PACKAGE, package_version()))
        f.write("# (C) 2006-2013 Garib Murshudov, licence LGPL-3 (GNU Lesser General Public\n")
        f.write("# License, version 3): its text is vortan/LICENSES/LGPL-3, with the GNU\n")
        f.write("# General Public License, version 3, that it incorporates in\n")
        f.write("# vortan/LICENSES/GPL-3.  Regenerate with\n")
        f.write("#   apt-get install %s && python3 vortan/make_reshyd.py\n" % PACKAGE)
        f.write("# %d residue types; left out: %d with a name of more than three characters,\n"
                % (len(rows), left_out["long name"]))
        f.write("# %d named by a row above, %d with an atom name of more than four characters,\n"
                % (left_out["hand row"], left_out["atom name"]))
        f.write("# %d with more than %d atoms that carry hydrogens, %d without hydrogens.\n"
                % (left_out["too many"], MAX_ENTRIES, left_out["no hydrogen"]))
        for name in sorted(rows):
            out = rows[name]
            f.write("%s%3d|%s\n" % (name, len(out), "|".join("%s%d" % e for e in out)))
    print("%d residue types written to %s" % (len(rows), args.table))


if __name__ == "__main__":
    main()
