#!/usr/bin/env bash
# The same commit gives the same bytes: makes the release a second time from
# a copy of the tree in a folder of another name, with its build folders under
# yet another, later, in another time zone and under another umask, and
# compares every archive, SHA256SUMS and the binaries (the i686 stub first)
# with the first release. The first is RELEASE_DIR, made just before by
# scripts/release.sh from this tree (release_test.sh does), or made here.
#
# Usage: reproducible_test.sh [RELEASE_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
first=${1:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "reproducible test: $*" >&2; exit 1; }
started=$SECONDS

SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH SFX_RELEASE_TESTS=0
if [ -z "$first" ]; then
  first=$scratch/first-release
  "$root/scripts/release.sh" "$first" >/dev/null
fi

# The tree as it stands, committed or not, without its build folders.
copy=$scratch/another-checkout
mkdir "$copy"
git -C "$root" ls-files -z --cached --others --exclude-standard |
  (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$copy"
(umask 077 && cd "$copy" && TZ=Asia/Tokyo scripts/release.sh "$scratch/second_out" >/dev/null) ||
  fail "the second release failed"

second=$scratch/second_out
cmp -s "$first/SHA256SUMS" "$second/SHA256SUMS" || fail "SHA256SUMS differs between the two builds"
# The build trees are beside each release (release.sh's OUT-build).
for file in mingw-i686/bin/sfxstub.exe mingw-i686/bin/sfxpack.exe \
            mingw-x86_64/bin/sfxstub.exe native/bin/sfxpack native/bin/sfxstub; do
  cmp -s "$first-build/$file" "$second-build/$file" || fail "$file differs between the two builds"
done
(cd "$second" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the archives"
(cd "$first" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the archives"
echo "reproducible test: two releases in other folders are byte-identical ($((SECONDS - started)) s)"
