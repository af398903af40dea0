#!/usr/bin/env bash
# The release as a user gets it: makes the archives (scripts/release.sh),
# unpacks the Linux one and checks that its sfxpack, with no --stub, makes a
# 32-bit Windows package that runs under Wine and installs its files; then
# unpacks the Windows ZIP (flat, its text files CR LF, the example installer)
# and checks that its README.txt's quick start works and that its
# sfxpack.exe, run under Wine, makes the same bytes and that its list, verify
# and extract agree with the native packer's, also from folders named
# outside the ANSI code page; then checks the Debian package's files and
# dependencies and packs with the sfxpack it installs; and SHA256SUMS.
#
# Usage: release_test.sh SETUP_RECORDER RUNNER
#   SETUP_RECORDER  an i686 setup_recorder.exe, packed as SETUP.EXE
#   RUNNER          the program that runs a 32-bit Windows executable
# Expects WINEPREFIX (and a running wineserver) from the caller. The release
# is made without running the native tests again (SFX_RELEASE_TESTS=0 unless
# set): the caller has run them.
set -euo pipefail
: "${WINEPREFIX:?is not set: run this from scripts/test-windows.sh}"
recorder=$1 runner=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "release test: $*" >&2; exit 1; }

release=$root/build/release
SFX_RELEASE_TESTS=${SFX_RELEASE_TESTS:-0} "$root/scripts/release.sh" "$release" >/dev/null
# The version as CMake read it from project() for the release's native build.
version=$(cat "$release-build/native/sfx-version.txt")
(cd "$release" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the archives"
[ "$(wc -l <"$release/SHA256SUMS")" -eq 3 ] || fail "SHA256SUMS does not name the three archives"
# The release folder holds the release alone; the build trees are elsewhere.
extra=$(cd "$release" && ls -A | grep -vx -e SHA256SUMS -e 'sfx-.*-linux-x86_64\.tar\.gz' \
  -e 'sfx_.*_amd64\.deb' -e 'sfx-.*-windows-i686\.zip' || true)
[ -z "$extra" ] || fail "the release folder holds more than the release: $(echo $extra)"
tar -xzf "$release/sfx-$version-linux-x86_64.tar.gz" -C "$scratch"
unzip -q "$release/sfx-$version-windows-i686.zip" -d "$scratch"
linux=$scratch/sfx-$version-linux-x86_64
windows=$scratch/sfx-$version-windows-i686
# The native stub, a program of this architecture, under lib/; the Windows
# ones, data on every architecture, under share/.
stubs="lib/sfx/stubs/native/sfxstub share/sfx/stubs/windows-i686/sfxstub.exe share/sfx/stubs/windows-x86_64/sfxstub.exe"
docs="share/doc/sfx/README.md share/doc/sfx/LICENSE share/doc/sfx/copyright share/doc/sfx/changelog.gz"
for file in bin/sfxpack share/man/man1/sfxpack.1.gz $docs $stubs; do
  [ -f "$linux/$file" ] || fail "the Linux archive lacks $file"
done
# Flat, as Windows users expect: no bin/ or share/, text files as .txt.
[ "$(cd "$windows" && find . -type f | LC_ALL=C sort | tr '\n' ' ')" = \
  "./LICENSE.txt ./README.txt ./example/SETUP.EXE ./example/SETUP.LST ./example/setup.c ./sfxpack.exe ./stubs/windows-i686/sfxstub.exe ./stubs/windows-x86_64/sfxstub.exe " ] ||
  fail "the Windows archive holds other files: $(cd "$windows" && find . -type f | tr '\n' ' ')"
for text in README.txt LICENSE.txt; do
  lines=$(tr -cd '\n' <"$windows/$text" | wc -c)
  [ "$lines" -gt 0 ] && [ "$(tr -cd '\r' <"$windows/$text" | wc -c)" -eq "$lines" ] &&
    ! grep -q $'\r\r' "$windows/$text" || fail "$text does not end every line with CR LF"
done

cd "$scratch"
mkdir in run extracted
cp "$recorder" in/SETUP.EXE
printf 'read me\n' > in/README.TXT
head -c 100001 /dev/urandom > in/DATA.BIN

# The default target is the 32-bit Windows stub: a PE32 image for i386. The
# summary line names the installed stub, which is not branded.
summary=$("$linux/bin/sfxpack" create -o native.exe in/SETUP.EXE in/README.TXT in/DATA.BIN)
case $summary in
  "native.exe: 3 entries, "*" bytes, target windows-i686, stub $linux/"*"share/sfx/stubs/windows-i686/sfxstub.exe, integrity record on") ;;
  *) fail "unexpected summary line: $summary" ;;
esac
pe=$(od -An -tu4 -j60 -N4 native.exe | tr -d ' ')
[ "$(od -An -c -j"$pe" -N4 native.exe | tr -d ' ')" = 'PE\0\0' ] || fail "no PE header"
[ "$(od -An -tx2 -j$((pe + 4)) -N2 native.exe | tr -d ' ')" = 014c ] || fail "not an i386 program"

