#include "renderer/r_clippoint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "play/p_level.h"
#include "renderer/r_frame.h"
#include "renderer/r_view.h"

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;

bool r_cliplibraryonly = false;

IntPoint R_ClipPoint(fixed_t x, fixed_t y) {
  return {cInt((int64_t(x) - int64_t(viewx)) / 8192), cInt((int64_t(y) - int64_t(viewy)) / 8192)};
}

IntPoint R_ClipPointOfVertex(const vertex_t* v) { return R_ClipPoint(v->x, v->y); }

namespace {

IntPoint WedgePoint(angle_t direction, double distance) {
  const double a = direction * 2.0 * std::numbers::pi / 4294967296.0;
  return {cInt(int64_t(distance * std::cos(a))) / 8192, cInt(int64_t(distance * std::sin(a))) / 8192};
}

using int128_t = __int128;

int Sign(int128_t v) { return (v > 0) - (v < 0); }

int64_t Cross(const IntPoint& o, const IntPoint& a, const IntPoint& b) {
  return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

// Twice the signed area; positive when the outline turns left (y up).
int64_t Area2(const IntPoint* p, int32_t n) {
  int64_t a = 0;
  for (int32_t i = 0; i < n; i++) {
    const IntPoint &u = p[i], &v = p[i + 1 < n ? i + 1 : 0];
    a += u.X * v.Y - v.X * u.Y;
  }
  return a;
}

// An edge as the library keeps it: bottom (larger y) and top ends, x per y.
struct clipedge_t {
  IntPoint bot, top;
  double dx;
  bool horizontal;
};

clipedge_t MakeEdge(const IntPoint& a, const IntPoint& b) {
  clipedge_t e;
  if (a.Y >= b.Y)
    e.bot = a, e.top = b;
  else
    e.bot = b, e.top = a;
  const cInt dy = e.top.Y - e.bot.Y;
  e.horizontal = dy == 0;
  e.dx = dy == 0 ? -1.0e40 : double(e.top.X - e.bot.X) / double(dy);
  return e;
}

cInt RoundHalfAway(double v) { return v < 0 ? cInt(v - 0.5) : cInt(v + 0.5); }

// The library's x of an edge on a scan line.
cInt EdgeX(const clipedge_t& e, cInt y) {
  return y == e.top.Y ? e.top.X : e.bot.X + RoundHalfAway(e.dx * double(y - e.bot.Y));
}

// The library's rounded crossing of two edges; `left` is the one left of
// the other below the crossing (the smaller x per y).
IntPoint Crossing(const clipedge_t& left, const clipedge_t& right) {
  if (left.horizontal || right.horizontal) {
    const clipedge_t& h = left.horizontal ? left : right;
    const clipedge_t& o = left.horizontal ? right : left;
    return {EdgeX(o, h.bot.Y), h.bot.Y};
  }
  IntPoint ip;
  if (left.top.X == left.bot.X) {
    ip.X = left.bot.X;
    const double b2 = double(right.bot.Y) - double(right.bot.X) / right.dx;
    ip.Y = RoundHalfAway(double(ip.X) / right.dx + b2);
  } else if (right.top.X == right.bot.X) {
    ip.X = right.bot.X;
    const double b1 = double(left.bot.Y) - double(left.bot.X) / left.dx;
    ip.Y = RoundHalfAway(double(ip.X) / left.dx + b1);
  } else {
    const double b1 = double(left.bot.X) - double(left.bot.Y) * left.dx;
    const double b2 = double(right.bot.X) - double(right.bot.Y) * right.dx;
    const double q = (b2 - b1) / (left.dx - right.dx);
    ip.Y = RoundHalfAway(q);
    ip.X = std::fabs(left.dx) < std::fabs(right.dx) ? RoundHalfAway(left.dx * q + b1) : RoundHalfAway(right.dx * q + b2);
  }
  return ip;
}

// The library's clean-up of a closed outline as it is added: coinciding
// points and the middle points of collinear runs go. Returns the points
// left, or -1 when there are more than `cap`.
int32_t CleanOutline(const Path& in, IntPoint* out, int32_t* next, int32_t* prev, int32_t cap) {
  const int32_t n = int32_t(in.size());
  if (n > cap) return -1;
  if (n < 3) return 0;
  for (int32_t i = 0; i < n; i++) next[i] = i + 1 < n ? i + 1 : 0, prev[i] = i > 0 ? i - 1 : n - 1;
  const auto unlink = [&](int32_t e) {
    next[prev[e]] = next[e];
    prev[next[e]] = prev[e];
    return next[e];
  };
  int32_t e = 0, start = 0, stop = 0;
  for (;;) {
    if (in[size_t(e)] == in[size_t(next[e])]) {
      if (e == next[e]) break;
      if (e == start) start = next[e];
      e = stop = unlink(e);
      continue;
    }
    if (prev[e] == next[e]) break;
    if (Cross(in[size_t(prev[e])], in[size_t(e)], in[size_t(next[e])]) == 0) {
      if (e == start) start = next[e];
      e = stop = prev[unlink(e)];
      continue;
    }
    e = next[e];
    if (e == stop) break;
  }
  if (prev[e] == next[e]) return 0;
  int32_t k = 0;
  int32_t i = e;
  do {
    out[k++] = in[size_t(i)];
    i = next[i];
  } while (i != e);
  return k;
}

// One lowest and one highest stretch: y turns back exactly twice around.
bool MonotoneInY(const IntPoint* p, int32_t n) {
  int32_t changes = 0, first = 0, last = 0;
  for (int32_t i = 0; i < n; i++) {
    const cInt dy = p[i + 1 < n ? i + 1 : 0].Y - p[i].Y;
    if (dy == 0) continue;
    const int32_t s = dy > 0 ? 1 : -1;
    if (!first)
      first = s;
    else if (s != last)
      changes++;
    last = s;
  }
  if (last != first) changes++;
  return changes == 2;
}

// Every turn to the left.
bool Convex(const IntPoint* p, int32_t n) {
  for (int32_t i = 0; i < n; i++)
    if (Cross(p[i > 0 ? i - 1 : n - 1], p[i], p[i + 1 < n ? i + 1 : 0]) <= 0) return false;
  return MonotoneInY(p, n);
}

// A point of the clipped outline in exact coordinates (x / d, y / d, d > 0)
// and where it comes from.
enum pointkind_t : uint8_t { subjectvertex, wedgevertex, subjectcrossing, wedgecrossing };
struct exactpoint_t {
  int128_t x, y, d;
  pointkind_t kind;
  int32_t a, b;  // the subject edge and the wedge edge of a crossing
};

exactpoint_t Exact(const IntPoint& p, pointkind_t kind) { return {p.X, p.Y, 1, kind, -1, -1}; }

// The exact meeting point of the lines through a0-a1 and b0-b1; they are not
// parallel.
exactpoint_t LineMeet(const IntPoint& a0, const IntPoint& a1, const IntPoint& b0, const IntPoint& b1) {
  const int64_t rx = a1.X - a0.X, ry = a1.Y - a0.Y, sx = b1.X - b0.X, sy = b1.Y - b0.Y;
  int128_t den = int128_t(rx) * sy - int128_t(ry) * sx;
  int128_t t = int128_t(b0.X - a0.X) * sy - int128_t(b0.Y - a0.Y) * sx;
  if (den < 0) den = -den, t = -t;
  return {int128_t(a0.X) * den + t * rx, int128_t(a0.Y) * den + t * ry, den, subjectcrossing, -1, -1};
}

// Which side of the directed line a0-a1 an exact point lies: > 0 left.
int SideOf(const IntPoint& a0, const IntPoint& a1, const exactpoint_t& p) {
  const int64_t rx = a1.X - a0.X, ry = a1.Y - a0.Y;
  return Sign(rx * (p.y - int128_t(a0.Y) * p.d) - ry * (p.x - int128_t(a0.X) * p.d));
}

// Whether the library sees the two edges in their exact left-to-right
// order on every scan line (a point's y) where they come closer than two
// units; where it does not, its crossing and inside tests may differ from
// the exact ones.
bool OrdersAgree(const clipedge_t& a, const clipedge_t& b, const cInt* ys, int32_t numys) {
  const cInt lo = std::max(a.top.Y, b.top.Y), hi = std::min(a.bot.Y, b.bot.Y);
  if (lo > hi) return true;
  if (a.horizontal && b.horizontal)
    return std::max(std::min(a.bot.X, a.top.X), std::min(b.bot.X, b.top.X)) >
           std::min(std::max(a.bot.X, a.top.X), std::max(b.bot.X, b.top.X));
  if (a.horizontal || b.horizontal) {
    const clipedge_t& h = a.horizontal ? a : b;
    const clipedge_t& o = a.horizontal ? b : a;
    const cInt y = h.bot.Y, ody = o.top.Y - o.bot.Y;
    for (const cInt x : {h.bot.X, h.top.X}) {
      // The sign of x - (x of o at y); ody < 0.
      const int exact = -Sign(int128_t(x - o.bot.X) * ody - int128_t(o.top.X - o.bot.X) * (y - o.bot.Y));
      if (Sign(int128_t(x - EdgeX(o, y))) != exact) return false;
    }
    return true;
  }
  // (x of a - x of b) * k = c0 + c1 * y, with k = the product of the two
  // (negative) heights.
  const int64_t ady = a.top.Y - a.bot.Y, bdy = b.top.Y - b.bot.Y;
  const int64_t adx = a.top.X - a.bot.X, bdx = b.top.X - b.bot.X;
  const int128_t k = int128_t(ady) * bdy;
  const int128_t c1 = int128_t(adx) * bdy - int128_t(bdx) * ady;
  const int128_t c0 = (int128_t(a.bot.X) * ady - int128_t(adx) * a.bot.Y) * bdy -
                      (int128_t(b.bot.X) * bdy - int128_t(bdx) * b.bot.Y) * ady;
  cInt from = lo, to = hi;
  if (c1 == 0) {
    if (c0 >= 2 * k || c0 <= -2 * k) return true;
  } else {
    int128_t y1 = (-2 * k - c0) / c1, y2 = (2 * k - c0) / c1;
    if (y1 > y2) std::swap(y1, y2);
    if (y1 - 1 > from) from = cInt(y1 - 1);
    if (y2 + 1 < to) to = cInt(y2 + 1);
  }
  for (const cInt* y = std::lower_bound(ys, ys + numys, from); y < ys + numys && *y <= to; y++) {
    if (Sign(int128_t(EdgeX(a, *y) - EdgeX(b, *y))) != Sign(c0 + c1 * *y)) return false;
  }
  return true;
}

constexpr int32_t MAXCLIPPOINTS = 1024;
// Each wedge edge adds at most one point to a convex outline and a few more
// to one that is monotone in y.
constexpr int32_t MAXCLIPWORK = 2 * MAXCLIPPOINTS + 16;

struct clipwork_t {
  IntPoint subject[MAXCLIPPOINTS], wedge[MAXCLIPPOINTS];
  int32_t next[MAXCLIPPOINTS], prev[MAXCLIPPOINTS];
  clipedge_t subjectedges[MAXCLIPPOINTS], wedgeedges[MAXCLIPPOINTS];
  cInt ys[2 * MAXCLIPPOINTS];
  exactpoint_t points[2][MAXCLIPWORK];
  // The line the edge from each point runs on: a subject edge, or
  // MAXCLIPPOINTS + a wedge edge.
  int32_t lines[2][MAXCLIPWORK];
  IntPoint rounded[MAXCLIPWORK];
};
// Main thread only.
clipwork_t work;

}  // namespace

clipresult_t R_ClipToWedge(const Path& subjectpath, const Path& wedgepath, Path& outline) {
  clipwork_t& w = work;
  const int32_t n = CleanOutline(subjectpath, w.subject, w.next, w.prev, MAXCLIPPOINTS);
  if (n < 0) return clipdeclined;
  const int32_t m = CleanOutline(wedgepath, w.wedge, w.next, w.prev, MAXCLIPPOINTS);
  if (n < 3 || m < 3) return clipempty;
  IntPoint* s = w.subject;
  IntPoint* c = w.wedge;
  // The fill is non-zero: the sense of either outline does not matter.
  if (Area2(s, n) < 0) std::reverse(s, s + n);
  if (Area2(c, m) < 0) std::reverse(c, c + m);
  if (!Convex(c, m)) return clipdeclined;
  const bool convex = Convex(s, n);
  if (!convex && !MonotoneInY(s, n)) return clipdeclined;
  if (!convex) {
    // A level stretch between a falling and a rising edge joins two
    // stretches of output in the library.
    for (int32_t i = 0; i < n; i++) {
      const IntPoint &p = s[i > 0 ? i - 1 : n - 1], &a = s[i], &b = s[(i + 1) % n], &q = s[(i + 2) % n];
      if (a.Y == b.Y && (a.Y - p.Y > 0) == (q.Y - b.Y > 0)) return clipdeclined;
    }
  }

  for (int32_t i = 0; i < n; i++) w.subjectedges[i] = MakeEdge(s[i], s[(i + 1) % n]);
  for (int32_t j = 0; j < m; j++) w.wedgeedges[j] = MakeEdge(c[j], c[(j + 1) % m]);
  int32_t numys = 0;
  for (int32_t i = 0; i < n; i++) w.ys[numys++] = s[i].Y;
  for (int32_t j = 0; j < m; j++) w.ys[numys++] = c[j].Y;
  std::sort(w.ys, w.ys + numys);
  numys = int32_t(std::unique(w.ys, w.ys + numys) - w.ys);
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = 0; j < m; j++)
      if (!OrdersAgree(w.subjectedges[i], w.wedgeedges[j], w.ys, numys)) return clipdeclined;

