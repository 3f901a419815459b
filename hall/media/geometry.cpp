#include "hall/media/geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// 32-bit arithmetic that wraps as the system's did, without undefined overflow.
std::int32_t Wrap(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}
std::int32_t Sub(std::int32_t a, std::int32_t b) {
  return Wrap(static_cast<std::int64_t>(a) - b);
}
std::int32_t Mul(std::int32_t a, std::int32_t b) {
  return Wrap(static_cast<std::int64_t>(a) * b);
}

// (a - o) x (b - o) in 32-bit integers, then as a float.
double Cross(GeoPoint o, GeoPoint a, GeoPoint b) {
  return static_cast<double>(Sub(Mul(Sub(a.x, o.x), Sub(b.y, o.y)), Mul(Sub(b.x, o.x), Sub(a.y, o.y))));
}

struct Line {
  double a, b, c;  // a x + b y + c = 0, a >= 0
};

Line LineThrough(GeoPoint p, GeoPoint q) {
  const std::int32_t dy = Sub(q.y, p.y);
  const std::int32_t sign = dy < 0 ? -1 : 1;
  return {std::fabs(static_cast<double>(dy)), static_cast<double>(Mul(sign, Sub(p.x, q.x))),
          static_cast<double>(Mul(sign, Sub(Mul(p.y, q.x), Mul(p.x, q.y))))};
}

// A double cut towards zero into the int range (out-of-range values stop at its ends).
std::int32_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

}  // namespace

bool SegmentsIntersect(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4) {
  if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x) || std::max(p3.x, p4.x) < std::min(p1.x, p2.x) ||
      std::max(p1.y, p2.y) < std::min(p3.y, p4.y) || std::max(p3.y, p4.y) < std::min(p1.y, p2.y)) {
    return false;
  }
  return Cross(p1, p2, p4) * Cross(p1, p3, p2) >= 0 && Cross(p3, p4, p2) * Cross(p3, p1, p4) >= 0;
}

std::optional<GeoPoint> LineCrossing(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4) {
  const Line first = LineThrough(p1, p2);
  const Line second = LineThrough(p3, p4);
  const double det = first.a * second.b - first.b * second.a;
  if (std::fabs(det) < 1e-10) return std::nullopt;
  return GeoPoint{Truncate((1 / det) * (first.b * second.c - second.b * first.c)),
                  Truncate((1 / det) * (second.a * first.c - first.a * second.c))};
}
