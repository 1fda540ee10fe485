#!/usr/bin/env bash
# Whole runs of the programs timed side by side with the tools they stand
# beside, interleaved round by round, fresh images copied outside the timed
# part; prints the medians, the median ratios of each round's pair against
# the goals, and rovak's peak memory. It reports and never fails on a figure.
#
#   bench/whole_run.sh [--rounds N] [--build DIR] [--dir DIR]
#
# N rounds (default 40); DIR the build folder holding rovak, lwdisk,
# durable_replace and convert_bench (default build); --dir the folder the
# images are written in (default a new one under TMPDIR: the timings include
# its file system's flushes).
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=40
build=build
base=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --dir) base=$2; shift 2 ;;
    *) echo "usage: bench/whole_run.sh [--rounds N] [--build DIR] [--dir DIR]" >&2; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
ROVAK=$build/rovak
LWDISK=$build/lwdisk
REPLACE=$build/durable_replace
for p in "$ROVAK" "$LWDISK" "$REPLACE"; do
  [ -x "$p" ] || { echo "whole_run: $p is not built (configure with -DROVAK_BENCH=ON)" >&2; exit 2; }
done
have() { command -v "$1" >/dev/null 2>&1; }
mtools=1
for t in mcopy mformat mdir mtype; do have "$t" || mtools=0; done
[ $mtools = 1 ] || echo "whole_run: mtools is not installed; the comparisons with it are left out"
have_cat=0
# The text is Shift-JIS; said outright where rovak asks which encoding.
sjis=()
"$ROVAK" --help 2>&1 | grep -q -- '--encoding' && sjis=(--encoding sjis)
"$LWDISK" --help 2>&1 | grep -q 'lwdisk cat' && have_cat=1

export LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1
W=$(mktemp -d "$base/whole_run.XXXXXX")
trap 'rm -rf "$W"' EXIT

# The text: full-width kana and kanji, half-width katakana, ASCII and line
# feeds, in Shift-JIS, whole lines up to 45,047 bytes and a line of x after.
readonly kTextBytes=45047
printf '%s\n' \
  '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。' \
  'ﾃｷｽﾄﾌｧｲﾙを文書に変換します。Version 0.1 (c) 2024, 45047 bytes.' \
  '　漢字・ひらがな・カタカナ、そして ASCII: The quick brown fox jumps over the lazy dog.' \
  'ｶﾞｷﾞｸﾞｹﾞｺﾞ ｱｲｳｴｵ 1234567890 !"#$%&'"'"'()*+,-./ 全角英数ＡＢＣ１２３' |
  iconv -f UTF-8 -t CP932 >"$W/lines"
LC_ALL=C awk -v size=$kTextBytes '
  { line[NR] = $0 "\n" }
  END {
    for (i = 0; total + length(line[i % NR + 1]) <= size; ++i) { printf "%s", line[i % NR + 1]; total += length(line[i % NR + 1]) }
    if (size > total) { for (n = total; n < size - 1; ++n) printf "x"; printf "\n" }
  }' "$W/lines" >"$W/TEXT.TXT"
[ "$(stat -c %s "$W/TEXT.TXT")" = $kTextBytes ] || { echo "whole_run: the text came out the wrong size" >&2; exit 1; }

# The keys of a whole run: drive B, a new document, the form as it is, write.
printf 'B\r\r\r' >"$W/keys"
printf '\033' >"$W/escape"

formats=(d88 img imd hfe)
for f in "${formats[@]}"; do
  "$LWDISK" format "$W/blank.$f" >/dev/null
  cp "$W/blank.$f" "$W/written.$f"
  "$ROVAK" --drive B="$W/written.$f" "${sjis[@]}" "$W/TEXT.TXT" <"$W/keys" >/dev/null 2>&1 ||
    { echo "whole_run: rovak did not write onto a $f image" >&2; exit 1; }
