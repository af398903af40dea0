#!/usr/bin/env bash
# Installs, from Debian's packages, what a job needs and the machine lacks.
# Needs root (or sudo) only when something is missing.
#
#   install-deps.sh demo   the native build and the demo: compilers, CMake,
#                          GoogleTest, xxHash (and the 32-bit
#                          Windows compiler when 32-bit Wine is there)
#   install-deps.sh [test] everything: also the Windows builds, Wine with its
#                          32-bit half (from its own script, which needs more
#                          than a package list), signing, the fuzzers, groff
#                          for the manual page's test, the release's .deb
#                          (dpkg-dev, file) and the benchmark's contenders
#   install-deps.sh bench  what the benchmark alone needs: the Windows builds
#                          and Wine, and the contenders it times (cp's peers,
#                          hyperfine, GNU time, NSIS for the Windows peer)
set -euo pipefail
cd "$(dirname "$0")/.."
job=${1:-test}

packages=(cmake ninja-build g++ make googletest libgtest-dev libgmock-dev libxxhash-dev)
case $job in
  demo)
    [ -x /usr/lib/wine/wine ] && packages+=(g++-mingw-w64-i686)
    ;;
  test)
    packages+=(
      g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 osslsigncode openssl binutils
      clang libclang-rt-14-dev
      hyperfine time p7zip-full makeself zip unzip python3 groff-base dpkg-dev file
      # A display for Wine's consoles: a console of a program's own reads
      # keys only where Wine can open its window (failure_pause_test.sh).
      xvfb xauth
    )
    ;;
  bench)
    packages+=(
      g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64
      hyperfine time p7zip-full makeself zip unzip python3 nsis
    )
    ;;
  *)
    echo "install-deps.sh: unknown job '$job' (demo, test or bench)" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

[ "$job" != demo ] && scripts/install-wine32.sh
exit 0
