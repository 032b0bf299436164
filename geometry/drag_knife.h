#pragma once
// Drag-knife offset compensation. A drag knife's tip trails the centre of its
// holder by the blade offset, along the direction the holder last moved. Fed
// the path the tip must cut, the compensator returns the path the holder must
// take: every segment shifted forward by the offset along its own direction,
// and a swivel arc around the corner point (radius = offset) wherever the path
// turns by more than the corner angle, so the tip stays on the corner while the
// blade turns. Each path also starts with a swivel from the way the blade
// pointed after the previous cut.

#include <vector>

#include "geometry/utils.h"

class DragKnifeCompensator {
 public:
  // offset in plotter units (> 0); corners turning by more than
  // cornerAngleDegrees get a swivel arc.
  DragKnifeCompensator(long double offset, long double cornerAngleDegrees);

  // The holder path for one cut whose tip must follow tipPath. Consecutive
  // repeated points are ignored for directions. A path without length is
  // moved by the offset along the blade direction, so the tip lands on it.
  std::vector<ExtendedPoint> Compensate(const std::vector<ExtendedPoint>& tipPath);

  // The unit vector from the tip to the holder centre: where the blade points
  // once the last compensated cut ended. The first cut of a job assumes +x.
  const ExtendedPoint& BladeDirection() const { return blade_; }

 private:
  void Swivel(std::vector<ExtendedPoint>& out, const ExtendedPoint& corner, const ExtendedPoint& from,
              const ExtendedPoint& to) const;

  long double offset_;
  long double cornerAngle_;  // radians
  ExtendedPoint blade_{1, 0};
};

// Largest angle one step of a swivel arc turns (radians): at a 0.5 mm offset
// the chord strays less than 0.1 plotter units from the arc.
inline constexpr long double kSwivelStep = 0.1745329251994329577L;  // 10 degrees
