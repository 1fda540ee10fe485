#!/usr/bin/env bash
# Builds rovak and starts it. With no arguments it writes the sample text onto
# a demo disk image (made blank the first time); any arguments go to rovak as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. scripts/setup.sh
need_packages cmake make g++
cmake -S . -B build-demo -DROVAK_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" >/dev/null
if [ $# -gt 0 ]; then
  exec build-demo/rovak "$@"
fi
mkdir -p demo/work
image=demo/work/demo.d88
if [ ! -f "$image" ]; then
  if [ -x build-demo/lwdisk ]; then
    build-demo/lwdisk format "$image" --name DEMO
  else
    python3 -c "import sys; open(sys.argv[1],'wb').write(b'\x40'*1021696)" demo/work/demo.img
    image=demo/work/demo.img
  fi
fi
[ -f demo/work/demo.img ] && [ ! -f demo/work/demo.d88 ] && image=demo/work/demo.img
echo "Disk image: $image   Text: demo/sample.txt"
status=0
build-demo/rovak --drive "B=$image" demo/sample.txt || status=$?
if [ -x build-demo/lwdisk ]; then
  echo
  build-demo/lwdisk ls "$image" || true
fi
exit $status
