#!/usr/bin/env bash
# Cuts the same jobs with this tree and with a reference commit and checks that
# the command text is byte for byte the same, for every sort method and a
# spread of loop directions, overcut, pens, joining and weed border.
#
#   bench/compare_output.sh [--ref REV] [--small] [--keep]
#
# --ref REV  the reference commit (default: main); it is built in a temporary
#            git worktree, which is removed again afterwards
# --small    smaller generated jobs (a quick check instead of the full sizes)
# --keep     keep the temporary folder with the jobs and both outputs
#
# Jobs: the sample sign and the generator's --glyphs, --spiral and --dots
# jobs (10,000 glyphs, 100,000 spiral curves, 25,000 dots; a tenth with
# --small). Exit 0 when every output is identical, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

ref=main
scale=1
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --ref) ref=$2; shift 2 ;;
    --small) scale=10; shift ;;
    --keep) keep=1; shift ;;
    *) echo "usage: bench/compare_output.sh [--ref REV] [--small] [--keep]" >&2; exit 2 ;;
  esac
done

ref_commit=$(git rev-parse --verify "$ref^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-compare.XXXXXX")
cleanup() {
  git -C "$root" worktree remove --force "$work/ref-src" >/dev/null 2>&1 || true
  if [ "$keep" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

echo "== building this tree (release preset)"
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target orvexprint orvex-vertex-sample >/dev/null
new=$root/build/release/cli/orvexprint
gen=$root/build/release/tools/vertex_sample/orvex-vertex-sample

echo "== building the reference ${ref} (${ref_commit:0:12})"
git worktree add --detach "$work/ref-src" "$ref_commit" >/dev/null 2>&1
cmake -S "$work/ref-src" -B "$work/ref-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVEX_BUILD_TESTS=OFF -DORVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$work/ref-build" -j 2 --target orvexprint >/dev/null
old=$work/ref-build/cli/orvexprint

jobs=(sign glyphs spiral dots)
cp samples/sign.vtx "$work/sign.vtx"
"$gen" --glyphs $((10000 / scale)) "$work/glyphs.vtx"
"$gen" --spiral $((100000 / scale)) "$work/spiral.vtx"
"$gen" --dots $((25000 / scale)) "$work/dots.vtx"

# Each sort method with three sets of the other settings that change the order
# or the points: the default loop direction; clockwise loops with overcut and
# multiple pens; no loop control, no joining and a weed border.
sorts=(DMF_SORTDISTANCE=0 DMF_SORTTILED=1 DMF_SORTCLOSEST=1 DMF_SORTDISTANCE=1 DMF_SORTDISTNOCOLOR=1 DMF_SORTINCX=1)
variants=(
  ""
  "DMF_LOOPCW=1 dmOvercut=40 DMF_MULTIPEN=1"
  "DMF_LOOPCCW=0 DMF_COMBINE=0 DMF_WEEDBORDER=1"
)

total=0
differ=0
for sort in "${sorts[@]}"; do
  for v in "${!variants[@]}"; do
    ini=$work/settings.ini
    rm -f "$ini"
    "$new" settings --settings "$ini" defaults >/dev/null
    # shellcheck disable=SC2086  # the variant is a list of words
    "$new" settings --settings "$ini" set "$sort" ${variants[$v]} >/dev/null
    for job in "${jobs[@]}"; do
      total=$((total + 1))
      name="$job.${sort%%=*}.$v"
      cp "$ini" "$work/old.ini"
      cp "$ini" "$work/new.ini"
      # Messages of the cuts go to a file beside the outputs (older builds report "file written").
      "$old" cut --input "$work/$job.vtx" --settings "$work/old.ini" --output "$work/$name.old" \
        >/dev/null 2>>"$work/messages.txt"
      "$new" cut --input "$work/$job.vtx" --settings "$work/new.ini" --output "$work/$name.new" \
        >/dev/null 2>>"$work/messages.txt"
      if cmp -s "$work/$name.old" "$work/$name.new"; then
        echo "same     $name ($(wc -c <"$work/$name.new") bytes)"
      else
        echo "DIFFERS  $name"
        differ=$((differ + 1))
      fi
    done
  done
done

if [ "$differ" -eq 0 ]; then
  echo "== identical: $total of $total outputs match ${ref} (${ref_commit:0:12})"
else
  echo "== $differ of $total outputs differ from ${ref} (${ref_commit:0:12})"
  keep=1
  exit 1
fi