done
# Three documents for ls and cat, and four drives for the first screen.
cp "$W/written.d88" "$W/docs.d88"
for i in 2 3; do "$ROVAK" --drive B="$W/docs.d88" "${sjis[@]}" "$W/TEXT.TXT" <"$W/keys" >/dev/null 2>&1; done
for d in B C D E; do cp "$W/docs.d88" "$W/drive$d.d88"; done
if [ $mtools = 1 ]; then
  mformat -i "$W/blank.fat" -C -f 1200 :: >/dev/null 2>&1 ||
    { have mkfs.fat && mkfs.fat -C "$W/blank.fat" 1200 >/dev/null; }
  cp "$W/blank.fat" "$W/docs.fat"
  for i in 1 2 3; do mcopy -i "$W/docs.fat" "$W/TEXT.TXT" "::T$i.TXT"; done
fi

# One timed call: its wall time in microseconds joins the case's list for
# this round. A call that ends otherwise than it should stops the benchmark.
declare -A took
stamp() {
  if [ -n "${EPOCHREALTIME:-}" ]; then now=${EPOCHREALTIME//[!0-9]/}; else now=$(($(date +%s%N) / 1000)); fi
}
timed() {
  local name=$1 expect=$2 status=0 start
  shift 2
  stamp; start=$now
  "$@" >/dev/null 2>&1 || status=$?
  stamp
  if [ "$status" != "$expect" ]; then echo "whole_run: $name ended with $status: $*" >&2; exit 1; fi
  took[$name,$round]=$((now - start))
}
# Every document's text, one call a document (mtype takes one file a call).
lwdisk_cat_each() { for i in 1 2 3; do "$LWDISK" cat "$W/docs.d88" $i --encoding sjis || return; done; }
mtype_each() { for i in 1 2 3; do mtype -i "$W/docs.fat" "::T$i.TXT" || return; done; }
mcopy_sync() { mcopy -i "$W/fat" -D o "$W/TEXT.TXT" ::TEXT.TXT && sync "$W/fat"; }

cases=()
for round in $(seq 1 "$rounds"); do
  for f in "${formats[@]}"; do
    cp "$W/blank.$f" "$W/run.$f"
    timed "run $f" 0 "$ROVAK" --drive B="$W/run.$f" "${sjis[@]}" "$W/TEXT.TXT" <"$W/keys"
    cp "$W/written.$f" "$W/replace.$f"
    timed "replace $f" 0 "$REPLACE" "$W/replace.$f"
  done
  if [ $mtools = 1 ]; then
    cp "$W/blank.fat" "$W/fat"
    timed "mcopy+sync" 0 mcopy_sync
    cp "$W/blank.fat" "$W/fat"
    timed "mcopy" 0 mcopy -i "$W/fat" -D o "$W/TEXT.TXT" ::TEXT.TXT
  fi
  timed "first screen, one image" 1 "$ROVAK" --drive B="$W/driveB.d88" "$W/TEXT.TXT" <"$W/escape"
  timed "first screen, four images" 1 "$ROVAK" --drive B="$W/driveB.d88" --drive C="$W/driveC.d88" \
    --drive D="$W/driveD.d88" --drive E="$W/driveE.d88" "$W/TEXT.TXT" <"$W/escape"
  timed "lwdisk ls" 0 "$LWDISK" ls "$W/docs.d88"
  if [ $mtools = 1 ]; then timed "mdir" 0 mdir -i "$W/docs.fat" ::; fi
  if [ $have_cat = 1 ]; then timed "lwdisk cat" 0 lwdisk_cat_each; fi
  if [ $mtools = 1 ]; then timed "mtype" 0 mtype_each; fi
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# The median over the rounds of one case, in milliseconds.
ms() {
  local r
  for r in $(seq 1 "$rounds"); do echo "${took[$1,$r]}"; done | median | awk '{ printf "%.2f", $1 / 1000 }'
}
# The median over the rounds of the ratio of two cases timed in the same round.
ratio() {
  local r
  for r in $(seq 1 "$rounds"); do awk -v a="${took[$1,$r]}" -v b="${took[$2,$r]}" 'BEGIN { print a / b }'; done | median
}
has() { [ -n "${took[$1,1]:-}" ]; }
# NAME A B GOAL: the ratio A/B against the goal "<= GOAL" or ">= GOAL".
report() {
  local label=$1 a=$2 b=$3 goal=$4 value
  if ! has "$a" || ! has "$b"; then printf '  %-46s (not measured)\n' "$label"; return; fi
  value=$(ratio "$a" "$b")
  awk -v l="$label" -v v="$value" -v g="$goal" 'BEGIN {
    printf "  %-46s %6.2f", l, v
    if (split(g, p, " ") == 2) printf "   goal %s %s  %s", p[1], p[2], (p[1] == "<=" ? v <= p[2] : v >= p[2]) ? "met" : "not met"
    printf "\n"
  }'
}

