#!/usr/bin/env bash
# Rewrites fuzz/corpus/ from the project's own generators: orvex-vertex-sample
# for vertex files, orvex-fuzz-seeds for the rest. Needs the fuzz build
# (scripts/fuzz.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
cmake --build "$build" --target orvex-vertex-sample orvex-fuzz-seeds >/dev/null
rm -rf fuzz/corpus
mkdir -p fuzz/corpus/vertex_file
"$build"/tools/vertex_sample/orvex-vertex-sample fuzz/corpus/vertex_file/sign.vtx
"$build"/tools/vertex_sample/orvex-vertex-sample --glyphs 1 fuzz/corpus/vertex_file/glyph.vtx
"$build"/tools/vertex_sample/orvex-vertex-sample --spiral 3 fuzz/corpus/vertex_file/spiral.vtx
"$build"/fuzz/orvex-fuzz-seeds fuzz/corpus
mkdir -p fuzz/corpus/svg_import
cp samples/sign.svg fuzz/corpus/svg_import/sign.svg
# Awkward drawings: units, nested viewports, symbols, invisible paint, UTF-16, long paths.
cp fuzz/svg_seeds/*.svg fuzz/corpus/svg_import/
"$build"/tools/vertex_sample/orvex-vertex-sample --glyphs 2 --svg fuzz/corpus/svg_import/glyphs.svg
"$build"/tools/vertex_sample/orvex-vertex-sample --spiral 3 --svg fuzz/corpus/svg_import/spiral.svg
echo "make_corpus: $(find fuzz/corpus -type f | wc -l) seeds in fuzz/corpus"
