#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time.
#   fuzz/run.sh [SECONDS]   (default 60 a target)
# The build goes to $ROVAK_FUZZ_BUILD (default build-fuzz beside this folder).
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${ROVAK_FUZZ_BUILD:-$root/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 4)
cxx=${ROVAK_FUZZ_CXX:-clang++}  # libFuzzer comes with clang

# The library too is instrumented for coverage, so that the fuzzer sees into the codecs.
CXX=$cxx cmake -S "$root" -B "$build" -DROVAK_FUZZ=ON -DROVAK_TESTS=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j "$jobs" --target rovak_image fuzz_d88 fuzz_imd fuzz_raw

# The seeds: small images of each format, made by the generator.
flags="-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined"
"$cxx" $flags -I"$root/src" -I"$root/tests" "$here/seeds/make_seeds.cpp" \
  "$root/tests/host/image/image_builder.cpp" "$build/librovak_image.a" "$build/librovak_floppy.a" "$build/librovak_base.a" -o "$build/make_seeds"
rm -rf "$build/seeds"
"$build/make_seeds" "$build/seeds"

status=0
for codec in d88 imd raw; do
  corpus="$build/corpus/$codec"
  mkdir -p "$corpus"
  max_len=16384
  [ "$codec" = raw ] && max_len=1100000
  echo "fuzzing $codec for $seconds seconds"
  if ! "$build/fuzz_$codec" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$build/crash-$codec-" "$corpus" "$build/seeds/$codec"; then
    echo "fuzz_$codec failed; the input is in $build/crash-$codec-*" >&2
    status=1
  fi
done
exit $status
