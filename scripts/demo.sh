#!/usr/bin/env bash
# Builds rovak and starts it. With no arguments it writes the sample text onto
# a demo disk image (made blank the first time) and lists the disk afterwards;
# any arguments go to rovak as they are.
set -euo pipefail
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/setup.sh
need_packages cmake make g++ pkg-config nlohmann-json3-dev libcairo2-dev libpango1.0-dev fonts-ipaexfont-mincho
cmake -S . -B build-demo -DROVAK_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" >/dev/null
if [ $# -gt 0 ]; then
  cd "$caller"  # the names given are the caller's
  exec "$root/build-demo/rovak" "$@"
fi
mkdir -p demo/work
[ -f demo/work/demo.d88 ] || build-demo/lwdisk format demo/work/demo.d88 --name DEMO
status=0
(cd demo && ../build-demo/rovak --drive B=work/demo.d88 sample.txt) || status=$?
echo
build-demo/lwdisk ls demo/work/demo.d88
exit $status
