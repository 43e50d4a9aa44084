#!/usr/bin/env bash
# Checks the Debian package that `make package` built, as a new machine sees
# it: its name, version and dependencies, its files unpacked into a throwaway
# root, the installed programs run from there, and the package, its menu
# entry and its metainfo validated by Debian's own tools.
#
# Usage: packaging/check-package.sh [BUILD_DIR]   (needs dpkg-dev, lintian,
# appstream, desktop-file-utils: scripts/install-deps.sh installs them)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}

fail() {
  echo "package-check: $*" >&2
  exit 1
}
for tool in dpkg-deb lintian appstreamcli desktop-file-validate readelf; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $BUILD_DIR/CMakeCache.txt"
arch=$(dpkg --print-architecture)
deb="$BUILD_DIR/kestrun_${version}_${arch}.deb"
[ -f "$deb" ] || fail "$deb was not built"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kestrun ] || fail "package name is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project version $version"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
# What the programs link, and the SVG icon engine plugin that nothing links.
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6multimedia6 libqt6svg6 libqt6dbus6 libsqlite3-0 zlib1g; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done

# Nothing of the build: no development package among the dependencies.
if [[ "$depends" == *-dev* ]]; then fail "Depends names a development package: $depends"; fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

for f in usr/bin/kestrun usr/bin/kestrun-sim usr/bin/kestrun-reg \
  usr/share/doc/kestrun/user-guide.html usr/share/doc/kestrun/user-guide.md \
  usr/share/doc/kestrun/copyright usr/share/doc/kestrun/changelog.gz \
  usr/share/applications/kestrun.desktop usr/share/icons/hicolor/scalable/apps/kestrun.svg \
  usr/share/man/man1/kestrun.1.gz usr/share/man/man1/kestrun-sim.1.gz \
  usr/share/man/man1/kestrun-reg.1.gz; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
metainfo=$(find "$root/usr/share/metainfo" -name '*.metainfo.xml' | head -n 1)
[ -n "$metainfo" ] || fail "the package lacks a metainfo file"

# The installed programs run from the throwaway root, with no display, and
# need nothing of the build tree: no run path, no library found there.
for program in kestrun kestrun-sim kestrun-reg; do
  binary="$root/usr/bin/$program"
  if readelf -d "$binary" | grep -Eq 'RPATH|RUNPATH'; then fail "$program carries a run path"; fi
  if ldd "$binary" | grep -F -e "not found" -e "$(cd "$BUILD_DIR" && pwd)"; then
    fail "$program needs a library the system does not have"
  fi
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$binary" --version)
  [ "$said" = "$program $version" ] || fail "installed $program --version says '$said'"
done

# The installed program's guide button finds the installed guide (offscreen,
# no program opens it, so the program says where it is), with a settings
# store and log folder of its own.
mkdir -p "$root/home" "$root/jts"
printf '%s\n' 'press CDlgSession Proceed' 'press main "&Settings"' \
  'press CDlgSettings "Kestrun On-line Doc (PDF)"' quit >"$root/guide.kestrun"
said=$(cd / && KESTRUN_HOME="$root/home" KESTRUN_JTS_DIR="$root/jts" QT_QPA_PLATFORM=offscreen \
  timeout 60 "$root/usr/bin/kestrun" --script "$root/guide.kestrun" 2>/dev/null) ||
  fail "the installed kestrun did not play the guide script: $said"
[[ "$said" == *"file://$root/usr/share/doc/kestrun/user-guide.html"* ]] ||
  fail "the guide button did not find the installed guide: $said"

# The menu entry starts the installed program by its absolute path.
desktop="$root/usr/share/applications/kestrun.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused the menu entry"
grep -qx 'Exec=/usr/bin/kestrun' "$desktop" || fail "the menu entry does not start /usr/bin/kestrun"

appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused $metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo does not name release $version"
for page in kestrun kestrun-sim kestrun-reg; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -qF "\"Kestrun $version\"" ||
    fail "man page $page does not carry version $version"
done

# Errors fail; warnings are shown (each is explained in the packaging notes).
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors"

echo "package-check: $deb builds, installs and runs (version $version)"
