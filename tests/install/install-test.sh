#!/usr/bin/env bash
# install-test.sh BUILD_DIR SOURCE_DIR [BUILD_TYPE]: installs the build into a
# temporary prefix and runs the program from there, checks the desktop files
# and the manual page, and makes the Debian package and checks it, with the
# hardening of an optimised build. Nothing is written into the build or
# source tree.
set -euo pipefail
build=$1; source=$2; config=${3:-}
work=$(mktemp -d)
# An install (and the package's) records what it installed in the build
# folder; the folder is left as it was.
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest"
pids=()
stop() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
restore() {
    stop
    if [ -e "$work/manifest" ]; then cp -p "$work/manifest" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$work"
}
trap restore EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# The installed program runs and finds its data under share/tessaly.
[ "$("$prefix/bin/tessaly" --version)" = "Quorvane Google Tessaly 4.5" ] || fail "--version"
cp -r "$source/examples/site" "$work/site"
"$build/bin/make_example_profile" "$work/site" "$work/site.qvt" >/dev/null
HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/tessaly" -auto "$work/site.qvt" 2>"$work/err" || { cat "$work/err"; fail "unattended run"; }
for f in sitemap.html sitemap.xml smfolder.gif smfile.gif smimg.gif; do
    [ -f "$work/site/$f" ] || fail "$f not written by the installed program"
done
cmp -s "$work/site/smfile.gif" "$prefix/share/tessaly/smimages/smfile.gif" || fail "map image"
[ -f "$prefix/share/tessaly/Tessaly.html" ] || fail "manual"

desktop-file-validate "$prefix/share/applications/example.quorvane.Tessaly.desktop"
# Docks match a window to its launcher by the window's class: the installed
# program's window on X11 reports the class the desktop entry names.
wmclass=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/example.quorvane.Tessaly.desktop")
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work \
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$prefix/bin/tessaly" >/dev/null 2>&1 &
pids+=($!)
reported=""
for _ in $(seq 200); do
    reported=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null |
        sed -n 's/.*("[^"]*" "\([^"]*\)").*/\1/p' | head -1)
    [ -n "$reported" ] && break
    sleep 0.1
done
stop
[ -n "$wmclass" ] && [ "$reported" = "$wmclass" ] ||
    fail "the window's class is \"$reported\", the desktop entry's StartupWMClass \"$wmclass\""
appstreamcli validate --no-net "$prefix/share/metainfo/example.quorvane.Tessaly.metainfo.xml" \
    >"$work/appstream" 2>&1 || { cat "$work/appstream"; fail "AppStream data"; }
warnings=$(man --warnings -l "$prefix/share/man/man1/tessaly.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page: $warnings"
grep -q 'value="TPF0"' "$prefix/share/mime/packages/tessaly.xml" || fail "MIME magic"
for size in 16 24 32 48 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/tessaly.png" ] || fail "icon $size"
done

# The Debian package: its contents, its dependencies, and no lintian error.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null 2>&1)
deb=$(ls "$work"/pkg/tessaly_*.deb)
info=$(dpkg-deb --info "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
grep -q 'libqt6widgets6' <<<"$depends" || fail "package dependencies: $depends"
[ "$(grep -ow 'libqt6gui6' <<<"$depends" | wc -l)" -eq 1 ] || fail "libqt6gui6 not once in: $depends"
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/tessaly ./usr/share/tessaly/smimages/smfile.gif \
    ./usr/share/applications/example.quorvane.Tessaly.desktop ./usr/share/man/man1/tessaly.1.gz; do
    grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done
# The packaged program of an optimised build carries the hardening Debian
# expects: PIE, stack protector, checked libc calls, read-only relocations
# bound at start-up. Control-flow protection reaches an executable only when
# the C library's start files carry it too, which Debian 12's do not.
case "$config" in
Release | RelWithDebInfo | MinSizeRel)
    dpkg-deb -x "$deb" "$work/unpacked"
    cf=(--nocfprotection)
    readelf -n "$(c++ -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK' && cf=()
    hardening-check "${cf[@]}" "$work/unpacked/usr/bin/tessaly" >"$work/hardening" ||
        { cat "$work/hardening"; fail "hardening"; }
    ;;
esac
errors=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep '^E:' || true)
[ -z "$errors" ] || fail "lintian: $errors"
echo "install tree, desktop files and package checked"
