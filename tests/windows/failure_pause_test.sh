#!/usr/bin/env bash
# A failure stays on screen where the stub owns its console, and only there.
# Under Wine, through console_launcher.exe, with the test build of the stub
# (sfxstub_short_pause.exe, which waits 8 s instead of a minute):
#   - a damaged package given a console of its own shows its line and "Press
#     any key to close this window.", and ends by itself with status 4 once
#     the pause is over;
#   - a key pressed on that console ends the wait at once, and a name in code
#     page 1252 (café.txt) reads as itself on the console;
#   - a package that succeeds on a console of its own ends at once;
#   - from a shared console, a script (cmd /c in its own window), with
#     standard error redirected or with no console, it ends with status 4
#     before any pause could be over: no wait.
# Wine gives a program a console it can read keys from only where it has a
# display, and its desktop process keeps the display it first saw: DISPLAY
# must name one (Xvfb) that lasts as long as the wineserver.
#
# Usage: failure_pause_test.sh WINDOWS_BIN SFXPACK RUNNER
#   WINDOWS_BIN  folder with sfxstub_short_pause.exe, console_launcher.exe and
#                setup_recorder.exe
#   SFXPACK      the native packer
#   RUNNER       the Wine loader for that build (wine for i686, wine64 for x86_64)
# Expects WINEPREFIX, a running wineserver and DISPLAY from the caller.
set -euo pipefail
: "${WINEPREFIX:?is not set: run this from scripts/test-windows.sh}"
: "${DISPLAY:?is not set: run this from scripts/test-windows.sh}"
windows_bin=$1 sfxpack=$2 runner=$3

# The test stub's pause, in milliseconds (tests/CMakeLists.txt).
pause=8000
prompt="Press any key to close this window."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "failure pause test: $*" >&2; exit 1; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# A package whose first body is damaged: its record tells.
printf 'the text of the readme\n' > "$scratch/README.TXT"
"$sfxpack" create -q -o "$scratch/damaged.exe" --stub "$windows_bin/sfxstub_short_pause.exe" \
  "$scratch/README.TXT" "SETUP.EXE=$windows_bin/setup_recorder.exe"
cp "$scratch/damaged.exe" "$scratch/sound.exe"
perl -pi -e 's/the text of the readme/the text of the README/' "$scratch/damaged.exe"
damaged_line="The contents of README.TXT in $(windows_path "$scratch/damaged.exe") are damaged"
# A package whose entry café.txt (0xE9 in code page 1252) cannot be written:
# a folder of that name is in the way. The packer takes ASCII names only and
# the record covers the names, so the name is set afterwards in a package
# without a record.
printf 'a cafe\n' > "$scratch/cafX.txt"
"$sfxpack" create -q -o "$scratch/cafe.exe" --no-integrity --no-setup \
  --stub "$windows_bin/sfxstub_short_pause.exe" "$scratch/cafX.txt"
perl -pi -e 's/cafX\.txt/caf\xE9.txt/' "$scratch/cafe.exe"
cafe_line="Unable to open output file café.txt."

# Starts package $2 the way $1 names in a fresh work folder of its own
# ($work) through the launcher; leaves its report in $report and fails on a
# launcher's failure.
launches=0
launch() {
  local how=$1 package=$2
  launches=$((launches + 1))
  work=$scratch/work$launches
  mkdir -p "$work/café.txt"
  report=$(cd "$work" &&
    "$runner" "$windows_bin/console_launcher.exe" "$how" \
      "$(windows_path "$package")" "$(windows_path "$scratch/error.txt")" \
      </dev/null 2>"$scratch/launcher.err") ||
    fail "$how: the launcher failed: $(cat "$scratch/launcher.err")"
}
fact() { sed -n "s/^$1: //p" <<<"$report"; }
screen_has() { grep -qxF "screen: $1" <<<"$report"; }
# Fails unless the run ended with status 4 before a pause could be over.
expect_no_wait() {
  [ "$(fact status)" = 4 ] || fail "$1: status $(fact status), expected 4: $report"
  [ "$(fact milliseconds)" -lt "$pause" ] ||
    fail "$1: ended after $(fact milliseconds) ms: it waited"
}

launch own-console "$scratch/damaged.exe"
[ "$(fact prompt)" = seen ] || fail "own console: no '$prompt' while it ran: $report"
grep -qF "screen: $damaged_line" <<<"$report" || fail "own console: no failure line: $report"
[ "$(fact status)" = 4 ] || fail "own console: status $(fact status), expected 4"
# It waited: no run that does not lasts the pause. It ended by itself: the
# launcher gives up on it only after a minute.
[ "$(fact milliseconds)" -ge "$pause" ] ||
  fail "own console: ended after $(fact milliseconds) ms, before the pause was over"

launch own-console-key "$scratch/cafe.exe"
[ "$(fact prompt)" = seen ] || fail "a key: no '$prompt' while it ran: $report"
screen_has "$cafe_line" || fail "a key: the name does not read café.txt: $report"
[ "$(fact key)" = sent ] || fail "a key: the launcher could not press one: $report"
[ "$(fact status)" = 4 ] || fail "a key: status $(fact status), expected 4: $report"
[ "$(fact 'milliseconds after prompt')" -lt $((pause / 2)) ] ||
  fail "a key: ended $(fact 'milliseconds after prompt') ms after the key: it waited on"

launch own-console "$scratch/sound.exe"
[ "$(fact prompt)" = "not seen" ] || fail "a success: '$prompt' shown: $report"
[ "$(fact status)" = 0 ] || fail "a success: status $(fact status), expected 0: $report"
[ "$(fact milliseconds)" -lt "$pause" ] || fail "a success: waited $(fact milliseconds) ms"
# SETUP.EXE, started and not waited for, writes its record after the stub
# has gone: wait for it, so that nothing still writes when the folder goes.
for _ in $(seq 300); do
  [ -e "$work/SETUP.LOG" ] && break
  sleep 0.1
done
[ -e "$work/SETUP.LOG" ] || fail "a success: SETUP.EXE left no record"

launch shared-console "$scratch/damaged.exe"
grep -qF "screen: $damaged_line" <<<"$report" || fail "shared console: no failure line: $report"
! screen_has "$prompt" || fail "shared console: '$prompt' shown: $report"
expect_no_wait "shared console"

launch script "$scratch/damaged.exe"
expect_no_wait "script"

launch redirected "$scratch/damaged.exe"
expect_no_wait "redirected standard error"
grep -qF "$damaged_line" "$scratch/error.txt" || fail "redirected: no failure line in the file"
! grep -qF "$prompt" "$scratch/error.txt" || fail "redirected: '$prompt' written"

launch no-console "$scratch/damaged.exe"
expect_no_wait "no console"
echo "failure pause test: passed"
