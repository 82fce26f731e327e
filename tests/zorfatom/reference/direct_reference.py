#!/usr/bin/env python3
"""Independent double-precision evaluation of the bead-model hydrodynamics
used as reference values by the zorfatom tests.

Pure Python (no numpy): mobility supermatrix, its inverse by Gauss-Jordan
elimination, rigid-body friction at the origin (with the rotational
correction taken about the volume-weighted centre), 6x6 inversion, centre of
diffusion, rotational eigenvalues by Jacobi rotations, relaxation times,
viscosity centre and intrinsic viscosity, then the CGS conversion and the
derived numbers of the results file, the 6x6 matrix and the VEMTAK file.

Run: python3 direct_reference.py <bead file> <T> <eta> <M> <vbar> <rho>
"""
import math
import sys


def mat_inv(a):
    n = len(a)
    a = [row[:] + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        piv = a[c][c]
        if piv == 0.0:
            raise ZeroDivisionError("singular")
        a[c] = [v / piv for v in a[c]]
        for r in range(n):
            if r != c and a[r][c] != 0.0:
                f = a[r][c]
                a[r] = [v - f * w for v, w in zip(a[r], a[c])]
    return [row[n:] for row in a]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(len(b))) for j in range(len(b[0]))]
            for i in range(len(a))]


def tr(a):
    return [list(r) for r in zip(*a)]


def skew(r):
    x, y, z = r
    return [[0.0, -z, y], [z, 0.0, -x], [-y, x, 0.0]]


def mobility_block(ri, rj, ei, ej, ind):
    """3x3 hydrodynamic interaction between two beads, 6 pi eta = 1."""
    d = [rj[k] - ri[k] for k in range(3)]
    dist = math.sqrt(sum(v * v for v in d))
    u = [v / dist for v in d]
    if ind == 1 and ei + ej > 1.01 * dist:
        e = ei if ei == ej else (0.5 * (ei ** 3 + ej ** 3)) ** (1.0 / 3.0)
        a = (1.0 - 9.0 * dist / (32.0 * e)) / e
        b = (3.0 * dist / (32.0 * e)) / e
    else:
        s = (ei * ei + ej * ej) / (dist * dist) if ind == 1 else 0.0
        pref = 6.0 / (8.0 * dist)          # 1/(8 pi eta d)
        a = pref * (1.0 + s / 3.0)
        b = pref * (1.0 - s)
    return [[(a if k == l else 0.0) + b * u[k] * u[l] for l in range(3)] for k in range(3)]


def jacobi_eigenvalues(a):
    a = [row[:] for row in a]
    for _ in range(100):
        off = sum(a[i][j] ** 2 for i in range(3) for j in range(3) if i != j)
        if off < 1e-30 * sum(a[i][i] ** 2 for i in range(3)):
            break
        for p in range(3):
            for q in range(p + 1, 3):
                if a[p][q] == 0.0:
                    continue
                theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q])
                t = (1.0 if theta >= 0 else -1.0) / (abs(theta) + math.sqrt(theta * theta + 1.0))
                c = 1.0 / math.sqrt(t * t + 1.0)
                s = t * c
                J = [[1.0 if i == j else 0.0 for j in range(3)] for i in range(3)]
                J[p][p] = c
                J[q][q] = c
                J[p][q] = s
                J[q][p] = -s
                a = mul(tr(J), mul(a, J))
    return sorted(a[i][i] for i in range(3))


