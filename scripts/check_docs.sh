#!/usr/bin/env bash
# Checks the manual pages and the bash completions against the built programs:
# both pages lint clean, every option and command that `rovak --help` and
# `lwdisk --help` print is in the matching page and offered by the completion,
# and an install into a temporary prefix gives working programs and pages.
# Usage: scripts/check_docs.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
failed=0
fail() {
  echo "check_docs: $*" >&2
  failed=1
}

# The pages are UTF-8 (the screens' Japanese texts); a UTF-8 locale renders them.
export LC_ALL=C.UTF-8 MANWIDTH=80

for page in man/rovak.1 man/lwdisk.1; do
  lint=$(mandoc -T lint "$page" 2>&1) || true
  [ -z "$lint" ] || fail "$lint"
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null) || fail "$page: man -l failed"
  [ -z "$warnings" ] || fail "$page: $warnings"
done

# A page as text, unhyphenated, one paragraph a line as far as can be.
rendered() { mandoc -T ascii -O width=1000 "$1" | col -bx; }

# The options a help text names: --long, -x, and the /Xn format options.
help_options() {
  grep -oE '(^|[^[:alnum:]-])--?[a-z][a-z0-9-]*|/[A-Z]n+' | sed -E 's/^[^-/]//' | sort -u
}

check_page() {  # program page
  local program=$1 page=$2 text option
  text=$(rendered "$page")
  while read -r option; do
    grep -qF -- "$option" <<<"$text" || fail "$page does not name $option, which $program --help does"
  done < <("$build/$program" --help | help_options)
}

check_page rovak man/rovak.1
check_page lwdisk man/lwdisk.1

# The lwdisk commands that --help lists: each in the page's synopsis, and each
# option that its own help names in the page and offered by the completion.
. /usr/share/bash-completion/bash_completion
. completion/lwdisk
complete_words() {  # word... (the last one is being completed)
  COMP_WORDS=(lwdisk "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _lwdisk lwdisk "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}
lwdisk_text=$(rendered man/lwdisk.1)
commands=$(complete_words "")
while read -r command; do
  grep -qE "^ *lwdisk $command( |$)" <<<"$lwdisk_text" || fail "man/lwdisk.1 has no synopsis of lwdisk $command"
  grep -qxF "$command" <<<"$commands" || fail "the completion does not offer the command $command"
  [ "$command" = help ] && continue
  offered=$(complete_words "$command" -)
  for option in $("$build/lwdisk" help "$command" | help_options); do
    case $option in /*) continue ;; esac
    grep -qF -- "$option" <<<"$lwdisk_text" || fail "man/lwdisk.1 does not name $option, which lwdisk help $command does"
    grep -qxF -- "$option" <<<"$offered" || fail "the completion does not offer $option for lwdisk $command"
  done
done < <("$build/lwdisk" --help | sed -nE 's/^  lwdisk ([a-z]+).*/\1/p')

# The formats as the table gives them through the help: every image extension
# completed as an image and named in the page, and no other; every --type name
# completed and named in the page.
# In the build folder rather than /tmp, where tests running at the same time make and remove files.
scratch=$(mktemp -d "$(realpath "$build")/check_docs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
extensions=$("$build/lwdisk" help format | grep -oE '(^|[ (,])\.[a-z0-9]{2,4}\b' | tr -d ' (,' | sort -u)
for extension in $extensions; do
  touch "$scratch/disk$extension"
  # Taken whole before grep reads it: grep -q stops at its match, and under pipefail
  # the writer's broken pipe would fail the check now and then.
  images=$(cd "$scratch" && complete_words ls "")
  grep -qxF "disk$extension" <<<"$images" || fail "the completion does not offer $extension files as images"
  grep -qF -- "$extension" <<<"$lwdisk_text" || fail "man/lwdisk.1 does not name $extension, which lwdisk help format does"
done
completed=$(sed -nE "s/^ *local images='([^']*)'.*/\1/p" completion/lwdisk | tr '|' '\n' | sed 's/^/./' | sort -u)
[ "$completed" = "$extensions" ] ||
  fail "the completion's image extensions ($(echo $completed)) are not the formats' ($(echo $extensions))"
types=$("$build/lwdisk" help format | sed -nE 's/.*--type \(([a-z0-9, ]+)\).*/\1/p' | tr -d ' ' | tr ',' '\n' | sort)
offered=$(complete_words format --type "" | sort)
[ "$offered" = "$types" ] || fail "the completion offers the types $(echo $offered), the table has $(echo $types)"
for type in $types; do
  grep -qE -- "(^|[^a-z0-9])$type([^a-z0-9]|$)" <<<"$lwdisk_text" || fail "man/lwdisk.1 does not name the type $type"
done

# rovak's completion offers the same images for --drive.
rovak_images=$(sed -nE "s/^ *local images='([^']*)'.*/\1/p" completion/rovak)
[ "$rovak_images" = "$(sed -nE "s/^ *local images='([^']*)'.*/\1/p" completion/lwdisk)" ] ||
  fail "completion/rovak offers the images $rovak_images, not those of completion/lwdisk"

# rovak's completion offers every option that rovak --help names.
. completion/rovak
complete_rovak() {  # word... (the last one is being completed)
  COMP_WORDS=(rovak "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _rovak rovak "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}
offered=$(complete_rovak -)
while read -r option; do
  case $option in /*) continue ;; esac
  grep -qxF -- "$option" <<<"$offered" || fail "the completion does not offer $option for rovak"
done < <("$build/rovak" --help | help_options)

# Installed into a prefix: the programs run and the pages open.
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/rovak bin/lwdisk share/man/man1/rovak.1 share/man/man1/lwdisk.1 \
  share/bash-completion/completions/lwdisk share/bash-completion/completions/rovak; do
  [ -e "$prefix/$file" ] || fail "cmake --install puts no $file"
done
"$prefix/bin/rovak" --help >/dev/null || fail "the installed rovak --help fails"
"$prefix/bin/lwdisk" --help >/dev/null || fail "the installed lwdisk --help fails"
for page in rovak lwdisk; do
  shown=$(man -l "$prefix/share/man/man1/$page.1")
  grep -q "^NAME" <<<"$shown" || fail "man -l of the installed $page.1 shows nothing"
  MANPATH=$prefix/share/man man -w "$page" >/dev/null || fail "man finds no $page page under the prefix"
done

[ "$failed" -eq 0 ] || exit 1
echo "The manual pages and the completion agree with --help."
