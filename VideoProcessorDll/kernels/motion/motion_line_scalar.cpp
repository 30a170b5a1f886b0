// SPDX-License-Identifier: MIT
// Scalar InterpolateMotionLine: the line plan with the rule written out pixel by pixel.
#include "kernels/motion/motion_line.h"

#include "kernels/motion/motion_plan.h"
#include "kernels/motion/motion_rule.h"

namespace vp {
namespace {

using motion_rule::Abs;
using motion_rule::Clamp;
using motion_rule::Max;
using motion_rule::Min;
using motion_rule::Sample;

struct LineRows {
    // The direction d (pixels per line, -4..4) along which the kept lines above and below
    // match best over 17 columns, searched outwards on each side while the match improves,
    // and kept only when it also continues the lines two rows further out better than
    // vertical does. A strong one (at least 2 pixels a line, at less than half the
    // vertical's cost, the opposite slant costing more than vertical; in luma lines) is
    // stored as d + 8 or d - 8.
    static void Directions(const MotionLine& l, int64_t from, int64_t to) {
        // Strong edges in luma lines only (blocks of kMotionBlockWidth pixels): in chroma
        // lines every direction keeps the half-and-half average.
        const bool luma = l.blockWidth == kMotionBlockWidth;
        const uint8_t* a3 = l.own - l.pitch;
        const uint8_t* a1 = l.own;
        const uint8_t* b1 = l.own + l.pitch;
        const uint8_t* b3 = l.own + 2 * l.pitch;
        for (int64_t x = from; x < to; ++x) {
            const auto cost = [&](int d) {
                int sum = 0;
                for (int i = -kMotionEdgeSpan; i <= kMotionEdgeSpan; ++i) sum += Abs(a1[x + d + i] - b1[x - d + i]);
                return sum;
            };
            int best = cost(0);
            int bd = 0;
            for (int sgn = -1; sgn <= 1; sgn += 2) {
                for (int m = 1; m <= kMotionEdgeReach; ++m) {
                    const int c = cost(sgn * m);
                    if (c >= best) break;
                    best = c;
                    bd = sgn * m;
                }
            }
            const auto ver = [&](int d) {
                return Abs(a3[x + 3 * d] + b1[x - d] - 2 * a1[x + d]) + Abs(a1[x + d] + b3[x - 3 * d] - 2 * b1[x - d]);
            };
            if (bd != 0 && ver(bd) >= ver(0)) bd = 0;
            // Where the opposite direction matches nearly as well, the lines are a
            // texture (aliased rings, say) rather than an edge.
            if (bd != 0 && 4 * cost(-bd) <= 3 * cost(0)) bd = 0;
            // A strong edge: steep enough for the vertical cubic to smear it, matching at
            // less than half the vertical's cost, and the opposite slant worse than vertical.
            if (luma && Abs(bd) >= kMotionEdgeStrongReach && 2 * best < cost(0) && cost(-bd) > cost(0)) {
                bd += bd > 0 ? kMotionEdgeStrong : -kMotionEdgeStrong;
            }
            l.directions[x] = static_cast<int8_t>(bd);
        }
    }

