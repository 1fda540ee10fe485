#!/usr/bin/env bash
# Installs what the tests need, checks that no include runs upward, builds,
# and runs every test: the plain build, the build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets for a bounded time, a short run
# of the benchmarks, of the whole-run benchmark and of the page benchmark, and
# the check of the manual pages and the completion against the programs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
need_packages cmake make g++ pkg-config googletest libgtest-dev libbenchmark-dev libvterm-dev \
  libdsk-utils clang libclang-rt-dev locales nlohmann-json3-dev \
  man-db mandoc bash-completion bsdextrautils mtools dosfstools time python3 \
  libcairo2-dev libpango1.0-dev fonts-ipaexfont-mincho poppler-utils
jobs=$(nproc)
# The screens are also checked under an EUC-JP locale; without one that test is skipped.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.eucjp'; then
  localedef -i ja_JP -f EUC-JP ja_JP.EUC-JP 2>/dev/null || echo "no EUC-JP locale could be made"
fi

scripts/include_rule.sh

cmake -S . -B build -DROVAK_BENCH=ON -DROVAK_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
scripts/check_docs.sh build

cmake -S . -B build-sanitize -DROVAK_SANITIZE=ON -DROVAK_WERROR=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

if [ -x fuzz/run.sh ]; then
  fuzz/run.sh "${FUZZ_SECONDS:-60}"
fi
for b in build/*_bench; do
  [ -x "$b" ] && "$b" --benchmark_min_time=0.05
done
bench/whole_run.sh --rounds 3 --build build
bench/print_pages.sh --rounds 3 --build build
echo "All tests passed."
