#!/usr/bin/env python3
"""Writes the expected outputs of the bead-model fixture (tests/zorfatom/beads)
from the double-precision reference of direct_reference.py and the printed
layouts of the results file, the summary line and the VEMTAK values.

Run from this folder: python3 expected_beads.py
"""
import os

from direct_reference import cgs, direct, read_beads

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, "..", "beads")
OUT = os.path.join(FIX, "expected")

KW = 1.3805e-16          # Boltzmann's constant of the writers
SIXPI_HYD = 18.849556
SIXPI = 18.8496


def e1p(v, w, d):
    return ("%.*E" % (d, v)).rjust(w)


def fx(v, w, d):
    return ("%.*f" % (d, v)).rjust(w)


def banner():
    return ["", "     " + "-" * 60, "     " + " " * 20 + "ZORFA Version 1.0" + " " * 23,
            "     " + "-" * 60, "", "", "", " " * 25 + " SUMMARY OF DATA AND RESULTS", ""]


def head(resname, title, strfile, T, eta, M, vbar, rho):
    lines = banner()
    lines += ["       " + "                      This file:  " + resname[:30].ljust(30),
              "       " + "                           Case:  " + title[:20].ljust(20),
              "       " + "                Structural file:  " + strfile[:30].ljust(30),
              "", ""]
    lines += ["", "                           Temperature:" + fx(T, 7, 1) + " K",
              "                     Solvent viscosity:" + fx(eta, 9, 5) + " poise"]
    lines += ["                      Molecular weight:" + e1p(M, 11, 3) + " Da",
              "             Specific volume of solute:" + fx(vbar, 7, 3) + " cm3/g",
              "                      Solution Density:" + fx(rho, 7, 3) + " g/cm3", ""]
    return lines


def hydro(p, T, eta, notes):
    stokes = KW * T / (SIXPI_HYD * eta * p['Dt'])
    harm = 5.0 / sum(1.0 / t for t in p['tau'])
    lines = ["   Translational diffusion coefficient:" + e1p(p['Dt'], 11, 3) + " cm2/s",
             "         Stokes (translational) radius:" + e1p(stokes, 11, 3) + " cm ",
             "                    Radius of gyration:" + e1p(p['Rg'], 11, 3) + " cm ",
             "                                Volume:" + e1p(p['V'], 11, 3) + " cm3",
             "      Rotational diffusion coefficient:" + e1p(p['Dr'], 11, 3) + " s-1"]
    for k in range(5):
        lines.append("                   Relaxation time (%d):" % (k + 1) + e1p(p['tau'][k], 11, 3) + " s")
    lines.append("   Harm. mean relax.(correlation) time:" + e1p(harm, 11, 3) + " s")
    lines.append("    " + "               Intrinsic viscosity:" + e1p(p['visc'], 11, 3) + " cm3/g")
    lines.append("       " + "      Sedimentation coefficient:" + e1p(p['s'], 11, 3) + " svedberg")
    lines += notes
    return lines


def six(r, p, T, eta, L):
    ftra = KW * T / (SIXPI * eta * L)
    fcou = KW * T / (SIXPI * eta * L * L)
    frot = KW * T / (SIXPI * eta * L ** 3)
    dtt = [[v * ftra for v in row] for row in r['dtt']]
    drt = [[v * fcou for v in row] for row in r['drt']]
    drr = [[v * frot for v in row] for row in r['drr']]
    fa = (dtt[0][0] + dtt[1][1] + dtt[2][2]) / (3 * p['Dt'])
    fr = (drr[0][0] + drr[1][1] + drr[2][2]) / (3 * p['Dr'])
    fc = (fa + fr) / 2
    row = lambda a, b: "".join(" " + e1p(v, 10, 3) for v in a) + "   " + "".join(" " + e1p(v, 10, 3) for v in b)
    lines = ["", "              " + " Center of diffusion (x): " + e1p(L * r['rd'][0], 10, 3) + " cm",
             "              " + " Center of diffusion (y): " + e1p(L * r['rd'][1], 10, 3) + " cm",
             "              " + " Center of diffusion (z): " + e1p(L * r['rd'][2], 10, 3) + " cm"]
    lines += ["", "          " + " Generalized (6x6) diffusion matrix:  (Dtt  Dtr)",
              "          " + "                                      (Drt  Drr)", "", ""]
    for k in range(3):
        lines.append(row([x / fa for x in dtt[k]], [x / fc for x in drt[k]]))
    lines += ["", ""]
    for k in range(3):
        lines.append(row([drt[0][k] / fc, drt[1][k] / fc, drt[2][k] / fc], [x / fr for x in drr[k]]))
    return lines, frot


NOTE_RHO = "      Solution density assumed 1.00 g/cm3 (water, 20C)"
NOTE_T = "      Temperature assumed 293 K"
NOTE_ETA = "      Solution viscosity assumed 0.01 poise (water, 20C)"


def write(name, lines):
    with open(os.path.join(OUT, name), "w") as fh:
        fh.write("\n".join(lines) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    L, beads = read_beads(os.path.join(FIX, "five.bea"))
    T, eta, M, vbar, rho = 293.0, 0.01, 15000.0, 0.73, 1.0
    r = direct(beads)
    p = cgs(r, T, eta, L, M, 1 - vbar * rho)
    title = "Five beads"

    # Case 1: defaults for T, eta and the density; with the 6x6 matrix.
    lines = head("fivea.res", title, "five.bea", T, eta, M, vbar, rho)
    lines += hydro(p, T, eta, [NOTE_RHO, NOTE_T, NOTE_ETA])
    six_lines, frot = six(r, p, T, eta, L)
    write("fivea.res", lines + six_lines)

    # Case 2: the same values given explicitly, no 6x6 matrix.
    lines = head("fiveb.res", title, "five.bea", T, eta, M, vbar, rho)
    write("fiveb.res", lines + hydro(p, T, eta, []))

    # Case 3: two beads at one position.
    lines = head("twin.res", "Twin beads", "twin.bea", T, eta, M, vbar, rho)
    lines += ["", " *** The hydrodynamic calculation failed: beads 2 and 1 are at the same position",
              " *** No results are written for this case"]
    write("twin.res", lines)

    # Summary line: Dt, Rg, V, tau1-5, [eta], s, longest distance, covolume
    # (the cases ask for neither: -1, not computed).
    NOT_COMPUTED = -1.0
    vals = [p['Dt'], p['Rg'], p['V']] + p['tau'] + [p['visc'], p['s'], NOT_COMPUTED, NOT_COMPUTED]
    line = title[:10].ljust(10) + "".join(e1p(v, 10, 2) for v in vals)
    write("summary.txt", [line, line, "Long name " + line[10:]])

    # VEMTAK values after the title.
    drr = [frot * r['drr'][k][l] for k in range(3) for l in range(3)]
    vmt = [T, eta, M, p['V'], p['Rg'], NOT_COMPUTED] + drr + p['tau'] + [p['Dt'], p['visc'], NOT_COMPUTED]
    write("five.vmt.values", ["%.9e" % v for v in vmt])


if __name__ == "__main__":
    main()
