// Plane geometry on integer screen points for the scripts: do two segments meet, where do two lines cross.
#pragma once

#include <cstdint>
#include <optional>

struct GeoPoint {
  std::int32_t x = 0, y = 0;
};

// True when the closed segments p1p2 and p3p4 have a point in common (touching end points and overlapping
// collinear segments meet).
bool SegmentsIntersect(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4);

// The crossing point of the line through p1 and p2 with the line through p3 and p4, each coordinate cut
// towards zero; nothing for parallel or equal lines and for a line given by two equal points.
std::optional<GeoPoint> LineCrossing(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4);
