#!/usr/bin/env bash
# lwdisk print of a 20-page document to PDF, the whole run of the binary
# timed; prints the median time and the peak memory against the goals
# (under 0.3 s and 60 MiB). It reports and never fails on a figure.
#
#   bench/print_pages.sh [--rounds N] [--build DIR]
#
# N rounds (default 20); DIR the build folder holding lwdisk (default build).
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=20
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: bench/print_pages.sh [--rounds N] [--build DIR]" >&2; exit 2 ;;
  esac
done
LWDISK=$(cd "$build" && pwd)/lwdisk
[ -x "$LWDISK" ] || { echo "print_pages: $LWDISK is not built" >&2; exit 2; }
TIME=$(command -v time || true)
[ -x /usr/bin/time ] && TIME=/usr/bin/time
W=$(mktemp -d "${TMPDIR:-/tmp}/print_pages.XXXXXX")
trap 'rm -rf "$W"' EXIT
export LC_ALL=C.UTF-8

# 589 lines of 36 characters, kana, kanji, punctuation and half-width runs:
# with the line feed after the last, 590 lines of 30 a page make 20 pages.
awk 'BEGIN {
  for (i = 0; i < 589; ++i)
    printf "%s\n", (i % 3 == 0) ? "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何で" \
                  : (i % 3 == 1) ? "ﾃｷｽﾄを文書に変換 Version 0.1 (c) 2024、漢字・ひらがな・カタカナ「括弧」ー" \
                  : "　全角英数ＡＢＣ１２３とASCII: The quick brown fox jumps over dog."
}' >"$W/text.txt"
"$LWDISK" format "$W/disk.img" -q
out=$("$LWDISK" put "$W/disk.img" "$W/text.txt" /J40 /G30)
pages=$(sed -n 's/.* pages \([0-9]*\).*/\1/p' <<<"$out")
[ "$pages" = 20 ] || { echo "print_pages: the document came out as $pages pages, not 20" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for r in $(seq 1 "$rounds"); do
  "$TIME" -f '%e %M %U %S' -o "$W/time" "$LWDISK" print "$W/disk.img" 1 -o "$W/out.pdf" --force >/dev/null
  cat "$W/time" >>"$W/times"
done
seconds=$(awk '{ print $1 }' "$W/times" | median)
mib=$(awk '{ print $2 / 1024 }' "$W/times" | median)
cpu=$(awk '{ print $3 + $4 }' "$W/times" | median)
echo "lwdisk print, a 20-page document to PDF, median of $rounds runs:"
awk -v v="$seconds" 'BEGIN { printf "  time (s)        %6.3f   goal < 0.3   %s\n", v, v < 0.3 ? "met" : "not met" }'
# Processor time as well: on a busy machine the elapsed time says more of the others.
awk -v v="$cpu" 'BEGIN { printf "  processor (s)   %6.3f\n", v }'
awk -v v="$mib" 'BEGIN { printf "  peak RSS (MiB)  %6.2f   goal < 60    %s\n", v, v < 60 ? "met" : "not met" }'
