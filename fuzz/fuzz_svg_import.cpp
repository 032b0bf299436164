// The SVG import on arbitrary document text: a document is either imported or
// refused with SvgImportError, and every record it gives holds finite
// coordinates inside the range the vertex file accepts, so nothing after
// reading ever sees a coordinate the vertex-file route would have refused.

#include <cmath>
#include <cstdint>

#include "fuzz_input_file.h"
#include "job/svg/svg_import.h"

namespace {

void Check(const ExtendedPoint& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxVertexCoordinate ||
      std::fabs(p.y) > kMaxVertexCoordinate)
    FuzzFailure("the SVG import gave a coordinate outside the vertex file's range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small limits keep each input quick; the limits themselves are what is
  // checked here, not their size.
  SvgLimits limits;
  limits.maxElements = 20'000;
  limits.maxDepth = 64;
  try {
    const SvgImport imported =
        ImportSvg(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), limits);
    for (const VertexRecord& r : imported.records) {
      Check(r.anch);
      if (r.vnum != 0) {
        Check(r.left);
        Check(r.right);
        Check(r.prev);
      }
    }
  } catch (const SvgImportError&) {
    // A clear refusal is the documented answer to a bad document.
  }
  return 0;
}
