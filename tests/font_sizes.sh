#!/bin/sh
# The drawn fonts serve every size the default format sets text in. A small document uses
# them all: the title (bold at 14 points), a heading (bold at 12), scripts and scripts of
# scripts in formulas (regular, italic, bold and symbols at 7 and 5), a footnote (regular,
# italic and bold at 8) and the typewriter face at 10 and 8. zav typesets it cleanly, its
# page file defines each of those fonts at its size, and zavview draws the page at 150 and
# at 600 dots per inch with no glyph missing (no red box, nothing on standard error, status 0).
# Usage: font_sizes.sh BIN_DIR
set -eu
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { printf 'font sizes: %s\n' "$1" >&2; exit 1; }

cat >sizes.zav <<'END'
\loadfont\typewriter=zt10 \loadfont\typewritereight=zt10 size 8pt
\titleblock{Sizes}{A. Writer}{Today}
\section{A heading}
Text with $x^{a+b}$, $x^{a^{b+c}}_{2^3}$, $\bold x^{\bold y^{\bold z}}$, \strong{bold}
and {\typewriter typed -- ``text''}.\footnote{A note in \emph{italic}, \strong{bold} and
{\typewritereight typed text}.}
\endjob
END
"$bin/zav" sizes </dev/null >zav.out 2>&1 || fail "zav failed: $(cat zav.out)"
if grep -q '^! ' sizes.log; then fail "zav reported an error: $(cat sizes.log)"; fi
"$bin/dvidump" sizes.dvi >dump.txt || fail "dvidump refused sizes.dvi"
# "fnt_def1 K check=C size=S design=D "NAME"": the sizes in points that each font is used at.
sed -n 's/^.*fnt_def1 [0-9]* check=[0-9]* size=\([0-9]*\) design=655360 "\([a-z0-9]*\)"$/\2 \1/p' dump.txt |
  awk '{ print $1, $2 / 65536 }' | sort -u >used.txt
for want in "zr10 5" "zr10 7" "zr10 8" "zi10 5" "zi10 7" "zi10 8" "zb10 5" "zb10 7" "zb10 8" "zb10 12" \
            "zb10 14" "zsym10 5" "zsym10 7" "zt10 8" "zt10 10"; do
  grep -q -x "$want" used.txt || fail "the page does not use $want points: $(cat used.txt)"
done
for dpi in 150 600; do
  status=0
  "$bin/zavview" --resolution=$dpi sizes.dvi >view.out 2>view.err || status=$?
  [ "$status" -eq 0 ] || fail "zavview at $dpi dots per inch ended with status $status: $(cat view.err)"
  [ ! -s view.err ] || fail "zavview at $dpi dots per inch: $(cat view.err)"
  [ -s sizes-1.png ] || fail "zavview at $dpi dots per inch drew no page"
  rm sizes-1.png
done
echo "font sizes: every size drawn at 150 and 600 dots per inch"