def direct(beads, ind=1, ivolg=0, ivolr=0, ivolv=0):
    n = len(beads)
    pos = [b[:3] for b in beads]
    rad = [b[3] for b in beads]
    w = [e ** 3 for e in rad]
    sw = sum(w)
    centre = [sum(w[i] * pos[i][k] for i in range(n)) / sw for k in range(3)]
    volume = sw * 4.0 * 3.14159 / 3.0   # the program's own value of pi here
    g = 0.0
    for i in range(n):
        d2 = sum((pos[i][k] - centre[k]) ** 2 for k in range(3))
        if ivolg == 1:
            d2 += 0.6 * rad[i] ** 2
        g += w[i] * d2
    rg = math.sqrt(g / sw)

    # Mobility supermatrix and its inverse.
    m = [[0.0] * (3 * n) for _ in range(3 * n)]
    for i in range(n):
        for j in range(n):
            if i == j:
                blk = [[1.0 / rad[i] if k == l else 0.0 for l in range(3)] for k in range(3)]
            elif ind == 9:
                blk = [[0.0] * 3 for _ in range(3)]
            else:
                blk = mobility_block(pos[i], pos[j], rad[i], rad[j], ind)
            for k in range(3):
                for l in range(3):
                    m[3 * i + k][3 * j + l] = blk[k][l]
    f = mat_inv(m)

    def B(i, j):
        return [[f[3 * i + k][3 * j + l] for l in range(3)] for k in range(3)]

    fri = [[0.0] * 3 for _ in range(3)]
    cou = [[0.0] * 3 for _ in range(3)]
    frr = [[0.0] * 3 for _ in range(3)]
    for i in range(n):
        ui = skew(pos[i])
        for j in range(n):
            b = B(i, j)
            uj = skew(pos[j])
            uib = mul(ui, b)
            uibuj = mul(uib, uj)
            for k in range(3):
                for l in range(3):
                    fri[k][l] += b[k][l]
                    cou[k][l] += uib[k][l]
                    frr[k][l] -= uibuj[k][l]
    # The rotational correction: 0.0001 times the trace of the rotational
    # friction about the volume-weighted centre.
    trace_c = 0.0
    for i in range(n):
        ui = skew([pos[i][k] - centre[k] for k in range(3)])
        for j in range(n):
            uj = skew([pos[j][k] - centre[k] for k in range(3)])
            ubu = mul(mul(ui, B(i, j)), uj)
            trace_c -= ubu[0][0] + ubu[1][1] + ubu[2][2]
    add = volume / 3.14159 if ivolr == 1 else 0.0001 * trace_c
    for k in range(3):
        frr[k][k] += add
    f66 = [[0.0] * 6 for _ in range(6)]
    for k in range(3):
        for l in range(3):
            f66[k][l] = fri[k][l]
            f66[k][l + 3] = cou[l][k]
            f66[k + 3][l] = cou[k][l]
            f66[k + 3][l + 3] = frr[k][l]
    d66 = mat_inv(f66)
    dtt0 = [[d66[k][l] for l in range(3)] for k in range(3)]
    drt0 = [[d66[k + 3][l] for l in range(3)] for k in range(3)]
    drr = [[d66[k + 3][l + 3] for l in range(3)] for k in range(3)]

    # Centre of diffusion.
    trd = drr[0][0] + drr[1][1] + drr[2][2]
    qq = [[(trd if k == l else 0.0) - drr[k][l] for l in range(3)] for k in range(3)]
    C = drt0
    ter = [C[1][2] - C[2][1], C[2][0] - C[0][2], C[0][1] - C[1][0]]
    rd = [sum(r * t for r, t in zip(row, ter)) for row in mat_inv(qq)]
    U = skew(rd)
    ctu = mul(tr(C), U)
    uc = mul(U, C)
    udu = mul(mul(U, drr), U)
    dtt = [[dtt0[k][l] + ctu[k][l] - uc[k][l] - udu[k][l] for l in range(3)] for k in range(3)]
    drtc = [[C[k][l] + mul(drr, U)[k][l] for l in range(3)] for k in range(3)]
    dt = (dtt[0][0] + dtt[1][1] + dtt[2][2]) / 3.0

    # Rotation.
    ev = jacobi_eigenvalues(drr)
    dm = sum(ev) / 3.0
    delta = math.sqrt(max(0.0, ev[0] ** 2 + ev[1] ** 2 + ev[2] ** 2
                          - ev[0] * ev[1] - ev[0] * ev[2] - ev[1] * ev[2]))
    rates = [6 * dm - 2 * delta, 3 * (dm + ev[0]), 3 * (dm + ev[1]), 3 * (dm + ev[2]),
             6 * dm + 2 * delta]
    times = [1.0 / r for r in rates]

    # Viscosity centre and intrinsic viscosity.
    sig = [[0.0] * 3 for _ in range(3)]
    t = [0.0, 0.0, 0.0]
    for i in range(n):
        for j in range(n):
            b = B(i, j)
            for k in range(3):
                for l in range(3):
                    sig[k][l] += b[k][l]
            for mm in range(3):
                s = 4 * b[mm][mm] * (pos[i][mm] + pos[j][mm])
                for k in range(3):
                    if k != mm:
                        s += (3 * b[k][k] * (pos[i][mm] + pos[j][mm])
                              + (3 * b[k][mm] - 2 * b[mm][k]) * pos[j][k]
                              + (3 * b[mm][k] - 2 * b[k][mm]) * pos[i][k])
                t[mm] += s
    coef = [[0.0] * 3 for _ in range(3)]
    for k in range(3):
        for l in range(3):
            if k == l:
                coef[k][k] = 8 * sig[k][k] + 6 * sum(sig[o][o] for o in range(3) if o != k)
            else:
                coef[k][l] = sig[k][l] + sig[l][k]
    rv = [sum(c * x for c, x in zip(row, t)) for row in mat_inv(coef)]
    s1 = s2 = s3 = s4 = 0.0
    for i in range(n):
        xi = [pos[i][k] - rv[k] for k in range(3)]
        for j in range(n):
            xj = [pos[j][k] - rv[k] for k in range(3)]
            b = B(i, j)
            for mm in range(3):
                s1 += xi[mm] * b[mm][mm] * xj[mm]
                for k in range(3):
                    if k != mm:
                        s2 += xi[mm] * b[k][mm] * xj[k]
                        s3 += xi[mm] * b[mm][k] * xj[k]
                        s4 += xi[mm] * b[k][k] * xj[mm]
    visc = (s1 / 15 + s2 / 20 - s3 / 30 + s4 / 20) * 18.84954
    if ivolv == 1:
        visc += 2.5 * volume
    return dict(dt=dt, rg=rg, volume=volume, centre=centre, rd=rd, dtt=dtt, drr=drr,
                drt=drtc, ev=ev, dm=dm, delta=delta, times=times, visc=visc, rv=rv)


