#!/usr/bin/env bash
# Installs the build into a fresh prefix, as `cmake --install BUILD --prefix P` does for a user,
# and checks what lands there: both programs, each manual page the build wrote (compressed, and
# found by man under the prefix), the completion file of each shell in the folder that shell
# reads, bash's completion loader finding kelvo's there and completing with it, zsh's compinit
# registering it, and fish completing with it.
# Usage: tests/install/install_test.sh <build folder>
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
# The programs run with a home of their own and no KELVO_ settings of the caller's.
export HOME=$prefix/home
mkdir -p "$HOME"
for key in HOST PORT FTP_PORT PASSWORD VERBOSE JSON; do unset "KELVO_$key"; done

failed=0
fail() {
  failed=1
  echo "FAIL $1"
  shift
  [ $# -eq 0 ] || printf '  %s\n' "$@"
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in kelvo kelvo-sim; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
done
version=$("$prefix/bin/kelvo" version | head -n 1)
[[ $version == "kelvo version "* ]] || fail "installed kelvo runs" "$version"
"$prefix/bin/kelvo-sim" --help | grep -q '^Usage:' || fail "installed kelvo-sim runs"

# Manual pages: exactly those the build wrote, compressed, each found by man by its name.
man_dir=$prefix/share/man/man1
expected=$(cd "$build/man/man1" && printf '%s.gz\n' *.1 | sort)
installed=$(cd "$man_dir" && ls | sort)
[ "$expected" = "$installed" ] || fail "manual pages" "expected: $expected" "installed: $installed"
for page in $installed; do
  name=${page%.1.gz}
  found=$(MANPATH=$prefix/share/man man -w "$name" 2>&1) || true
  [ "$found" = "$man_dir/$page" ] || fail "man -w $name" "$found"
  gzip -dc "$man_dir/$page" | cmp -s - "$build/man/man1/$name.1" || fail "content of $page"
done

# Completion files, each as the installed kelvo prints it.
check_completion() {
  local path=$1 shell=$2
  if [ ! -f "$prefix/$path" ]; then
    fail "$path missing"
  elif ! cmp -s "$prefix/$path" <("$prefix/bin/kelvo" completion "$shell"); then
    fail "$path differs from kelvo completion $shell"
  fi
}
check_completion share/bash-completion/completions/kelvo bash
check_completion share/zsh/site-functions/_kelvo zsh
check_completion share/fish/vendor_completions.d/kelvo.fish fish

# bash-completion loads a command's completion on first use from the completions folder of
# each XDG data folder; completing "kelvo dri" must then offer "drives".
candidates=$(env -i HOME="$HOME" PATH="$prefix/bin:/usr/bin:/bin" XDG_DATA_DIRS="$prefix/share" \
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion kelvo || { echo "not loaded"; exit 0; }
    function=$(complete -p kelvo | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    COMP_LINE="kelvo dri" COMP_POINT=9 COMP_WORDS=(kelvo dri) COMP_CWORD=1
    "$function" kelvo dri kelvo
    printf "%s\n" "${COMPREPLY[@]}"' 2>&1)
grep -qx 'drives' <<<"$candidates" || fail "bash completes from the prefix" "$candidates"

# zsh's compinit registers the function for kelvo from a folder of fpath.
registered=$(env -i HOME="$HOME" PATH="$prefix/bin:/usr/bin:/bin" zsh -fc "
  fpath=('$prefix/share/zsh/site-functions' \$fpath)
  autoload -Uz compinit && compinit -u -d '$HOME/.zcompdump'
  print -r -- \${_comps[kelvo]}" 2>&1)
[ "$registered" = _kelvo ] || fail "zsh completes from the prefix" "$registered"

# fish reads vendor_completions.d of each XDG data folder.
candidates=$(env -i HOME="$HOME" PATH="$prefix/bin:/usr/bin:/bin" XDG_DATA_DIRS="$prefix/share" \
  fish -c 'complete -C "kelvo dri"' 2>&1)
grep -q '^drives' <<<"$candidates" || fail "fish completes from the prefix" "$candidates"

[ "$failed" -eq 0 ] && echo "installed into $prefix and checked"
exit "$failed"
