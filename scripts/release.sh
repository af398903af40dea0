#!/usr/bin/env bash
# Makes the release in OUT (default build/release/): a Linux archive and a
# Debian package (sfxpack, its manual page and all three stubs), a Windows ZIP
# (the 32-bit sfxpack.exe and both Windows stubs, flat), and SHA256SUMS of
# the three. Runs the native test suite first (build/native; SFX_RELEASE_TESTS=0
# skips it, for a caller that has just run it). Builds in folders of its own
# beside OUT, in OUT-build/ (BUILD, when given as the second argument),
# leaving the development builds alone, so that OUT holds the release files
# alone. SFX_DEB_MAINTAINER, when set, is the .deb's maintainer
# ("Name <address>"; the default is packaging.cmake's).
#
# The same commit gives the same bytes, whatever OUT is called and whenever
# it is built: the binaries keep no build path or link time, and every
# archive entry gets the commit's time (SOURCE_DATE_EPOCH, from the last
# commit unless given), root as its owner and a fixed place in name order.
set -euo pipefail
cd "$(dirname "$0")/.."
# The modes of what the builds and CPack create (a folder of the .deb
# unreadable to others would break the installed package).
umask 022
out=$(mkdir -p "${1:-build/release}" && cd "${1:-build/release}" && pwd)
trees=$(mkdir -p "${2:-$out-build}" && cd "${2:-$out-build}" && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "release.sh: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 2; }
fi
export SOURCE_DATE_EPOCH

if [ "${SFX_RELEASE_TESTS:-1}" != 0 ]; then
  echo "== release: the native tests first"
  CTEST_PARALLEL_LEVEL=$(nproc) cmake --workflow --preset native >"$trees/tests.log" 2>&1 ||
    { tail -n 30 "$trees/tests.log" >&2; echo "release.sh: the tests failed: no release" >&2; exit 1; }
  rm "$trees/tests.log"
fi

build() {  # preset, then extra configure arguments
  local preset=$1
  shift
  # No development stub folder: a release keeps no path of this machine.
  cmake --preset "$preset" -B "$trees/$preset" -DSFX_BUILD_TESTS=OFF -DSFX_BUILT_STUBS_DIR= "$@" >/dev/null
  cmake --build "$trees/$preset" >/dev/null
}

echo "== release: building in $trees"
# The Windows stubs first: the archives carry them as data.
build mingw-x86_64
build mingw-i686 "-DSFX_EXTRA_STUBS=windows-x86_64=$trees/mingw-x86_64/bin/sfxstub.exe"
maintainer=()
[ -z "${SFX_DEB_MAINTAINER:-}" ] || maintainer=("-DSFX_DEB_MAINTAINER=$SFX_DEB_MAINTAINER")
# Stripped, as Debian wants installed programs (the Windows builds strip
# themselves).
build native "-DSFX_EXTRA_STUBS=windows-i686=$trees/mingw-i686/bin/sfxstub.exe;windows-x86_64=$trees/mingw-x86_64/bin/sfxstub.exe" \
  -DCMAKE_EXE_LINKER_FLAGS=-s "${maintainer[@]}"

# As CMake read it from project() when it configured the build.
version=$(cat "$trees/native/sfx-version.txt")
rm -rf "$trees/stage" "$out"/sfx-*.tar.gz "$out"/sfx-*.zip "$out"/sfx_*.deb "$out/SHA256SUMS"
# Each archive from an installed tree: its entries in name order, with the
# commit's time, root's ownership and plain modes, whatever the umask.
stage() {  # preset, archive name
  cmake --install "$trees/$1" --prefix "$trees/stage/$2" >/dev/null
  chmod -R u=rwX,go=rX "$trees/stage/$2"
  find "$trees/stage/$2" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
linux=sfx-$version-linux-x86_64
windows=sfx-$version-windows-i686
stage native "$linux"
stage mingw-i686 "$windows"
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
  -C "$trees/stage" -cf - "$linux" | gzip -9n >"$out/$linux.tar.gz"
# zip keeps the time as local time: UTC, so that the time zone cannot change it.
(cd "$trees/stage" && find "$windows" | LC_ALL=C sort | TZ=UTC zip -X -9 -q -@ "$out/$windows.zip")
# CPack works in a folder of its own, and the .deb alone is moved to OUT.
rm -rf "$trees/cpack"
(cd "$trees/native" && cpack -B "$trees/cpack" >"$trees/cpack.log" 2>&1) ||
  { cat "$trees/cpack.log" >&2; echo "release.sh: cpack failed" >&2; exit 1; }
mv "$trees"/cpack/sfx_*.deb "$out/"
rm -rf "$trees/cpack" "$trees/stage" "$trees/cpack.log"
cd "$out"
sha256sum "$linux.tar.gz" sfx_*.deb "$windows.zip" >SHA256SUMS
ls -l "$linux.tar.gz" sfx_*.deb "$windows.zip" SHA256SUMS