  // The subject cut by each wedge edge in turn, in exact coordinates.
  exactpoint_t* cur = w.points[0];
  exactpoint_t* nxt = w.points[1];
  int32_t* curlines = w.lines[0];
  int32_t* nxtlines = w.lines[1];
  int32_t count = n;
  for (int32_t i = 0; i < n; i++) cur[i] = Exact(s[i], subjectvertex), curlines[i] = i;
  for (int32_t j = 0; j < m && count > 0; j++) {
    const IntPoint &a0 = c[j], &a1 = c[(j + 1) % m];
    const auto cut = [&](int32_t line) {
      if (line < MAXCLIPPOINTS) {
        exactpoint_t p = LineMeet(s[line], s[(line + 1) % n], a0, a1);
        p.a = line, p.b = j;
        return p;
      }
      const int32_t o = line - MAXCLIPPOINTS;
      if (o == (j + m - 1) % m) return Exact(a0, wedgevertex);
      if (o == (j + 1) % m) return Exact(a1, wedgevertex);
      exactpoint_t p = LineMeet(c[o], c[(o + 1) % m], a0, a1);
      p.kind = wedgecrossing;
      return p;
    };
    int32_t k = 0;
    for (int32_t i = 0; i < count; i++) {
      if (k + 2 > MAXCLIPWORK) return clipdeclined;
      const int32_t i2 = i + 1 < count ? i + 1 : 0;
      const bool inside = SideOf(a0, a1, cur[i]) >= 0, nextinside = SideOf(a0, a1, cur[i2]) >= 0;
      if (inside && nextinside) {
        nxt[k] = cur[i2], nxtlines[k++] = curlines[i2];
      } else if (inside) {
        nxt[k] = cut(curlines[i]), nxtlines[k++] = MAXCLIPPOINTS + j;
      } else if (nextinside) {
        nxt[k] = cut(curlines[i]), nxtlines[k++] = curlines[i];
        nxt[k] = cur[i2], nxtlines[k++] = curlines[i2];
      }
    }
    std::swap(cur, nxt);
    std::swap(curlines, nxtlines);
    count = k;
  }
  if (count == 0) return clipempty;
  if (count < 3) return clipdeclined;

