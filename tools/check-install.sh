#!/usr/bin/env bash
# Checks what a user gets from a build: `cmake --install` into a scratch
# DESTDIR (the exact file set, modes, the menu entry, the AppStream data,
# the icons, the manual pages, the installed velmora-cli), then the Debian
# package from `cpack -G DEB` (its control data, its contents, lintian).
# Usage: tools/check-install.sh [BUILD_DIR]   (a configured and built tree,
# desktop program included). Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="$(cd "${1:-build}" && pwd)"

fail() {
  echo "check-install: $*" >&2
  exit 1
}
step() { echo "== check-install: $*"; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $BUILD_DIR/CMakeCache.txt"
app_id=io.velmora.Velmora
sizes=(16 22 24 32 48 64 128 256)

# The install set: exactly these files, under /usr.
expected=(
  usr/bin/velmora
  usr/bin/velmora-cli
  usr/lib/velmora/velmora-web.so
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  usr/share/icons/hicolor/scalable/apps/velmora.svg
  usr/share/man/man1/velmora.1.gz
  usr/share/man/man1/velmora-cli.1.gz
  usr/share/man/man5/velmora-sites.5.gz
  usr/share/doc/velmora/copyright
  usr/share/doc/velmora/changelog.Debian.gz
)
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/velmora.png"); done
# The built-in site definitions and their saved pages, as shipped.
for f in data/sites/*.toml data/sites/*.html; do expected+=("usr/share/velmora/sites/${f#data/sites/}"); done

step "cmake --install into a DESTDIR"
root="$work/root"
DESTDIR="$root" cmake --install "$BUILD_DIR" --prefix /usr >/dev/null
diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
  fail "the installed file set differs from the expected one (- expected, + installed)"
for f in "${expected[@]}"; do
  want=644
  case "$f" in usr/bin/*) want=755 ;; esac
  mode="$(stat -c %a "$root/$f")"
  [ "$mode" = "$want" ] || fail "$f has mode $mode, not $want"
done
bad_dirs="$(find "$root" -type d ! -perm 755)"
[ -z "$bad_dirs" ] || fail "directories not 0755: $bad_dirs"

step "the installed velmora-cli"
got="$("$root/usr/bin/velmora-cli" --version)"
[ "$got" = "velmora-cli $version" ] || fail "velmora-cli --version printed '$got', not 'velmora-cli $version'"
"$root/usr/bin/velmora-cli" --help >/dev/null || fail "velmora-cli --help failed"
"$root/usr/bin/velmora-cli" site lint "$root"/usr/share/velmora/sites/*.toml >/dev/null ||
  fail "the installed site definitions do not pass velmora-cli site lint"

step "desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"

step "appstreamcli validate --no-net"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"

step "icons"
# Each PNG has its folder's size and matches a fresh rendering of the
# drawing, so an edited SVG cannot ship with stale PNGs.
data/icons/render.sh "$work/rendered"
for s in "${sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${s}x${s}/apps/velmora.png"
  [ "$(identify -format '%wx%h' "$png")" = "${s}x${s}" ] || fail "$png is not ${s}x${s}"
  differing="$(compare -metric AE "$png" "$work/rendered/${s}x${s}/apps/velmora.png" null: 2>&1)" || true
  [ "$differing" = "0" ] || fail "$png differs from velmora.svg in $differing pixels; run data/icons/render.sh"
done

step "man -l renders the pages without warnings"
for page in velmora.1 velmora-cli.1 velmora-sites.5; do
  file="$root/usr/share/man/man${page##*.}/$page.gz"
  warnings="$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$file" 2>&1 >/dev/null)" ||
    fail "man -l $file failed: $warnings"
  [ -z "$warnings" ] || fail "man -l $file warns: $warnings"
  rendered="$(MANWIDTH=80 man -E UTF-8 -l -Tutf8 "$file" 2>/dev/null)"
  grep -Eq "^ *${page%.*} +- " <<<"$rendered" || fail "$file renders no name line"
done

step "cpack -G DEB"
(cd "$BUILD_DIR" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack -G DEB failed"
debs=("$work/package"/velmora_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack wrote no velmora_*.deb"
deb="${debs[0]}"
echo "$(basename "$deb")"

step "dpkg-deb --info"
info="$(dpkg-deb --info "$deb")"
echo "$info"
for field in "Package: velmora" "Version: $version-" "Maintainer: " "Description: " "Section: " "Priority: "; do
  grep -q "^ $field" <<<"$info" || fail "the control data lacks '$field'"
done
depends="$(dpkg-deb --field "$deb" Depends)"
for dep in gstreamer1.0-plugins-base gstreamer1.0-plugins-good libqt6webenginewidgets6 libcurl4 libpcre2-8-0 libc6; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

step "dpkg-deb --contents"
contents="$(dpkg-deb --contents "$deb")"
echo "$contents"
diff -u <(printf '%s\n' "${expected[@]}" | sort) \
  <(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$contents" | sort) ||
  fail "the package's files differ from the install set (- expected, + packaged)"
if awk '$1 !~ /^d/ && $2 != "root/root" { found = 1 } END { exit !found }' <<<"$contents"; then
  fail "files in the package are not owned by root"
fi
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" ./usr/bin ./usr/lib/velmora
for bin in bin/velmora bin/velmora-cli lib/velmora/velmora-web.so; do
  file "$work/usr/$bin" | grep -q ', stripped' || fail "usr/$bin in the package is not stripped"
done

step "lintian"
# Errors fail the run; warnings and notes are shown.
lintian --fail-on error --info "$deb" 2> >(grep -v 'running with root privileges' >&2)

step "all good"
