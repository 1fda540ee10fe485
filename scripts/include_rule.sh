#!/usr/bin/env bash
# Fails when a file under src/ includes from a layer above its own. The layers,
# lowest first: base, floppy, docdisk, convert, rules, screens, driver, host; the image
# layer stands on floppy alone; print stands on rules; lwdisk stands on rules,
# image and print, with no screen below it.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each folder may include, besides the standard and system headers.
allowed() {
  case "$1" in
    base) echo "base" ;;
    floppy) echo "base floppy" ;;
    image) echo "base floppy image" ;;
    docdisk) echo "base floppy docdisk" ;;
    convert) echo "base floppy docdisk convert" ;;
    rules) echo "base floppy docdisk convert rules" ;;
    screens) echo "base floppy docdisk convert rules screens" ;;
    driver) echo "base floppy docdisk convert rules screens driver" ;;
    host) echo "base floppy docdisk convert rules screens driver image host" ;;
    print) echo "base floppy docdisk convert rules print" ;;
    lwdisk) echo "base floppy docdisk convert rules image print lwdisk" ;;
    *) echo "" ;;
  esac
}

# The layer of a path below src/ (a file, or an included name).
layer() {
  case "$1" in
    */*) echo "${1%%/*}" ;;
    *) echo "?" ;;
  esac
}

status=0
while IFS= read -r file; do
  own=$(layer "${file#src/}")
  ok=" $(allowed "$own") "
  if [ "$ok" = "  " ]; then
    echo "$file: in no layer ($own)"
    status=1
    continue
  fi
  while IFS= read -r line; do
    name=${line#*\"}
    name=${name%%\"*}
    target=$(layer "$name")
    case "$ok" in
      *" $target "*) ;;
      *) echo "$file includes \"$name\", from $target above $own"; status=1 ;;
    esac
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
exit $status
