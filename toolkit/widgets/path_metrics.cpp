// Arc lengths along a path: the curves are flattened once into samples that keep the command and
// the curve parameter they came from, with the length walked up to each. Length, points and
// sub-paths are answered from that table; sub-paths split the original curves, so a stroke that
// grows along a curve stays a curve.
#include <algorithm>
#include <array>
#include <cmath>

#include "widgets/canvas.h"

namespace quelvo {
namespace {
// As fine as flatten()'s default, so lengths and points match what was measured before.
constexpr double kMeasureTolerance = 0.5;
size_t g_measurements = 0;

Offset cubicAt(Offset p0, Offset p1, Offset p2, Offset p3, double t) {
  double u = 1 - t;
  return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// The part of a cubic between parameters t0 and t1 (de Casteljau, twice).
std::array<Offset, 4> cubicPart(std::array<Offset, 4> c, double t0, double t1) {
  auto lerp = [](Offset a, Offset b, double t) { return a + (b - a) * t; };
  auto left = [&](const std::array<Offset, 4>& p, double t) {
    Offset a = lerp(p[0], p[1], t), b = lerp(p[1], p[2], t), d = lerp(p[2], p[3], t);
    Offset e = lerp(a, b, t), f = lerp(b, d, t);
    return std::array<Offset, 4>{p[0], a, e, lerp(e, f, t)};
  };
  auto right = [&](const std::array<Offset, 4>& p, double t) {
    Offset a = lerp(p[0], p[1], t), b = lerp(p[1], p[2], t), d = lerp(p[2], p[3], t);
    Offset e = lerp(a, b, t), f = lerp(b, d, t);
    return std::array<Offset, 4>{lerp(e, f, t), f, d, p[3]};
  };
  std::array<Offset, 4> head = t1 < 1 ? left(c, t1) : c;
  return t0 > 0 && t1 > 0 ? right(head, t0 / t1) : head;
}
}  // namespace

struct Path::Metrics {
  enum class Piece { start, line, cubic, arc };
  // One flattened point; the piece before it runs from the previous sample.
  struct Sample {
    Offset point;
    double at = 0;  // length from the path's start
    Piece piece = Piece::start;
    size_t command = 0;
    double t = 0;  // the curve parameter of point in its command
  };
  std::vector<Sample> samples;
  std::vector<Offset> cubicStarts;  // per command: the current point where a cubic began
  double length = 0;
};

size_t pathMeasurements() { return g_measurements; }

const Path::Metrics& Path::metrics() const {
  if (metrics_) return *metrics_;
  ++g_measurements;
  auto m = std::make_shared<Metrics>();
  auto& out = m->samples;
  m->cubicStarts.resize(commands_.size());
  using P = Metrics::Piece;
  Offset cur, start;
  bool open = false;
  auto add = [&](Offset p, P piece, size_t i, double t) {
    if (!open || piece == P::start) {
      out.push_back({p, m->length, P::start, i, t});
      open = true;
      if (piece == P::start) return;
    }
    m->length += (p - out.back().point).distance();
    out.push_back({p, m->length, piece, i, t});
  };
  for (size_t i = 0; i < commands_.size(); ++i) {
    const auto& c = commands_[i];
    switch (c.op) {
      case Command::Op::move:
        cur = start = {c.v[0], c.v[1]};
        add(cur, P::start, i, 0);
        break;
      case Command::Op::line:
        if (!open) add(cur, P::start, i, 0);
        cur = {c.v[0], c.v[1]};
        add(cur, P::line, i, 1);
        break;
      case Command::Op::cubic: {
        if (!open) add(cur, P::start, i, 0);
        Offset p0 = cur, p1{c.v[0], c.v[1]}, p2{c.v[2], c.v[3]}, p3{c.v[4], c.v[5]};
        m->cubicStarts[i] = p0;
        double est = (p1 - p0).distance() + (p2 - p1).distance() + (p3 - p2).distance();
        int n = std::clamp(static_cast<int>(est / (kMeasureTolerance * 4)), 4, 200);
        for (int k = 1; k <= n; ++k) {
          double t = static_cast<double>(k) / n;
          add(cubicAt(p0, p1, p2, p3, t), P::cubic, i, t);
        }
        cur = p3;
        break;
      }
      case Command::Op::arc: {
        double cx = c.v[0], cy = c.v[1], r = c.v[2], a0 = c.v[3], a1 = c.v[4];
        Offset first{cx + r * std::cos(a0), cy + r * std::sin(a0)};
        // Like cairo, an arc joins the current point to its start with a line.
        add(first, P::line, i, 0);
        int n =
            std::clamp(static_cast<int>(std::abs(a1 - a0) * r / (kMeasureTolerance * 4)), 4, 360);
        for (int k = 1; k <= n; ++k) {
          double t = static_cast<double>(k) / n, a = a0 + (a1 - a0) * t;
          add({cx + r * std::cos(a), cy + r * std::sin(a)}, P::arc, i, t);
        }
        cur = out.back().point;
        break;
      }
      case Command::Op::close:
        if (open) add(start, P::line, i, 1);
        cur = start;
        break;
    }
  }
  metrics_ = std::move(m);
  return *metrics_;
}

double Path::length() const { return metrics().length; }

std::pair<Offset, double> Path::pointAt(double d) const {
  const auto& s = metrics().samples;
  // The first piece of some length that reaches d.
  auto it = std::lower_bound(s.begin(), s.end(), d,
                             [](const Metrics::Sample& x, double v) { return x.at < v; });
  for (; it != s.end(); ++it) {
    if (it == s.begin() || it->piece == Metrics::Piece::start) continue;
    Offset seg = it->point - (it - 1)->point;
    double l = it->at - (it - 1)->at;
    if (l <= 0) continue;
    return {(it - 1)->point + seg * ((d - (it - 1)->at) / l), std::atan2(seg.y, seg.x)};
  }
  // Past the end: the last point, in the direction of the last piece.
  for (auto r = s.rbegin(); r != s.rend(); ++r) {
    if (r->piece == Metrics::Piece::start || r + 1 == s.rend()) continue;
    Offset seg = r->point - (r + 1)->point;
    if (seg.distance() > 0) return {s.back().point, std::atan2(seg.y, seg.x)};
  }
  return {s.empty() ? Offset{} : s.back().point, 0};
}

Path Path::extract(double start, double end) const {
  const Metrics& m = metrics();
  Path out;
  start = std::max(start, 0.0), end = std::min(end, m.length);
  if (end <= start) return out;
  using P = Metrics::Piece;
  // The curve piece being gathered: one command between two parameters.
  struct Pending {
    P piece = P::start;
    size_t command = 0;
    double t0 = 0, t1 = 0;
  } pending;
  auto flush = [&] {
    if (pending.piece == P::start) return;
    const auto& c = commands_[pending.command];
    if (pending.piece == P::cubic) {
      auto q = cubicPart({m.cubicStarts[pending.command], Offset{c.v[0], c.v[1]},
                          Offset{c.v[2], c.v[3]}, Offset{c.v[4], c.v[5]}},
                         pending.t0, pending.t1);
      out.cubicTo(q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y);
    } else {
      double a0 = c.v[3], a1 = c.v[4];
      out.arc(c.v[0], c.v[1], c.v[2], a0 + (a1 - a0) * pending.t0, a0 + (a1 - a0) * pending.t1);
    }
    pending.piece = P::start;
  };
  bool penDown = false;
  for (size_t k = 1; k < m.samples.size(); ++k) {
    const auto& a = m.samples[k - 1];
    const auto& b = m.samples[k];
    if (b.piece == P::start) {
      flush();
      penDown = false;
      continue;
    }
    if (b.at <= start || a.at >= end || b.at <= a.at) continue;
    double f0 = std::max(0.0, (start - a.at) / (b.at - a.at));
    double f1 = std::min(1.0, (end - a.at) / (b.at - a.at));
    double ta = a.command == b.command ? a.t : 0;
    double t0 = ta + (b.t - ta) * f0, t1 = ta + (b.t - ta) * f1;
    if (!penDown) {
      Offset p = a.point + (b.point - a.point) * f0;
      out.moveTo(p.x, p.y);
      penDown = true;
    }
    if (b.piece == P::line) {
      flush();
      Offset p = a.point + (b.point - a.point) * f1;
      out.lineTo(p.x, p.y);
      continue;
    }
    if (pending.piece == b.piece && pending.command == b.command) {
      pending.t1 = t1;
    } else {
      flush();
      pending = {b.piece, b.command, t0, t1};
    }
  }
  flush();
  return out;
}

}  // namespace quelvo
