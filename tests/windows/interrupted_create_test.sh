#!/usr/bin/env bash
# sfxpack.exe create interrupted by Ctrl+C (Wine turns a SIGINT to the
# program's process into the console's Ctrl+C event): the run ends and its
# temporary package is gone, though it was open for writing at the moment.
#
# Usage: interrupted_create_test.sh SFXPACK_EXE SETUP_EXE RUNNER
#   SFXPACK_EXE  the Windows sfxpack.exe, beside its stubs or in a build tree
#   SETUP_EXE    a Windows program to pack as SETUP.EXE
#   RUNNER       the program that runs SFXPACK_EXE (wine or wine64)
# Expects WINEPREFIX (and a running wineserver) from the caller.
set -euo pipefail
: "${WINEPREFIX:?is not set: run this from scripts/test-windows.sh}"
sfxpack=$1 setup=$2 runner=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "interrupted create test: $*" >&2; exit 1; }

cd "$scratch"
cp "$setup" SETUP.EXE
# Long enough to be caught while it is written: real bytes, not a sparse file.
head -c $((400 << 20)) /dev/urandom >BIG.BIN
"$runner" "$sfxpack" create -q -o out.exe --no-integrity SETUP.EXE BIG.BIN </dev/null \
  >/dev/null 2>create.err &
packer=$!
for _ in $(seq 1 600); do
  compgen -G '~sfx*.tmp' >/dev/null && break
  sleep 0.05
done
compgen -G '~sfx*.tmp' >/dev/null || fail "no temporary package appeared: $(cat create.err)"
kill -INT "$packer"
status=0
wait "$packer" || status=$?
[ "$status" -ne 0 ] || fail "create ended with status 0 after the interrupt"
[ ! -e out.exe ] || fail "out.exe was made"
left=$(compgen -G '~sfx*.tmp' || true)
[ -z "$left" ] || fail "the temporary package was left: $left"
echo "interrupted create test: the temporary package went with the interrupt (status $status)"