echo "Medians of $rounds interleaved rounds (ms):"
for name in "run d88" "run img" "run imd" "run hfe" "replace d88" "replace img" "replace imd" "replace hfe" "mcopy+sync" "mcopy" \
  "first screen, one image" "first screen, four images" "lwdisk ls" "mdir" "lwdisk cat" "mtype"; do
  has "$name" && printf '  %-28s %8s\n' "$name" "$(ms "$name")"
done
[ $have_cat = 1 ] || echo "  lwdisk cat                    (lwdisk has no cat yet)"

echo "Median ratios:"
for f in "${formats[@]}"; do
  report "whole run ($f) / mcopy + sync" "run $f" "mcopy+sync" "<= 1.0"
  report "whole run ($f) / durable replace" "run $f" "replace $f" "<= 1.25"
  report "whole run ($f) / mcopy alone" "run $f" "mcopy" ""
done
report "whole run (hfe) / whole run (d88)" "run hfe" "run d88" "<= 1.3"
report "first screen: four images / one" "first screen, four images" "first screen, one image" "<= 1.2"
report "lwdisk ls / mdir" "lwdisk ls" "mdir" "<= 1.0"
report "lwdisk cat / mtype" "lwdisk cat" "mtype" ""

# Peak memory, from a few runs of their own outside the timed rounds.
if [ -x /usr/bin/time ]; then
  echo "Peak RSS (MiB):"
  peak() {
    local r
    for r in 1 2 3; do
      "$@" >/dev/null 2>&1 || true
      cat "$W/rss" 2>/dev/null || true
    done | median | awk '{ printf "%.2f", $1 / 1024 }'
  }
  for f in "${formats[@]}"; do
    rss=$(peak bash -c 'cp "$1/blank.$2" "$1/run.$2" && /usr/bin/time -f %M -o "$1/rss" "$3" --drive B="$1/run.$2" \
      "${@:4}" "$1/TEXT.TXT" <"$1/keys"' - "$W" "$f" "$ROVAK" "${sjis[@]}")
    goal=3.5
    [ "$f" = hfe ] && goal=6  # the 3.2 MB file
    awk -v l="rovak, whole run ($f)" -v v="$rss" -v g="$goal" 'BEGIN { printf "  %-46s %6.2f   goal <= %s  %s\n", l, v, g, v <= g ? "met" : "not met" }'
  done
  if [ $mtools = 1 ]; then
    rss=$(peak bash -c 'cp "$1/blank.fat" "$1/fat" && /usr/bin/time -f %M -o "$1/rss" mcopy -i "$1/fat" -D o \
      "$1/TEXT.TXT" ::TEXT.TXT' - "$W")
    printf '  %-46s %6.2f\n' "mcopy" "$rss"
  fi
else
  echo "Peak RSS: /usr/bin/time is not installed"
fi

# The converter against iconv on the same text, from its own benchmark.
if [ -x "$build/convert_bench" ]; then
  min_time=()
  [ "$rounds" -lt 10 ] && min_time=(--benchmark_min_time=0.05)
  echo "Converter:"
  "$build/convert_bench" --benchmark_color=false --benchmark_repetitions=3 "${min_time[@]}" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' |
    grep '^converter' | sed 's/^/  /; s/EUC-JP.*/&   goal >= 6/' ||
    echo "  (its benchmark did not report)"
fi
