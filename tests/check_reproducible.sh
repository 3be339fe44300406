#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package and the Windows ZIP twice, from two clones of the
# repository's last commit in different folders, one after the other, with
# what is around the builds made to differ: the clones' file dates (one set
# back to 2001) and the time zone. The two builds must give
# the same bytes, and every timestamp in the packages must be the last
# commit's date, which is what SOURCE_DATE_EPOCH is taken from when the
# environment does not set it:
# - the .deb's ar members and the members of its control and data tars;
# - the ZIP's entries (their MS-DOS date and time, which has no time zone, is
#   read as UTC);
# - gzip headers, of the tars and of the manual pages and changelog, carry no
#   timestamp at all, as gzip -n writes them: lintian reports any gzip
#   timestamp later than the changelog's entry.
# A third build, with SOURCE_DATE_EPOCH set, must take its dates from there.
#
# Needs git, dpkg-dev, g++-mingw-w64-x86-64-posix, zip and unzip. Builds what
# is committed: changes not yet committed are not in the clones.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "check_reproducible: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(grades VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
commit_date=$(git log -1 --format=%ct)

# build CLONE TIME_ZONE [SOURCE_DATE_EPOCH]: the two packages, into
# CLONE/packages. The umask stays the usual 022: CPack gives the .deb's ar
# members the modes of its temporary files.
build() {
  local clone=$1
  (
    cd "$clone"
    export TZ=$2
    umask 022
    if [[ -n ${3:-} ]]; then export SOURCE_DATE_EPOCH=$3; else unset SOURCE_DATE_EPOCH; fi
    cmake --preset program >/dev/null
    cmake --build --preset program >/dev/null
    (cd build/program && cpack -G DEB -B "$clone/packages" >/dev/null)
    cmake --preset windows >/dev/null
    cmake --build --preset windows >/dev/null
    (cd build/windows && cpack -G ZIP -B "$clone/packages" >/dev/null)
  ) || fail "the build in $clone failed"
  deb=$(ls "$clone"/packages/grades_"$version"_*.deb) || fail "no .deb in $clone/packages"
  zip=$clone/packages/grades-$version-win64.zip
  [[ -f $zip ]] || fail "no grades-$version-win64.zip in $clone/packages"
}

# The ar members of a .deb: "name mtime uid gid mode" for each, read from the
# 60-byte headers.
ar_members() {
  local file=$1 offset=8 size header
  size=$(stat -c %s "$file")
  while ((offset < size)); do
    header=$(dd if="$file" bs=1 skip="$offset" count=60 status=none)
    awk '{ print $1, $2, $3, $4, $5 }' <<<"${header:0:16} ${header:16:12} ${header:28:6} ${header:34:6} ${header:40:8}"
    local length=$((10#$(tr -d ' ' <<<"${header:48:10}")))
    offset=$((offset + 60 + length + length % 2))
  done
}

# The timestamp field of a gzip stream's header (0: none).
gzip_time() { od -An -tu4 -j4 -N4 "$1" | tr -d ' '; }

# Every timestamp in the two packages of a build must be EPOCH.
check_dates() { # deb zip epoch
  local deb=$1 zip=$2 epoch=$3 unpacked=$work/unpacked wrong
  rm -rf "$unpacked"
  mkdir -p "$unpacked/deb"
  wrong=$(ar_members "$deb" | awk -v epoch="$epoch" '$2 != epoch')
  [[ -z $wrong ]] || fail "$(basename "$deb"): ar members not dated $epoch: $wrong"
  (cd "$unpacked/deb" && ar x "$deb")
  local tarball
  for tarball in control.tar.gz data.tar.gz; do
    [[ $(gzip_time "$unpacked/deb/$tarball") == 0 ]] ||
      fail "$(basename "$deb"): $tarball has a gzip timestamp, $(gzip_time "$unpacked/deb/$tarball")"
    wrong=$(tar --list --verbose --full-time --utc -zf "$unpacked/deb/$tarball" |
      awk -v date="$(date -u -d "@$epoch" '+%F %T')" '$4 " " $5 != date')
    [[ -z $wrong ]] || fail "$(basename "$deb"): members of $tarball not dated $epoch: $wrong"
  done
  mkdir "$unpacked/data"
  tar -xzf "$unpacked/deb/data.tar.gz" -C "$unpacked/data"
  local compressed
  while IFS= read -r compressed; do
    [[ $(gzip_time "$compressed") == 0 ]] ||
      fail "$(basename "$deb"): ${compressed#"$unpacked"/data/} has a gzip timestamp, $(gzip_time "$compressed")"
  done < <(find "$unpacked/data" -name '*.gz')
  # MS-DOS times count in steps of two seconds: an odd second is rounded
  # down.
  local dos_time
  dos_time=$(date -u -d "@$((epoch - epoch % 2))" '+%Y%m%d.%H%M%S')
  wrong=$(zipinfo -T "$zip" | awk -v date="$dos_time" '/^[-dl]/ && $7 != date')
  [[ -z $wrong ]] || fail "$(basename "$zip"): entries not dated $dos_time (UTC): $wrong"
  # Extra fields would carry the files' real times and owners.
  zipinfo -v "$zip" | grep -q 'extra field:  *[1-9]' && fail "$(basename "$zip"): entries carry extra fields"
  return 0
}

# Two clones, in folders of different names and depths; the first one's
# files dated 2001, the second's as checked out, a build's time later.
git clone -q . "$work/first/grades"
find "$work/first/grades" -exec touch -h -d '2001-02-03 04:05:06' {} +
build "$work/first/grades" UTC0
first_deb=$deb first_zip=$zip
git clone -q . "$work/second/in/another/place/grades-copy"
build "$work/second/in/another/place/grades-copy" America/Sao_Paulo
second_deb=$deb second_zip=$zip

differences=0
for pair in "$first_deb $second_deb" "$first_zip $second_zip"; do
  read -r one other <<<"$pair"
  if ! cmp "$one" "$other"; then
    differences=1
    if command -v diffoscope >/dev/null; then diffoscope "$one" "$other" | head -n 60 || true; fi
  fi
done
((differences == 0)) || fail "two builds of the same commit gave different packages"
check_dates "$first_deb" "$first_zip" "$commit_date"
echo "check_reproducible: $(basename "$first_deb") and $(basename "$first_zip") are the same from two clones," \
  "every timestamp $(date -u -d "@$commit_date" '+%F %T') UTC, the last commit's"

# SOURCE_DATE_EPOCH from the environment takes precedence; an odd one, for
# the ZIP's two-second steps.
build "$work/first/grades" UTC0 1000000001
check_dates "$deb" "$zip" 1000000001
echo "check_reproducible: with SOURCE_DATE_EPOCH=1000000001 every timestamp is 2001-09-09 01:46:41 UTC (the ZIP's :40)"