(cd run && "$runner" ../native.exe) || fail "the package ended with status $?"
for _ in $(seq 100); do [ -e run/SETUP.LOG ] && break; sleep 0.2; done
[ -e run/SETUP.LOG ] || fail "the package did not start SETUP.EXE"
for name in SETUP.EXE README.TXT DATA.BIN; do
  cmp -s "in/$name" "run/$name" || fail "$name differs after running the package"
done

# The ZIP's quick start, word for word from its README.txt, run in the
# unpacked folder: a sound package of the example installer and its files.
quick=$(grep -o 'sfxpack\.exe create -o try-setup\.exe [^'$'\r'']*' "$windows/README.txt") ||
  fail "README.txt has no quick start command"
read -r -a words <<<"$quick"
(cd "$windows" && "$runner" "${words[@]}" >/dev/null) || fail "the quick start's create failed: $quick"
"$runner" "$windows/sfxpack.exe" verify "$windows/try-setup.exe" >/dev/null ||
  fail "the quick start's package is not sound"
[ "$("$linux/bin/sfxpack" list --json "$windows/try-setup.exe" | grep -o '"name": "[^"]*"' | tr '\n' ' ')" = \
  '"name": "SETUP.EXE" "name": "SETUP.LST" "name": "README.txt" "name": "LICENSE.txt" ' ] ||
  fail "the quick start's package holds other files"
rm "$windows/try-setup.exe"

# sfxpack.exe from the ZIP: the same bytes, and the same judgement.
"$runner" "$windows/sfxpack.exe" create -o windows.exe in/SETUP.EXE in/README.TXT in/DATA.BIN \
  || fail "sfxpack.exe create failed"
cmp -s native.exe windows.exe || fail "sfxpack.exe made other bytes than sfxpack"
strip_cr() { tr -d '\r'; }
diff <("$linux/bin/sfxpack" list --json native.exe | sed 's/"native.exe"/"P"/') \
     <("$runner" "$windows/sfxpack.exe" list --json windows.exe | strip_cr | sed 's/"windows.exe"/"P"/') \
  || fail "list --json differs"
"$runner" "$windows/sfxpack.exe" verify windows.exe >/dev/null || fail "sfxpack.exe verify failed"
# sfxpack.exe refuses, with one line and status 1, a SETUP.EXE that is no PE
# program, and an OUT that is a directory or read-only, which stay as they were.
mkdir dir.exe
cp windows.exe read-only.exe
chmod 444 read-only.exe
for refused in "-o bad.exe SETUP.EXE=in/README.TXT" "-o dir.exe in/SETUP.EXE" \
               "-o read-only.exe in/SETUP.EXE"; do
  status=0
  # shellcheck disable=SC2086  # the words of each case are its arguments
  errors=$("$runner" "$windows/sfxpack.exe" create -q $refused 2>&1 >/dev/null) || status=$?
  [ "$status" = 1 ] || fail "sfxpack.exe create $refused: status $status, 1 expected"
  [ "$(printf '%s\n' "$errors" | wc -l)" = 1 ] || fail "sfxpack.exe create $refused: $errors"
done
[ ! -e bad.exe ] && [ -d dir.exe ] && cmp -s windows.exe read-only.exe ||
  fail "a refused create changed its output"
head -c 50200 windows.exe > cut.exe
if "$runner" "$windows/sfxpack.exe" verify cut.exe >/dev/null 2>&1; then
  fail "sfxpack.exe verify passed a cut package"
fi
# On Windows --target native is the stub of sfxpack.exe's own machine, which
# the ZIP holds as stubs/windows-i686: the same package as the default.
"$runner" "$windows/sfxpack.exe" create -q --target native -o native-target.exe in/SETUP.EXE \
  in/README.TXT in/DATA.BIN || fail "sfxpack.exe create --target native failed"
cmp -s windows.exe native-target.exe || fail "sfxpack.exe --target native took another stub"
# A copy away from its stubs names the places it looked at and says to keep
# it beside them: a release has no build tree to run cmake in.
mkdir alone alone/bin
cp "$windows/sfxpack.exe" alone/
cp "$linux/bin/sfxpack" alone/bin/
for packer in "$runner alone/sfxpack.exe" alone/bin/sfxpack; do
  status=0
  # shellcheck disable=SC2086  # the runner and the program are two words
  errors=$($packer create -o alone.exe in/SETUP.EXE 2>&1 >/dev/null) || status=$?
  errors=$(tr -d '\r' <<<"$errors")
  [ "$status" = 1 ] && [ ! -e alone.exe ] || fail "$packer alone: status $status, 1 expected"
  case $errors in
    *"windows-i686: no stub found (looked at "*"stubs"*"): keep sfxpack beside its \`stubs\` folder"*) ;;
    *) fail "$packer alone: $errors" ;;
  esac
  case $errors in *cmake*) fail "$packer alone advises cmake: $errors" ;; esac
