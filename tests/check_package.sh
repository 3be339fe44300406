#!/usr/bin/env bash
# Builds the Debian package from the release build, checks its fields and its
# files, extracts it into a temporary folder and runs the extracted grades on
# the example class, byte for byte; checks that cmake --install lays out the
# same files and that the manual page renders cleanly.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
version=$(sed -n 's/^project(grades VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check_package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
package=$(ls "$work"/out/grades_"$version"_*.deb) || fail "no package for version $version"

info=$(dpkg-deb --info "$package")
for field in "Package: grades" "Version: $version" "Section: education" "Priority: optional" \
  "Maintainer: The grades project <grades@example.org>" \
  "Description: class averages and pass rates from typed grades"; do
  grep -qxF " $field" <<<"$info" || fail "field missing: $field"
done
grep -q '^  grades asks for two grades' <<<"$info" || fail "the long description is missing"

contents=$(dpkg-deb --contents "$package" | awk '{ print $1, $NF }')
for file in "-rwxr-xr-x ./usr/bin/grades" "-rw-r--r-- ./usr/share/man/man1/grades.1.gz" \
  "-rw-r--r-- ./usr/share/doc/grades/changelog.gz"; do
  grep -qxF -- "$file" <<<"$contents" || fail "file missing: $file"
done

dpkg-deb -x "$package" "$work/root"
status=0
"$work/root/usr/bin/grades" <bench/example_class.txt >"$work/output" 2>"$work/errors" || status=$?
[[ $status == 0 ]] || fail "the extracted grades exited with $status"
cmp "$work/output" tests/example_class.expected || fail "the extracted grades wrote other output"
[[ ! -s $work/errors ]] || fail "the extracted grades wrote on standard error"

# A plain install from the build tree puts the same files under a prefix.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/grades share/man/man1/grades.1.gz share/doc/grades/changelog.gz; do
  [[ -f $work/prefix/$file ]] || fail "cmake --install left out $file"
done

# The manual page renders without a warning.
zcat "$work/root/usr/share/man/man1/grades.1.gz" >"$work/grades.1"
warnings=$(groff -ww -z -man "$work/grades.1" 2>&1)
[[ -z $warnings ]] || fail "the manual page has warnings: $warnings"
man -l "$work/grades.1" >/dev/null 2>&1 || fail "man cannot show the manual page"

echo "check_package: $(basename "$package") has its fields and files, and its grades runs the example class"
