#pragma once
// The preview picture written by "preview --image FILE": a drawing surface
// that can save what was drawn. The file name's ending picks the format.

#include <memory>
#include <string>

#include "geometry/draw_surface.h"

class PictureSurface : public DrawSurface {
 public:
  // Writes the picture to fileName; throws std::runtime_error saying why when
  // it cannot.
  virtual void SaveToFile(const std::string& fileName) const = 0;
};

// A surface of width x height pixels for fileName: SVG for ".svg", PNG for
// ".png" (when this build has a PNG writer). Throws std::invalid_argument
// naming the accepted endings for any other name.
std::unique_ptr<PictureSurface> MakePictureSurface(const std::string& fileName, float width, float height);

// Whether this build writes PNG pictures.
bool PngPicturesSupported();
