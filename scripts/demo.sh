#!/usr/bin/env bash
# The main job: builds sfxpack and the stub (native preset), packs a sample
# directory with sfxpack, runs the package in an empty directory and shows
# the files it left there and what SETUP.EXE recorded about how it was
# started. With 32-bit Wine present it also builds the 32-bit Windows stub
# and the example SETUP.EXE (examples/setup/setup.c), packs them into a
# Windows package and runs it under Wine: the example installs the files
# into a per-user program folder and removes the extracted copies.
# Everything it made stays in build/demo/, to look at afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo

cmake --preset native >/dev/null
# Only the two programs the demo runs, not the tests.
cmake --build --preset native --target sfxpack sfxstub
bin="$PWD/build/native/bin"

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo/sample" "$demo/run"

# The sample: a setup program, a text file, an empty file and some binary data.
# SETUP.EXE is a shell script standing in for an installer: it records its
# command line and directory, under another name first so that a record that
# exists is complete.
cat > "$demo/sample/SETUP.EXE" <<'SCRIPT'
#!/bin/sh
printf 'started as: %s, arguments: %d\ndirectory: %s\n' "$0" "$#" "$(pwd -P)" > SETUP.LOG.part
mv SETUP.LOG.part SETUP.LOG
SCRIPT
echo "Thank you for installing the sample." > "$demo/sample/README.TXT"
: > "$demo/sample/EMPTY.DAT"
head -c 100000 /dev/urandom > "$demo/sample/data.bin"

echo
echo "== sfxpack create (a Linux package: --target native)"
"$bin/sfxpack" create --target native -o "$demo/sample-package" "$demo/sample/SETUP.EXE" \
  "$demo/sample/README.TXT" "$demo/sample/EMPTY.DAT" "DATA.BIN=$demo/sample/data.bin"
ls -l "$demo/sample-package"

echo
echo "== sfxpack list"
"$bin/sfxpack" list "$demo/sample-package"

echo
echo "== sfxpack verify"
"$bin/sfxpack" verify "$demo/sample-package"

echo
echo "== running the package in an empty directory"
status=0
(cd "$demo/run" && "$demo/sample-package") || status=$?
echo "exit status: $status"
# The package does not wait for SETUP.EXE; give it a moment to record.
for _ in $(seq 100); do [ -e "$demo/run/SETUP.LOG" ] && break; sleep 0.1; done
ls -l "$demo/run"

echo
echo "== what SETUP.EXE recorded"
cat "$demo/run/SETUP.LOG"

echo
echo "== every file identical to the sample"
cmp "$demo/sample/SETUP.EXE" "$demo/run/SETUP.EXE"
cmp "$demo/sample/README.TXT" "$demo/run/README.TXT"
cmp "$demo/sample/EMPTY.DAT" "$demo/run/EMPTY.DAT"
cmp "$demo/sample/data.bin" "$demo/run/DATA.BIN"
echo "yes"

# The Windows package is the shipped one: the 32-bit stub, run by 32-bit Wine.
wine=/usr/lib/wine/wine
if [ -x "$wine" ]; then
  echo
  echo "== the Windows package: the 32-bit stub and the example SETUP.EXE, run under 32-bit Wine"
  cmake --preset mingw-i686 >/dev/null
  cmake --build --preset mingw-i686 --target sfxstub example_setup >/dev/null
  mkdir "$demo/windows-run"
  # The example installs the files SETUP.LST names into
  # %LOCALAPPDATA%\Programs\<its first line>.
  printf 'Sample Product\r\nREADME.TXT\r\nDATA.BIN\r\n' > "$demo/sample/SETUP.LST"
  # The default target: the 32-bit Windows stub built beside sfxpack.
  "$bin/sfxpack" create -o "$demo/sample.exe" \
    "SETUP.EXE=$PWD/build/mingw-i686/bin/example_setup.exe" "$demo/sample/SETUP.LST" \
    "$demo/sample/README.TXT" "DATA.BIN=$demo/sample/data.bin"
  ls -l "$demo/sample.exe"
  export WINEPREFIX="$demo/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  # A private prefix, made quietly first: Wine's first-run notices are not
  # the demo's.
  if [ ! -d "$WINEPREFIX" ]; then
    mkdir "$WINEPREFIX"
    boot=/usr/lib/wine/wine64  # a 64-bit prefix runs 32-bit programs too
    [ -x "$boot" ] || boot=$wine
    "$boot" wineboot -i </dev/null >/dev/null 2>&1 || true
  fi
  status=0
  (cd "$demo/windows-run" && "$wine" "$demo/sample.exe") || status=$?
  echo "exit status: $status (SETUP.EXE was started; it runs on by itself)"
  # The stub does not wait for SETUP.EXE: wait for its log's last line.
  installed=""
  for _ in $(seq 150); do
    installed=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Programs/Sample Product' \
      -type d 2>/dev/null | head -n 1 || true)
    [ -n "$installed" ] && grep -q '^installed into' "$installed/install.log" 2>/dev/null && break
    sleep 0.2
  done
  echo
  echo "== left in the folder the package ran in (SETUP.EXE removed the rest)"
  ls -l "$demo/windows-run"
  echo
  echo "== installed into ${installed:-(nothing installed)}"
  [ -z "$installed" ] || { ls -l "$installed"; echo; cat "$installed/install.log"; }
  /usr/lib/wine/wineserver -k 2>/dev/null || true
else
  echo
  echo "(no 32-bit Wine at $wine: scripts/install-deps.sh test installs it, then the demo runs a Windows package too)"
fi

echo
echo "Everything is in $demo."