def cgs(r, T, eta, L, M, buoy):
    k = 1.380066e-16
    pi = 3.1415927
    NA = 6.023e23
    kT = k * T
    p = {}
    p['Rg'] = L * r['rg']
    p['V'] = L ** 3 * r['volume']
    p['Dt'] = kT / (6 * pi * eta * L) * r['dt']
    p['s'] = -1.0 if (M < 0 or buoy < 0) else M * buoy * p['Dt'] / (NA * k * T) * 1e13
    p['D'] = [kT / (6 * pi * eta * L ** 3) * e for e in r['ev']]
    p['tau'] = [6 * pi * eta * L ** 3 / kT * t for t in r['times']]
    p['visc'] = NA * L ** 3 / M * r['visc']
    p['Dr'] = sum(p['D']) / 3
    return p


def read_beads(path):
    with open(path) as fh:
        lines = fh.read().splitlines()
    L = float(lines[0].replace(',', ' ').split()[0])
    n = int(lines[1][:6])
    beads = [[float(v) for v in lines[2 + i].replace(',', ' ').split()[:4]] for i in range(n)]
    return L, beads


def main():
    path, T, eta, M, vbar, rho = sys.argv[1], *map(float, sys.argv[2:7])
    L, beads = read_beads(path)
    r = direct(beads)
    p = cgs(r, T, eta, L, M, 1 - vbar * rho)
    kw = 1.3805e-16
    print("reduced Dt %.10e Rg %.10e V %.10e visc %.10e" % (r['dt'], r['rg'], r['volume'], r['visc']))
    print("reduced eigenvalues", ["%.10e" % e for e in r['ev']])
    print("centre of diffusion", ["%.10e" % c for c in r['rd']])
    for key in ('Dt', 'Rg', 'V', 's', 'visc', 'Dr'):
        print("%-5s %.10e" % (key, p[key]))
    print("tau", ["%.10e" % t for t in p['tau']])
    print("stokes %.10e" % (kw * T / (18.849556 * eta * p['Dt'])))
    print("harm %.10e" % (5.0 / sum(1.0 / t for t in p['tau'])))
    # 6x6 matrix: converted with the writers' constants, then rescaled.
    ftra = kw * T / (18.8496 * eta * L)
    fcou = kw * T / (18.8496 * eta * L * L)
    frot = kw * T / (18.8496 * eta * L ** 3)
    dtt = [[v * ftra for v in row] for row in r['dtt']]
    drt = [[v * fcou for v in row] for row in r['drt']]
    drr = [[v * frot for v in row] for row in r['drr']]
    fa = (dtt[0][0] + dtt[1][1] + dtt[2][2]) / (3 * p['Dt'])
    fr = (drr[0][0] + drr[1][1] + drr[2][2]) / (3 * p['Dr'])
    fc = (fa + fr) / 2
    print("centre cm", ["%.10e" % (L * c) for c in r['rd']])
    print("6x6 before rescaling")
    for k in range(3):
        print("  ", ["%.10e" % v for v in dtt[k] + drt[k]])
    for k in range(3):
        print("  ", ["%.10e" % v for v in [drt[0][k], drt[1][k], drt[2][k]] + drr[k]])
    print("factors %.10f %.10f %.10f" % (fa, fr, fc))
    print("6x6 after rescaling")
    for k in range(3):
        print("  ", ["%.10e" % v for v in [x / fa for x in dtt[k]] + [x / fc for x in drt[k]]])
    for k in range(3):
        print("  ", ["%.10e" % v for v in [drt[0][k] / fc, drt[1][k] / fc, drt[2][k] / fc]
                     + [x / fr for x in drr[k]]])
    print("vmt Drr (row by row)", ["%.10e" % (frot * r['drr'][k][l]) for k in range(3) for l in range(3)])


if __name__ == "__main__":
    main()