  // The line each edge runs on, in the sense the outline goes.
  const auto direction = [&](int32_t line) {
    const IntPoint& a = line < MAXCLIPPOINTS ? s[line] : c[line - MAXCLIPPOINTS];
    const IntPoint& b = line < MAXCLIPPOINTS ? s[(line + 1) % n] : c[(line - MAXCLIPPOINTS + 1) % m];
    return IntPoint(b.X - a.X, b.Y - a.Y);
  };
  IntPoint* r = w.rounded;
  for (int32_t i = 0; i < count; i++) {
    const exactpoint_t& p = cur[i];
    if (p.kind == wedgecrossing) return clipdeclined;
    if (p.kind != subjectcrossing) {
      r[i] = IntPoint(cInt(p.x), cInt(p.y));
      continue;
    }
    const clipedge_t &e = w.subjectedges[p.a], &f = w.wedgeedges[p.b];
    r[i] = e.horizontal || f.horizontal || e.dx < f.dx ? Crossing(e, f) : Crossing(f, e);
  }
  // Of a subject that is not convex, only a convex result is sure to be
  // one piece built as the library builds it.
  if (!convex) {
    for (int32_t i = 0; i < count; i++) {
      const IntPoint u = direction(curlines[i > 0 ? i - 1 : count - 1]), v = direction(curlines[i]);
      if (u.X * v.Y - u.Y * v.X <= 0) return clipdeclined;
    }
  }
  // The library merges coinciding and collinear points in an order of its
  // own: leave those to it.
  for (int32_t i = 0; i < count; i++) {
    const IntPoint &p = r[i > 0 ? i - 1 : count - 1], &q = r[i + 1 < count ? i + 1 : 0];
    if (r[i] == p || r[i] == q || Cross(p, r[i], q) == 0) return clipdeclined;
  }
  // The library's outline ends at the exactly highest point (smallest y,
  // the larger x of two) and turns left in its rounded points.
  int32_t top = 0;
  for (int32_t i = 1; i < count; i++) {
    const int128_t d = cur[i].y * cur[top].d - cur[top].y * cur[i].d;
    if (d < 0 || (d == 0 && r[i].X > r[top].X)) top = i;
  }
  const int64_t area = Area2(r, count);
  if (area == 0) return clipdeclined;
  outline.resize(size_t(count));
  for (int32_t i = 1; i <= count; i++)
    outline[size_t(i - 1)] = r[area > 0 ? (top + i) % count : (top - i + 2 * count) % count];
  return clipdone;
}

