#!/usr/bin/env bash
# The example SETUP.EXE (examples/setup/setup.c) under Wine, from a folder
# whose name is outside any ANSI code page: packed with the stub and run, it
# copies the files SETUP.LST names into %LOCALAPPDATA%\Programs\FOLDER (a
# folder name in Cyrillic and CJK), writes install.log there and deletes the
# extracted copies; run again with a list naming a missing file, it returns 1,
# says why in the log and leaves the extracted files where they are.
#
# Usage: example_setup_test.sh WINDOWS_BIN SFXPACK RUNNER
#   WINDOWS_BIN  folder with sfxstub.exe and example_setup.exe
#   SFXPACK      the native packer
#   RUNNER       the Wine loader for that build (wine for i686, wine64 for x86_64)
# Expects WINEPREFIX (and a running wineserver) from the caller.
set -euo pipefail
: "${WINEPREFIX:?is not set: run this from scripts/test-windows.sh}"
windows_bin=$1 sfxpack=$2 runner=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "example setup test: $*" >&2; exit 1; }

product="Пример 製品"
mkdir "$scratch/in"
printf 'read me\r\n' > "$scratch/in/README.TXT"
head -c 300000 /dev/urandom > "$scratch/in/DATA.BIN"
printf '%s\r\nREADME.TXT\r\nDATA.BIN\r\n' "$product" > "$scratch/in/SETUP.LST"
"$sfxpack" create -q -o "$scratch/example.exe" --stub "$windows_bin/sfxstub.exe" \
  "SETUP.EXE=$windows_bin/example_setup.exe" "$scratch/in/SETUP.LST" \
  "$scratch/in/README.TXT" "$scratch/in/DATA.BIN"

# Where the prefix keeps this user's local application data: on drive C:,
# which is the prefix's drive_c.
local_app_data=$("$runner" cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
case $local_app_data in
  [Cc]:\\*) local_app_data=$WINEPREFIX/drive_c/$(printf '%s' "${local_app_data#??\\}" | tr '\\' /) ;;
  *) fail "LOCALAPPDATA is '$local_app_data', not on drive C:" ;;
esac
[ -d "$local_app_data" ] || fail "no local application data folder ($local_app_data)"
target=$local_app_data/Programs/$product
rm -rf "$target"

# Runs the package from a folder named in Cyrillic and Japanese; the stub
# does not wait for SETUP.EXE, so wait for the log's last line.
downloads="$scratch/Загрузки 日本語"
mkdir "$downloads"
cp "$scratch/example.exe" "$downloads/"
status=0
(cd "$downloads" && "$runner" ./example.exe </dev/null >/dev/null 2>"$scratch/stderr") || status=$?
[ "$status" -eq 0 ] || fail "the package ended with status $status: $(cat "$scratch/stderr")"
for _ in $(seq 150); do
  grep -q '^installed into ' "$target/install.log" 2>/dev/null && break
  sleep 0.2
done
grep -q '^installed into ' "$target/install.log" 2>/dev/null ||
  fail "no finished install.log in $target: $(cat "$target/install.log" 2>/dev/null || true)"
for name in README.TXT DATA.BIN; do
  cmp -s "$scratch/in/$name" "$target/$name" || fail "$name differs in $target"
done
# Give the log a moment to be closed after its last line.
sleep 0.5
left=$(cd "$downloads" && ls)
[ "$left" = $'SETUP.EXE\nexample.exe' ] || fail "the extracted copies were not all removed: $left"
grep -q "^installing 2 files from .*Загрузки 日本語 into .*Пример 製品.$" "$target/install.log" ||
  fail "install.log does not name both folders: $(cat "$target/install.log")"

# A list naming a file that is not there: status 1, the reason in the log,
# every extracted file kept for another try.
mkdir "$scratch/broken"
cp "$windows_bin/example_setup.exe" "$scratch/broken/SETUP.EXE"
cp "$scratch/in/README.TXT" "$scratch/broken/"
printf '%s\r\nREADME.TXT\r\nMISSING.DAT\r\n' "$product" > "$scratch/broken/SETUP.LST"
status=0
(cd "$scratch/broken" && "$runner" ./SETUP.EXE </dev/null >/dev/null 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a missing file: status $status, expected 1"
grep -q '^cannot copy MISSING.DAT to ' "$target/install.log" ||
  fail "a missing file: install.log says $(cat "$target/install.log")"
[ -e "$scratch/broken/README.TXT" ] && [ -e "$scratch/broken/SETUP.LST" ] ||
  fail "a missing file: the extracted files were removed"
rm -rf "$target"
echo "example setup test: passed"
