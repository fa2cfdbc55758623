#!/bin/sh
# The manual typesets as a user would typeset it: zav runs twice on docs/manual/manual.zav in
# a fresh directory. Both runs end with status 0 and no error; the second run's transcript
# reports no overfull box and no unknown reference, and its pages hold fewer "??" (what an
# unresolved reference prints) than the first run's, which had no reference file yet. The page count that zav reports is the number of pages dvidump finds and the count
# that the postamble gives, and it is more than a handful. dvidump finds the metric files of
# the drawn fonts that the format loads, so every position on the pages is known.
# Usage: check_manual.sh BIN_DIR MANUAL_SOURCE_DIR MANUAL_FONTS_DIR (where the build put ell.mtr)
set -eu
bin=$1
src=$2
fonts=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { printf 'manual: %s\n' "$1" >&2; exit 1; }

sed -n '/^% ell.vl:/,/^finish$/p' "$src/fonts.zav" >shown.vl
cmp -s shown.vl "$src/ell.vl" || fail "fonts.zav shows another program than ell.vl: $(diff shown.vl "$src/ell.vl")"
# The o that gfdump shows in the manual, and the pixel picture of both glyphs, are the
# glyphs of the raster that the build drew.
"$bin/gfdump" "$fonts/ell.150gf" >ell.gf || fail "gfdump refused ell.150gf"
grep -A9 '^character 111 ' ell.gf >drawn_o.txt
grep -A9 '^character 111 ' "$src/fonts.zav" | cmp -s - drawn_o.txt ||
  fail "the manual shows another o than gfdump: $(cat drawn_o.txt)"
glyph_rows() { awk -v c="$1" '$1 == "character" { on = ($2 == c); next } on && /^  / { print; next } { on = 0 }' ell.gf; }
{ glyph_rows 76; glyph_rows 111; } | tr '#' X | sed 's/^  \(.*\)$/\\pixelrow{\1}/' >drawn_pixels.txt
grep '^\\pixelrow{' "$src/fonts.zav" | cmp -s - drawn_pixels.txt ||
  fail "the pixel pictures differ from ell.150gf: $(cat drawn_pixels.txt)"

# Two "set_char 63" in a row: a "??" on a page.
unresolved() { grep -A1 'set_char 63 ' "$1" | grep -c 'set_char 63 ' || true; }

# The first document of section 2, typeset as it is shown, gives the page file lines that
# the section on dvidump quotes.
sed -n '/^\\titleblock{Notes on Kettles}/,/^\\endjob$/p' "$src/writing.zav" >kettle.zav
"$bin/zav" kettle </dev/null >kettle.out 2>&1 || fail "the first document does not typeset: $(cat kettle.out)"
"$bin/dvidump" kettle.dvi >kettle.dump || fail "dvidump refused kettle.dvi"
sed -n '/^268: set_char/,/^274: /p' "$src/tools.zav" >quoted.txt
[ -s quoted.txt ] || fail "tools.zav quotes no page file lines"
grep -F -x -f quoted.txt kettle.dump >found.txt || true
cmp -s quoted.txt found.txt || fail "dvidump shows other lines for kettle.zav: $(sed -n '/^268:/,/^274:/p' kettle.dump)"

for run in 1 2; do
  status=0
  ZAVINPUTS="$src;" MTRFONTS="$fonts;" "$bin/zav" manual </dev/null >run$run.out 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "run $run ended with status $status: $(cat run$run.out)"
  if grep -q '^! ' manual.log; then fail "run $run reported an error: $(cat manual.log)"; fi
  cp manual.log run$run.log
  MTRFONTS="$fonts;" "$bin/dvidump" manual.dvi >dump$run.out || fail "dvidump refused the page file of run $run"
done
grep -q 'not known yet' run1.log || fail "the first run knew every reference without a .ref file"
[ "$(unresolved dump1.out)" -gt 0 ] || fail "the first run's pages show no unresolved reference"
if grep -q 'not known yet' run2.log; then fail "unresolved after the second run: $(grep 'not known yet' run2.log)"; fi
[ "$(unresolved dump2.out)" -lt "$(unresolved dump1.out)" ] || fail "the second run's pages show as many ?? as the first's"
if grep -q 'Overfull' run2.log; then fail "overfull boxes: $(grep -A2 Overfull run2.log)"; fi

# "Output written on manual.dvi (N pages, B bytes)." on the terminal and in the transcript.
said=$(sed -n 's/^Output written on manual\.dvi (\([0-9]*\) pages\{0,1\},.*/\1/p' run2.log)
[ -n "$said" ] || fail "the transcript does not say how many pages were written: $(tail -3 run2.log)"
bops=$(grep -c ': bop ' dump2.out)
post=$(sed -n 's/^.*: post .* pages=\([0-9]*\)$/\1/p' dump2.out)
[ "$bops" -eq "$said" ] || fail "zav says $said pages, the page file holds $bops"
[ "$post" = "$said" ] || fail "zav says $said pages, the postamble says $post"
if grep -q 'h=?' dump2.out; then fail "dvidump knows no widths for: $(grep -B1 -m3 'h=?' dump2.out)"; fi
[ "$said" -gt 8 ] || fail "only $said pages"
echo "manual: $said pages, references resolved"
