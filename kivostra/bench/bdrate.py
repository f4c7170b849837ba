"""Rate-distortion arithmetic of the encoder bench: Bjontegaard delta rate and interpolation."""
import math

import numpy as np


def _pchip_slopes(x, y):
    # Monotone piecewise-cubic (Fritsch-Carlson) slopes at the knots.
    h = np.diff(x)
    d = np.diff(y) / h
    n = len(x)
    m = np.zeros(n)
    if n == 2:
        m[:] = d[0]
        return m
    for k in range(1, n - 1):
        if d[k - 1] * d[k] <= 0:
            m[k] = 0.0
        else:
            w1, w2 = 2 * h[k] + h[k - 1], h[k] + 2 * h[k - 1]
            m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k])

    def end(h0, h1, d0, d1):
        s = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1)
        if s * d0 <= 0:
            return 0.0
        if d0 * d1 <= 0 and abs(s) > abs(3 * d0):
            return 3 * d0
        return s

    m[0] = end(h[0], h[1], d[0], d[1])
    m[-1] = end(h[-1], h[-2], d[-1], d[-2])
    return m


def pchip(x, y, xq):
    x, y, xq = np.asarray(x, float), np.asarray(y, float), np.asarray(xq, float)
    m = _pchip_slopes(x, y)
    k = np.clip(np.searchsorted(x, xq) - 1, 0, len(x) - 2)
    h = x[k + 1] - x[k]
    t = (xq - x[k]) / h
    h00, h10 = 2 * t**3 - 3 * t**2 + 1, t**3 - 2 * t**2 + t
    h01, h11 = -2 * t**3 + 3 * t**2, t**3 - t**2
    return h00 * y[k] + h10 * h * m[k] + h01 * y[k + 1] + h11 * h * m[k + 1]


def _curve(points):
    """(rate, psnr) points -> (psnr, log rate) knots, strictly rising in both; saturated points
    (a higher rate without a higher PSNR) are dropped."""
    pts = sorted((r, p) for r, p in points if r and r > 0 and p is not None)
    out = []
    for r, p in pts:
        if not out or p > out[-1][1] + 1e-6:
            out.append((r, p))
    return [p for _, p in out], [math.log(r) for r, _ in out]


def bd_rate(reference, test):
    """Average rate difference of test against reference in percent at equal RGB PSNR, over the
    PSNR range both cover; None when they do not overlap or a curve has fewer than two points."""
    p1, r1 = _curve(reference)
    p2, r2 = _curve(test)
    if len(p1) < 2 or len(p2) < 2:
        return None
    lo, hi = max(p1[0], p2[0]), min(p1[-1], p2[-1])
    if hi - lo < 0.05:
        return None
    q = np.linspace(lo, hi, 512)
    diff = np.trapz(pchip(p2, r2, q) - pchip(p1, r1, q), q) / (hi - lo)
    return (math.exp(diff) - 1.0) * 100.0


def psnr_at(points, rate):
    """PSNR of a curve at a rate, linear in log rate between measured points. Returns (value,
    mark): mark '>' when the rate lies above every measured rate (the curve's last PSNR, a lower
    bound: the encoder spent less even when allowed more), '<' below every rate (value None)."""
    pts = sorted((r, p) for r, p in points if r and r > 0 and p is not None)
    if not pts or not rate:
        return None, "?"
    if rate >= pts[-1][0]:
        return pts[-1][1], ("" if rate == pts[-1][0] else ">")
    if rate < pts[0][0]:
        return None, "<"
    for (ra, pa), (rb, pb) in zip(pts, pts[1:]):
        if ra <= rate <= rb:
            t = (math.log(rate) - math.log(ra)) / (math.log(rb) - math.log(ra)) if rb > ra else 0.0
            return pa + (pb - pa) * t, ""
    return None, "?"
