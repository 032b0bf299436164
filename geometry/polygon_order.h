#pragma once
// The two orders the ordering stage sorts polygons by. Both return -1, 0 or 1.

#include "geometry/polygon.h"

// By pen colour ascending.
int CompareColor(const CutPath& p, const CutPath& q);
// By pen colour, then minx, then the y of the first vertex, each ascending;
// 0 only when all three agree (a polygon without vertices has no y to compare).
int CompareMaxX(const CutPath& p, const CutPath& q);
