#!/usr/bin/env bash
# Checks the Debian package that `make deb` made: lintian on it, then installs it on this
# machine, runs the installed kelvo, asks man for its page, and removes the package again.
# Needs root (dpkg); refuses to run over a kelvo package installed before.
# Usage: scripts/deb_check.sh [BUILD]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shopt -s nullglob
debs=("$build"/packages/kelvo_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one package in $build/packages: run make deb" >&2; exit 1; }
deb=${debs[0]}
if dpkg-query -W -f='${Status}' kelvo 2>/dev/null | grep -q 'install ok installed'; then
  echo "a kelvo package is installed already; remove it first (dpkg -r kelvo)" >&2
  exit 1
fi

# lintian's warnings and errors fail, except these two, explained in the README:
#   no-copyright-file: the project has not chosen a licence yet, so there is none to state.
#   syntax-error-in-debian-changelog: a package without a Debian revision counts as native,
#     whose changelog.gz lintian reads as a Debian change log; ours is the upstream
#     CHANGELOG.md (Keep a Changelog).
explained=no-copyright-file,syntax-error-in-debian-changelog
echo "lintian $deb"
lintian --fail-on error,warning --suppress-tags "$explained" "$deb"

dpkg -i "$deb" >/dev/null
removed=0
remove() { [ "$removed" -eq 1 ] || dpkg -r kelvo >/dev/null; removed=1; }
trap remove EXIT
dpkg -s kelvo | grep -E '^(Version|Depends):'
version=$(kelvo version | head -n 1)
echo "$version"
[ "$version" = "kelvo version $(dpkg-query -W -f='${Version}' kelvo)" ] ||
  { echo "FAIL: kelvo version does not name the package's version" >&2; exit 1; }
page=$(man -w kelvo)
[ "$page" = /usr/share/man/man1/kelvo.1.gz ] || { echo "FAIL: man -w kelvo gave $page" >&2; exit 1; }
echo "man -w kelvo: $page"
remove
if [ -e /usr/bin/kelvo ] || [ -e "$page" ]; then
  echo "FAIL: files left after dpkg -r" >&2
  exit 1
fi
echo "package installed, run and removed"
