#pragma once
// Inside first: a piece cut free before its inner parts are cut can shift on
// the carrier, so closed paths that lie inside another closed path of the
// same colour are cut before it. Paths are ordered by how deeply they are
// nested, deepest first; within one depth the order the sort method chose is
// kept, and each colour keeps the places in the list it had.

#include "geometry/polygon.h"

// A path encloses an area when it is marked closed or its ends coincide (the
// weed border, for one, is an open path whose ends meet).
bool EnclosesArea(const CutPath& path);

// Whether inner lies inside outer: both enclose an area, inner's box lies
// within outer's, inner is the smaller, and inner's vertices are inside outer
// (a vertex on outer's boundary does not decide).
bool LiesInside(const CutPath& inner, const CutPath& outer);

// Reorders polygons as above. Paths that enclose nothing have depth 0.
void OrderInsideFirst(CutPaths& polygons);
