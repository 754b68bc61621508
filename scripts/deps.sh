#!/usr/bin/env bash
# Installs what kelvo needs to build and test, from Debian's packages.
# Usage: scripts/deps.sh [build|test|bench|fuzz|windows|package]...   (several levels: all of
# them; test and bench include the levels before them; fuzz is build plus the clang toolchain
# with libFuzzer and the sanitizer runtimes; windows is test plus the cross compiler and wine;
# package is test plus what makes and checks the Debian package)
# Touches apt only when something is missing; without root it prints the apt-get line and fails.
set -euo pipefail

levels=("$@")
[ ${#levels[@]} -eq 0 ] && levels=(build)
# GoogleTest is here because every build configures the test targets too.
build_pkgs=(g++ make cmake ninja-build ccache git libboost1.74-dev libtomlplusplus-dev nlohmann-json3-dev
            libfmt-dev libexpected-dev libgtest-dev libgmock-dev)
# mandoc and man check the manual pages; bash-completion finds the installed completion script;
# iproute2 makes the slow link (a network namespace shaped with tc) of the end-to-end tests.
test_pkgs=(python3-pyftpdlib vsftpd zsh fish mandoc man-db bash-completion iproute2)
bench_pkgs=(hyperfine curl time nginx)
# The Windows build: the mingw-w64 cross compiler (POSIX threads flavour, for std::thread) and
# wine to run its programs; GoogleTest is built from libgtest-dev's sources for it.
windows_pkgs=(g++-mingw-w64-x86-64-posix wine wine64)
# llvm-14 brings llvm-symbolizer, for stack traces with file and line.
fuzz_pkgs=(clang-14 libclang-rt-14-dev llvm-14)
# dpkg-shlibdeps computes the package's dependencies; lintian checks the package.
package_pkgs=(dpkg-dev lintian)

want=("${build_pkgs[@]}")
for level in "${levels[@]}"; do
  case "$level" in
    build) ;;
    test) want+=("${test_pkgs[@]}") ;;
    bench) want+=("${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
    windows) want+=("${test_pkgs[@]}" "${windows_pkgs[@]}") ;;
    fuzz) want+=("${fuzz_pkgs[@]}") ;;
    package) want+=("${test_pkgs[@]}" "${package_pkgs[@]}") ;;
    *) echo "usage: $0 [build|test|bench|fuzz|windows|package]..." >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "kelvo needs these Debian packages; install them as root with:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