    static void Pixels(const MotionLine& l, int64_t from, int64_t to, MotionVector v, bool trusted) {
        const int64_t p = l.pitch;
        const uint8_t* up3 = l.own - p;
        const uint8_t* up = l.own;
        const uint8_t* dn = l.own + p;
        const uint8_t* dn3 = l.own + 2 * p;
        const uint8_t* prev = l.before;
        const uint8_t* next = l.after;
        const uint8_t* prev2 = l.before2;
        const uint8_t* next2 = l.after2;
        const int8_t* dir = l.directions;
        const bool moving = v != MotionVector{0, 0};
        const int64_t hy = v.vy / 2;  // field rows per field along the vector
        const int64_t vy = v.vy;      // kept-parity rows over two fields
        for (int64_t x = from; x < to; ++x) {
            const int a1 = up[x], b1 = dn[x], a3 = up3[x], b3 = dn3[x];
            int s = (9 * (a1 + b1) - (a3 + b3) + 8) >> 4;
            int bd = dir[x];
            if (bd != 0 && (dir[x - 1] * bd <= 0 || dir[x + 1] * bd <= 0)) bd = 0;
            bool strong = false;
            if (bd != 0) {
                strong = Abs(bd) > kMotionEdgeStrong;
                if (strong) bd -= bd > 0 ? kMotionEdgeStrong : -kMotionEdgeStrong;
                const int u = up[x + bd], d = dn[x - bd];
                if (strong) {
                    // The cubic along the edge through the four kept lines, within the two
                    // nearest samples.
                    const int se = Clamp((9 * (u + d) - (up3[x + 3 * bd] + dn3[x - 3 * bd]) + 8) >> 4, Min(u, d), Max(u, d));
                    s = (3 * se + s + 2) >> 2;
                } else {
                    const int se = Clamp((u + d + 1) >> 1, Min(a1, b1), Max(a1, b1));
                    s = (s + se + 1) >> 1;
                }
            }

            const int p0 = prev[x], n0 = next[x];
            int t0 = p0 + n0;
            int tu = prev[x - p] + next[x - p];
            int td = prev[x + p] + next[x + p];
            int tu2 = prev[x - 2 * p] + next[x - 2 * p];
            int td2 = prev[x + 2 * p] + next[x + 2 * p];
            int tavg = (t0 + 1) >> 1;
            const int d0 = Abs(p0 - n0) >> 1;
            const int d1 = (Abs(prev2[x] - a1) + Abs(prev2[x + p] - b1) + 1) >> 1;
            const int d2 = (Abs(next2[x] - a1) + Abs(next2[x + p] - b1) + 1) >> 1;
            int diff = Max(d0, Max(d1, d2));

            bool taken = false;
            if (moving) {
                const int back = -v.vx2, fwd = v.vx2;
                const int mp = Sample(prev - hy * p, x, back);
                const int mn = Sample(next + hy * p, x, fwd);
                const int mtu = Sample(prev - (hy + 1) * p, x, back) + Sample(next + (hy - 1) * p, x, fwd);
                const int mtd = Sample(prev - (hy - 1) * p, x, back) + Sample(next + (hy + 1) * p, x, fwd);
                const int md0 = Abs(mp - mn) >> 1;
                const int md1 = (Abs(Sample(prev2 - vy * p, x, 2 * back) - a1) +
                                 Abs(Sample(prev2 + (1 - vy) * p, x, 2 * back) - b1) + 1) >>
                                1;
                const int md2 = (Abs(Sample(next2 + vy * p, x, 2 * fwd) - a1) +
                                 Abs(Sample(next2 + (1 + vy) * p, x, 2 * fwd) - b1) + 1) >>
                                1;
                const int mdiff = Max(md0, Max(md1, md2));
                if (mdiff < diff) {
                    taken = true;
                    t0 = mp + mn;
                    tu = mtu;
                    td = mtd;
                    tu2 = Sample(prev - (hy + 2) * p, x, back) + Sample(next + (hy - 2) * p, x, fwd);
                    td2 = Sample(prev - (hy - 2) * p, x, back) + Sample(next + (hy + 2) * p, x, fwd);
                    tavg = (t0 + 1) >> 1;
                    diff = mdiff;
                }
            }

            // Which prediction the neighbourhood trusts: curvature of the kept lines
            // against the disagreement of the fields around, over three columns. Along a
            // trusted vector that the pixel takes, away from edges the spatial part
            // follows, the fields are compared along the vector and given twice the
            // weight.
            int es = 0;
            for (int64_t c = x - 1; c <= x + 1; ++c) {
                es += Abs(up3[c] + dn[c] - 2 * up[c]) + Abs(up[c] + dn3[c] - 2 * dn[c]);
            }
            bool spatial;
            if (taken && trusted && bd == 0) {
                const int back = -v.vx2, fwd = v.vx2;
                int et = 0;
                for (int64_t c = x - 1; c <= x + 1; ++c) {
                    et += Abs(Sample(prev2 - vy * p, c, 2 * back) + Sample(next2 + vy * p, c, 2 * fwd) - 2 * up[c]) +
                          Abs(Sample(prev2 + (1 - vy) * p, c, 2 * back) + Sample(next2 + (1 + vy) * p, c, 2 * fwd) -
                              2 * dn[c]) +
                          Abs(Sample(prev - hy * p, c, back) - Sample(next + hy * p, c, fwd));
                }
                spatial = 2 * et > es;
            } else {
                int et = 0;
                for (int64_t c = x - 1; c <= x + 1; ++c) {
                    et += Abs(prev2[c] + next2[c] - 2 * up[c]) + Abs(prev2[c + p] + next2[c + p] - 2 * dn[c]) +
                          Abs(prev[c] - next[c]);
                }
                spatial = et > es;
            }
            int out;
            if (diff > 0 && spatial) {
                // The kept lines cannot show detail of the other field only (one-line
                // stripes look flat to them): where they are smoother than the temporal
                // change, fields k - 1 and k + 1 are the same at the pixel and the columns
                // beside it, and the kept lines at the pixel are the same in field k - 2
                // or k + 2 (the change passes on one side in time), the spatial value
                // stays within the temporal bounds. Encoded pictures rarely meet the exact
                // equalities where content moves.
                bool bounded = !taken && es <= diff && Min(d1, d2) == 0;
                for (int64_t c = x - 1; c <= x + 1; ++c) bounded = bounded && prev[c] == next[c];
                out = Clamp(bounded ? Clamp(s, tavg - diff, tavg + diff) : s, 0, 255);
            } else {
                // The vertical high band of fields k - 1 and k + 1 over five of their
                // lines, what the cubic misses of content that stands still: the
                // least-squares fit of 1 minus the cubic's response up to 0.45 cycles a
                // field line.
                const int e = s + ((14 * t0 - 11 * (tu + td) + 4 * (tu2 + td2) + 64) >> 7);
                out = Clamp(Clamp(e, tavg - diff, tavg + diff), 0, 255);
                // Fields k - 1 and k + 1 bend the other way at the pixel than the kept
                // lines do, where those bend clearly one way (their two curvatures do not
                // cancel), by more than the temporal bounds allow for: content changing
                // by about half a period a field (aliased moving rings), whose temporal
                // value is the opposite phase. Three quarters of the spatial value.
                const int bendT = tu + td - 2 * t0;
                const int ca = a3 + b1 - 2 * a1, cb = a1 + b3 - 2 * b1;
                const int bendK = ca + cb;
                const int strength = Min(Abs(bendT), 2 * Abs(bendK));
                const bool opposed = (bendT > 0 && bendK < 0) || (bendT < 0 && bendK > 0);
                const bool clear = 2 * Abs(bendK) >= Abs(ca) + Abs(cb);
                if (diff > 0 && opposed && clear && strength > Max(16, 4 * diff)) {
                    out = (3 * Clamp(s, 0, 255) + out + 2) >> 2;
                }
            }
            l.out[x] = static_cast<uint8_t>(out);
        }
    }
};

}  // namespace

void InterpolateMotionLine_Scalar(const MotionLine& line) { InterpolateMotionLinePlan<LineRows>(line); }

}  // namespace vp
