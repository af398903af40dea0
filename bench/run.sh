#!/usr/bin/env bash
# The benchmark in one command: installs what it needs, builds the native stub
# and packer into build/bench and both Windows stubs beside them, generates
# incompressible payloads under /var/tmp (or $TMPDIR), times sfxstub against
# cp and the peer self-extractors, and the Windows stubs under Wine against
# CopyFileW and NSIS. See the README for how long it takes and the disk it needs.
#
#   bench/run.sh --help          this help, and nothing else
#   bench/run.sh                 the full run (example, 12 x 1 KiB, 12 x 64 KiB, 1 GiB,
#                                12 x 64 MiB), results in build/bench/
#   bench/run.sh --publish       the same, results written to bench/results.md
#   bench/run.sh --quick         big and wide cut to 1/16, results in build/bench/results-quick.md
#   bench/run.sh --runs 9 --payloads big,wide
#   bench/run.sh --no-windows    the native section alone
#   bench/run.sh --baseline DIR [--baseline-windows BUILD]
#                                also times an earlier build: the sfxstub and sfxpack in DIR,
#                                the Windows stubs in BUILD/mingw-i686/bin and BUILD/mingw-x86_64/bin
set -euo pipefail

# Before anything is installed or built: a question about the options must
# not start a half-hour run.
for argument in "$@"; do
  case $argument in
    -h|--help)
      sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
      exit 0 ;;
  esac
done

cd "$(dirname "$0")/.."

build=build/bench
output=$build/results.md
windows=yes
arguments=()
for argument in "$@"; do
  case $argument in
    --publish) output=bench/results.md ;;
    --no-windows) windows=no ;;
    *) arguments+=("$argument") ;;
  esac
done
for argument in "${arguments[@]}"; do
  # A trial run is never published.
  if [ "$argument" = --quick ]; then output="$build/results-quick.md"; fi
done

scripts/install-deps.sh bench

cmake --preset native -B "$build" -DSFX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target sfxstub sfxpack

if [ "$windows" = yes ]; then
  for arch in i686 x86_64; do
    cmake --preset "mingw-$arch" -B "$build/mingw-$arch" -DSFX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build/mingw-$arch" --target sfxstub
    mkdir -p "$build/windows/$arch"
    cp "$build/mingw-$arch/bin/sfxstub.exe" "$build/windows/$arch/"
    "$arch-w64-mingw32-gcc" -O2 -municode -s -Wall -Werror -o "$build/windows/$arch/copy_files.exe" \
      bench/copy_files.c
  done
  arguments+=(--windows "$build/windows")
fi

mkdir -p "$(dirname "$output")"
exec python3 -B bench/bench.py --stub "$build/bin/sfxstub" --packer "$build/bin/sfxpack" \
  --output "$output" "${arguments[@]}"