done
# Lengths are 64-bit on every build: a package grown (sparse) to 3 GiB and
# to 4 GiB + 100 bytes is refused, with its true length in the verdict.
for length in 3221225472 4294967396; do
  cp windows.exe huge.exe
  truncate -s "$length" huge.exe
  verdict=$("$runner" "$windows/sfxpack.exe" verify --json huge.exe 2>/dev/null | tr -d '\r') &&
    fail "sfxpack.exe verify passed a package of $length bytes"
  case $verdict in
    *"\"package_length\": $length,"*) ;;
    *) fail "sfxpack.exe verify --json gave another length than $length: $verdict" ;;
  esac
  rm huge.exe
done
# Output that did not arrive fails the command: a closed standard output.
status=0
"$runner" "$windows/sfxpack.exe" list windows.exe >&- 2>/dev/null || status=$?
[ "$status" = 1 ] || fail "sfxpack.exe list with standard output closed: status $status, 1 expected"
"$runner" "$windows/sfxpack.exe" extract -q -C extracted windows.exe || fail "extract failed"
for name in SETUP.EXE README.TXT DATA.BIN; do
  cmp -s "in/$name" "extracted/$name" || fail "$name differs after sfxpack.exe extract"
done
# An existing OUT in another folder is replaced, named with either
# separator: the check that it is no short name of another file compares
# the file's own name with the path's last part.
mkdir again
for out in 'again\pkg.exe' again/pkg.exe; do
  "$runner" "$windows/sfxpack.exe" create -q -o "$out" in/SETUP.EXE </dev/null ||
    fail "sfxpack.exe create -o $out failed"
done
[ "$(ls -A again)" = pkg.exe ] || fail "create into again/ left: $(ls -A again)"
# sfxpack.exe create interrupted by Ctrl+C leaves no temporary package.
"$root/tests/windows/interrupted_create_test.sh" "$windows/sfxpack.exe" "$recorder" "$runner"
# sfxpack.exe in folders outside the ANSI code page (Cyrillic, CJK): it
# finds its stubs beside itself there, reads its inputs, writes the package
# and extracts it, all under names given as in any other folder.
for folder in 'Дмитрий' '日本語 フォルダ'; do
  mkdir -p "$folder/входные данные"
  cp -R "$windows" "$folder/sfx"
  cp in/SETUP.EXE in/README.TXT in/DATA.BIN "$folder/входные данные/"
  "$runner" "$folder/sfx/sfxpack.exe" create -o "$folder/пакет.exe" "$folder/входные данные/SETUP.EXE" \
    "$folder/входные данные/README.TXT" "$folder/входные данные/DATA.BIN" ||
    fail "sfxpack.exe create failed in $folder"
  cmp -s native.exe "$folder/пакет.exe" || fail "sfxpack.exe in $folder made other bytes"
  "$runner" "$folder/sfx/sfxpack.exe" verify "$folder/пакет.exe" >/dev/null ||
    fail "sfxpack.exe verify failed in $folder"
  "$runner" "$folder/sfx/sfxpack.exe" extract -q -C "$folder/展開" "$folder/пакет.exe" ||
    fail "sfxpack.exe extract failed in $folder"
  for name in SETUP.EXE README.TXT DATA.BIN; do
    cmp -s "in/$name" "$folder/展開/$name" || fail "$name differs after extract in $folder"
  done
done

# The Debian package: sfxpack, the three stubs, the manual page, README and
# LICENSE; no dependency beyond the C and C++ runtimes; and the sfxpack it
# installs (unpacked into a root of its own) packs like the archive's.
deb=$(ls "$release"/sfx_"$version"_*.deb)
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/sfxpack ./usr/share/man/man1/sfxpack.1.gz $(printf './usr/%s ' $docs $stubs); do
  grep -qxF "$file" <<<"$listing" || fail "the .deb lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in $(sed 's/ ([^)]*)//g; s/,/ /g' <<<"$depends"); do
  case $dependency in
    libc6 | libgcc-s1 | libstdc++6) ;;
    *) fail "the .deb depends on $dependency ($depends)" ;;
  esac
done
dpkg -x "$deb" debroot
debroot/usr/bin/sfxpack create -o deb.exe in/SETUP.EXE in/README.TXT in/DATA.BIN ||
  fail "the .deb's sfxpack create failed"
cmp -s native.exe deb.exe || fail "the .deb's sfxpack made other bytes"
debroot/usr/bin/sfxpack create --target native --no-setup -o deb-native in/README.TXT in/DATA.BIN ||
  fail "the .deb's sfxpack create --target native failed"
mkdir deb-run
(cd deb-run && ../deb-native) || fail "the .deb's native package ended with status $?"
cmp -s in/DATA.BIN deb-run/DATA.BIN || fail "DATA.BIN differs after running the .deb's native package"
echo "release test: the archives install, and sfxpack.exe agrees with sfxpack"
