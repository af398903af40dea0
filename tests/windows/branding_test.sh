#!/usr/bin/env bash
# Branding cannot leak into the default stub: a branded build is refused in
# a folder where sfxpack looks for its default stubs; editing the manifest
# or icon a resource script names rebuilds the stub; and an install leaves
# out a branded stub found where a default one belongs, and names a missing
# one (with the commands that add it) without making an empty folder for it.
#
# Usage: branding_test.sh BRANDED_STUB
#   BRANDED_STUB  an i686 stub built from branding/sample.rc
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
branded=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "branding test: $*" >&2; exit 1; }
cd "$root"

# A branded stub in a folder named like a default build: refused at configure.
if cmake --preset mingw-i686 -B "$scratch/mingw-i686" -DSFX_BUILD_TESTS=OFF \
     "-DSFX_STUB_RESOURCES=$root/branding/sample.rc" >"$scratch/refused.log" 2>&1; then
  fail "a branded stub was configured in a folder named mingw-i686"
fi
grep -q "folder of its" "$scratch/refused.log" || fail "the refusal does not say why: $(tail -n 3 "$scratch/refused.log")"

# The manifest and icon are dependencies: an edit rebuilds the stub.
cp -R branding "$scratch/branding"
build=$scratch/branded-build
cmake --preset mingw-i686-branded -B "$build" "-DSFX_STUB_RESOURCES=$scratch/branding/sample.rc" >/dev/null
cmake --build "$build" --target sfxstub >/dev/null
sed -i 's/level="asInvoker"/level="requireAdministrator"/' "$scratch/branding/sample.manifest"
cmake --build "$build" --target sfxstub >/dev/null
strings "$build/bin/sfxstub.exe" | grep 'level="requireAdministrator"' >/dev/null ||
  fail "an edited manifest did not rebuild the stub"
before=$(sha256sum <"$build/bin/sfxstub.exe")
# One byte of the image data (the last one) changed.
size=$(stat -c %s "$scratch/branding/sample.ico")
printf '\125' | dd of="$scratch/branding/sample.ico" bs=1 seek=$((size - 1)) conv=notrunc status=none
cmake --build "$build" --target sfxstub >/dev/null
[ "$(sha256sum <"$build/bin/sfxstub.exe")" != "$before" ] || fail "an edited icon did not rebuild the stub"

# An install: the branded stub as a default is left out with a notice, a
# missing one is named, and neither leaves a folder behind.
install_stub() {  # file, explicit
  cmake "-DSFX_STUB_TARGET=windows-i686" "-DSFX_STUB_FILE=$1" "-DSFX_STUB_EXPLICIT=$2" \
    "-DSFX_STUB_DESTINATION=share/sfx/stubs/windows-i686" "-DCMAKE_INSTALL_PREFIX=$scratch/prefix" \
    -P cmake/install_stub.cmake 2>&1
}
message=$(install_stub "$branded" OFF)
grep -q "is a branded stub, not installed" <<<"$message" || fail "no notice for a branded default: $message"
message=$(install_stub "$scratch/no-such-build/sfxstub.exe" OFF)
grep -q "cmake --preset mingw-i686 && cmake --build --preset mingw-i686" <<<"$message" ||
  fail "a missing stub is not named with its commands: $message"
[ ! -e "$scratch/prefix" ] || fail "an install without a default stub made $(find "$scratch/prefix")"
# Named by the user, the branded stub is installed, with a notice.
message=$(install_stub "$branded" ON)
grep -q "installing the branded stub" <<<"$message" || fail "no notice for a named branded stub: $message"
cmp -s "$branded" "$scratch/prefix/share/sfx/stubs/windows-i686/sfxstub.exe" ||
  fail "the named branded stub was not installed"
echo "branding test: refused in a default folder, rebuilt on edits, never a silent default"
