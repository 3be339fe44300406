#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package and the Windows ZIP twice with Debian's
# reprotest, from a clone of the repository's last commit: a control build,
# and one with every variation that reprotest makes here but the kernel, the
# host and domain names, the user and group, the order of folder entries and
# the number of CPUs (which need sudo, a second user or FUSE, or would run
# the builds on fewer CPUs). So the second build runs at another time
# (faketime), in another time zone, locale, build path, HOME, PATH and
# environment, with address-space randomisation and under umask 002 where
# the first has 022. The two must give the same bytes; where they do not,
# reprotest shows the difference with diffoscope. Then every timestamp in
# the packages must be the last commit's date, which is what
# SOURCE_DATE_EPOCH is taken from when the environment does not set it:
# - the .deb's ar members and the members of its control and data tars;
# - the ZIP's entries (their MS-DOS date and time, which has no time zone, is
#   read as UTC);
# - gzip headers, of the tars and of the manual pages and changelog, carry no
#   timestamp at all, as gzip -n writes them: lintian reports any gzip
#   timestamp later than the changelog's entry.
# Each build packs once more with SOURCE_DATE_EPOCH set, from what it has
# built, and those packages must take their dates from there.
#
# Needs git, reprotest, diffoscope (diffoscope-minimal is enough), faketime,
# locales-all, dpkg-dev, g++-mingw-w64-x86-64-posix, zip and unzip. Builds
# what is committed: changes not yet committed are not in the clone.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "check_reproducible: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(grades VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
commit_date=$(git log -1 --format=%ct)
odd_epoch=1000000001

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

# The README's packaging commands, for each package; then each build tree
# packed again with an odd SOURCE_DATE_EPOCH (for the ZIP's two-second
# steps), into a folder of its own. The builds' own output goes to a log in
# the tree, shown if the build fails.
build_command="{
  cmake --preset program && cmake --build --preset program && (cd build/program && cpack -G DEB) &&
  cmake --preset windows && cmake --build --preset windows && (cd build/windows && cpack -G ZIP) &&
  (cd build/program && SOURCE_DATE_EPOCH=$odd_epoch cpack -G DEB -B epoch) &&
  (cd build/windows && SOURCE_DATE_EPOCH=$odd_epoch cpack -G ZIP -B epoch)
} >build.log 2>&1 || { tail -n 40 build.log >&2; exit 1; }"
packages=(build/program/grades_"$version"_*.deb build/windows/grades-"$version"-win64.zip
  build/program/epoch/grades_"$version"_*.deb build/windows/epoch/grades-"$version"-win64.zip)

for tool in reprotest diffoscope faketime; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (Debian: reprotest, diffoscope-minimal, faketime)"
done
# Without it the second build's locale, et_EE.UTF-8, would not exist.
locale -a 2>/dev/null | grep -qix 'et_EE\.utf-\?8' || fail "the locale et_EE.UTF-8 is missing (Debian: locales-all)"
git clone -q . "$work/grades"
unset SOURCE_DATE_EPOCH
# --min-cpus: with the number of CPUs not varied, reprotest runs both builds
# on this many.
status=0
reprotest --min-cpus="$(nproc)" --variations=+all,-kernel,-domain_host,-user_group,-fileordering,-num_cpus \
  --store-dir="$work/store" -c "$build_command" "$work/grades" "${packages[*]}" >"$work/reprotest.log" 2>&1 || status=$?
if ((status != 0)); then
  # What reprotest and diffoscope found, without the builds' progress.
  grep -v "^INFO:" "$work/reprotest.log" | head -n 200 >&2
  fail "reprotest found the packages not reproducible, or a build failed (status $status)"
fi
# Which packages were the same, with their SHA-256.
grep -E '^(No differences in|[0-9a-f]{64} )' "$work/reprotest.log" || true

# reprotest keeps each build's packages under its name, by their paths in
# the tree.
control=$work/store/control/source-root
find_one() { # pattern: the one stored package that it names
  local found
  found=$(compgen -G "$control/$1") || fail "reprotest stored no $1"
  [[ $(wc -l <<<"$found") == 1 ]] || fail "more than one $1: $found"
  echo "$found"
}
deb=$(find_one "${packages[0]}")
zip=$(find_one "${packages[1]}")
check_dates "$deb" "$zip" "$commit_date"
echo "check_reproducible: $(basename "$deb") and $(basename "$zip") are the same bytes from both builds," \
  "every timestamp $(date -u -d "@$commit_date" '+%F %T') UTC, the last commit's"
check_dates "$(find_one "${packages[2]}")" "$(find_one "${packages[3]}")" "$odd_epoch"
echo "check_reproducible: with SOURCE_DATE_EPOCH=$odd_epoch every timestamp is" \
  "$(date -u -d "@$odd_epoch" '+%F %T') UTC (the ZIP's $(date -u -d "@$((odd_epoch - 1))" '+%T'))"
