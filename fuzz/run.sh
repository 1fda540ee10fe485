#!/bin/sh
# Builds the fuzz targets with clang and runs them, SECONDS in all (default
# 60), split between the three targets: every image codec, the dialogue, and
# the lwdisk commands that write.
#   fuzz/run.sh [SECONDS]
# The build goes to $ROVAK_FUZZ_BUILD (default build-fuzz beside this folder).
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ROVAK_FUZZ_BUILD:-$root/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 4)
cxx=${ROVAK_FUZZ_CXX:-clang++}  # libFuzzer comes with clang

# The libraries too are instrumented for coverage, so that the fuzzer sees into them.
CXX=$cxx cmake -S "$root" -B "$build" -DROVAK_FUZZ=ON -DROVAK_TESTS=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j "$jobs" --target make_seeds fuzz_image fuzz_dialogue fuzz_lwdisk

# The seeds, made by the generator: small odd files and whole LANWORD disks of
# each format, and dialogues over a crafted disk.
rm -rf "$build/seeds"
"$build/make_seeds" "$build/seeds"

each=$((seconds / 3))
[ "$each" -ge 1 ] || each=1
status=0
# A whole image of any format is under 3.3 MB (an HFE file; the others under 1.1 MB); a
# dialogue or lwdisk input under 81 KB.
for target in image:3300000 dialogue:81000 lwdisk:81000; do
  name=${target%%:*}
  max_len=${target#*:}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "fuzzing $name for $each seconds"
  if ! "$build/fuzz_$name" -max_total_time="$each" -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$build/crash-$name-" "$corpus" "$build/seeds/$name"; then
    echo "fuzz_$name failed; the input is in $build/crash-$name-*" >&2
    status=1
  fi
done
exit $status
