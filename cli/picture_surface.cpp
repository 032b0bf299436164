/*
 * Picks the picture surface by the file name's ending, compared without regard to case. Any other
 * name is refused with std::invalid_argument, which the commands report as a usage error. PNG
 * surfaces exist only in builds with ORVEX_HAVE_PNG.
 */
#include "cli/picture_surface.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "cli/svg_surface.h"

#ifdef ORVEX_HAVE_PNG
#include "cli/png_surface.h"
#endif

namespace {

bool EndsWith(const std::string& name, const std::string& ending) {
  // A name no longer than its ending is refused, so ".svg" alone names no SVG picture.
  if (name.size() <= ending.size()) return false;
  std::string tail = name.substr(name.size() - ending.size());
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ending;
}

}  // namespace

// Lets callers learn, without naming a file, whether this build can write PNG.
bool PngPicturesSupported() {
#ifdef ORVEX_HAVE_PNG
  return true;
#else
  return false;
#endif
}

std::unique_ptr<PictureSurface> MakePictureSurface(const std::string& fileName, float width, float height) {
  if (EndsWith(fileName, ".svg")) return std::make_unique<SvgSurface>(width, height);
  if (EndsWith(fileName, ".png")) {
#ifdef ORVEX_HAVE_PNG
    return std::make_unique<PngSurface>(width, height);
#else
    throw std::invalid_argument("this build writes no PNG pictures; name the picture .svg");
#endif
  }
  throw std::invalid_argument("--image must name a .png or .svg file, not '" + fileName + "'");
}
