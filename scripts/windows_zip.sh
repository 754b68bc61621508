#!/usr/bin/env bash
# Packs the Windows programs into WINDOWS_BUILD/kelvo-VERSION-windows-x86_64.zip: kelvo.exe,
# kelvo-sim.exe, the PowerShell completion script and a short read-me, in a folder of the same
# name. The completion script and the version come from the Linux kelvo of the same tree (the
# Windows one would need wine): both print the same script.
# Usage: scripts/windows_zip.sh [LINUX_BUILD] [WINDOWS_BUILD]   (defaults: build build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
windows_build=${2:-build-windows}
for f in "$linux_build/kelvo" "$windows_build/kelvo.exe" "$windows_build/kelvo-sim.exe"; do
  [ -x "$f" ] || { echo "missing $f: build with 'make windows' and 'make build' first" >&2; exit 1; }
done
version=$(HOME=/nonexistent "$linux_build/kelvo" version | sed -n '1s/^kelvo version //p')
[ -n "$version" ] || { echo "cannot read the version from $linux_build/kelvo" >&2; exit 1; }
name=kelvo-$version-windows-x86_64
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/$name"
cp "$windows_build/kelvo.exe" "$windows_build/kelvo-sim.exe" "$work/$name/"
HOME=/nonexistent "$linux_build/kelvo" completion powershell >"$work/$name/kelvo-completion.ps1"
# Notepad and PowerShell both read CRLF line ends.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' scripts/windows_readme.txt >"$work/$name/README.txt"
rm -f "$windows_build/$name.zip"
(cd "$work" && cmake -E tar cf "$name.zip" --format=zip "$name")
mv "$work/$name.zip" "$windows_build/$name.zip"
echo "$windows_build/$name.zip"
