#!/usr/bin/env bash
# Builds the Debian package `vantiro` (dpkg-buildpackage -us -uc -b) in a scratch copy of the
# tree, then checks it: lintian (no error and no warning; the overrides in debian/ give their
# reasons), desktop-file-validate on the desktop entry and appstreamcli validate on the
# metainfo (--no-net: CI reaches no web site, so the screenshot URLs are not fetched).
# The packages land in dist/.
#   build-deb.sh            the files git knows (tracked and new, not ignored), as they are now
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src="$work/vantiro"
mkdir "$src"
# A copy without any build folder of the tree: the package builds from sources only.
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [ -e "$f" ] && printf '%s\0' "$f"
done | tar --null -T - -cf - | tar -xf - -C "$src"

(cd "$src" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log" >&2
  echo "dpkg-buildpackage failed (the last lines of its log are above)" >&2
  exit 1
}
changes=$(ls "$work"/vantiro_*.changes)

echo "== lintian"
lintian --fail-on error,warning --display-info --show-overrides --tag-display-limit 0 \
  "$changes"

echo "== desktop-file-validate and appstreamcli validate"
tree="$work/installed"
deb=$(ls "$work"/vantiro_*_*.deb | grep -v dbgsym)
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/com.vantiro.Vantiro.desktop"
appstreamcli validate --no-net "$tree/usr/share/metainfo/com.vantiro.Vantiro.metainfo.xml"

mkdir -p dist
rm -f dist/vantiro_*.deb dist/vantiro-dbgsym_*.deb dist/vantiro_*.changes dist/vantiro_*.buildinfo
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo dist/
echo "built: $(cd dist && ls vantiro_*.deb)"