bool R_ClipToWedgeWithLibrary(const Path& subject, const Path& wedge, Path& outline) {
  outline.clear();
  bool ok = false;
  try {
    ClipperLib::Clipper clipper;
    ClipperLib::Paths solution;
    clipper.AddPath(subject, ClipperLib::ptSubject, true);
    clipper.AddPath(wedge, ClipperLib::ptClip, true);
    ok = clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    if (ok && !solution.empty()) outline = solution[0];
  } catch (...) {
    ok = false;
  }
  return ok && !outline.empty();
}

void R_ViewWedge(angle_t widen, Path& wedge) {
  const angle_t h = angle_t(uint32_t(fieldofview) << 19) / 2;
  wedge.resize(4);
  wedge[0] = WedgePoint(viewangle + h + widen, 0x40000);
  wedge[1] = WedgePoint(viewangle - h - widen, 0x40000);
  wedge[2] = WedgePoint(viewangle - h, 1073741824.0);
  wedge[3] = WedgePoint(viewangle + h, 1073741824.0);
}

bool R_ClipToViewWedge(const Path& subject, Path& outline, angle_t widen) {
  // Kept from call to call, so that it keeps its memory.
  static Path wedge;
  R_ViewWedge(widen, wedge);
  if (!r_cliplibraryonly) {
    switch (R_ClipToWedge(subject, wedge, outline)) {
      case clipdone:
        return true;
      case clipempty:
        outline.clear();
        return false;
      case clipdeclined:
        break;
    }
  }
  return R_ClipToWedgeWithLibrary(subject, wedge, outline);
}
