#pragma once
// Small pieces of artwork for the cut-job tests: squares, a few letters
// built from straight edges and Bézier curves, and nested rings. Coordinates
// are plotter units as the job processor hands them to the builder.

#include <cstdint>
#include <vector>

#include "cutjob/cut_job_builder.h"

// A closed outline through points (the first point is repeated at the end).
void Outline(CutJobBuilder& b, const std::vector<ExtendedPoint>& points, std::uint32_t color);
// A circle of four cubic curves, drawn counter-clockwise from its rightmost point.
void Circle(CutJobBuilder& b, long double cx, long double cy, long double r, std::uint32_t color);

// Letters about 1000 units tall with their counters; left edge at x.
void LetterO(CutJobBuilder& b, long double x, std::uint32_t color);
void LetterA(CutJobBuilder& b, long double x, std::uint32_t color);
void LetterB(CutJobBuilder& b, long double x, std::uint32_t color);
void LetterEight(CutJobBuilder& b, long double x, std::uint32_t color);
void LetterL(CutJobBuilder& b, long double x, std::uint32_t color);
