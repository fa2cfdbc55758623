#!/bin/sh
# The README's walkthrough of the bundled font: the font engine, from its default base, draws
# examples/letters.vl, gfdump shows a glyph, the typesetter sets examples/line.zav in the font,
# and dvidump shows the page with the kern between A and V and the ligature of f and i (the
# font's number follows the fonts the default format preloads).
# Usage: example_walkthrough.sh BIN_DIR SOURCE_DIR
set -eu
bin=$1
src=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
cp "$src/examples/letters.vl" "$src/examples/line.zav" .
fail() { echo "walkthrough: $1" >&2; exit 1; }
"$bin/vl" letters </dev/null >vl.out || fail "vl failed: $(cat vl.out)"
grep -q 'Font metrics written on letters.mtr.' vl.out || fail "no metric file: $(cat vl.out)"
"$bin/gfdump" letters.100gf >gf.out || fail "gfdump refused the raster file"
# The glyph i: a dot above a stem.
grep -A10 '^character 105 ' gf.out | grep -q '^  ##\.$' || fail "no dot in glyph i: $(cat gf.out)"
"$bin/zav" line </dev/null >zav.out || fail "zav failed: $(cat zav.out)"
"$bin/dvidump" line.dvi >dvi.out || fail "dvidump refused the page file"
# A, a kern of -1.5pt (-98304 sp), V, the same kern, A, a space, the ligature in position 12.
grep -m1 -A8 'fnt_num_' dvi.out | tail -n +2 | tr -s ' ' | cut -d' ' -f2-3 >line.out
printf '%s\n' 'set_char 65' 'w3 -98304' 'set_char 86' 'w0 (-98304)' 'set_char 65' >want.out
head -5 line.out | cmp -s - want.out || fail "the kerned letters differ: $(cat dvi.out)"
grep -q 'set_char 12 ' dvi.out || fail "no ligature: $(cat dvi.out)"
if grep -q 'set_char 102 ' dvi.out; then fail "f was set without its ligature"; fi
echo "walkthrough: ok"
