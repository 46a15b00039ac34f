#!/usr/bin/env bash
# Installs the program under a prefix of its own, builds the Debian package,
# checks it with lintian, unpacks it into a temporary root and runs the
# installed program on a scripted encode and decode.
#   package_test.sh BUILD-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "package test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/kestralin" ] || fail "cmake --install put no bin/kestralin"
[ -f "$work/prefix/share/man/man1/kestralin.1.gz" ] || fail "cmake --install put no share/man/man1/kestralin.1.gz"
[ -f "$work/prefix/share/doc/kestralin/copyright" ] || fail "cmake --install put no share/doc/kestralin/copyright"
readelf -S "$build/kestralin" | grep -q '\.symtab' || fail "the build tree's program has lost its symbols"

# Under a group-writable umask, as many users have, the package is the same.
(cd "$build" && umask 0002 && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/package/*.deb)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "kestralin_${version}_$(dpkg --print-architecture).deb" ] || fail "the package file is $deb"
command -v lintian >/dev/null || fail "lintian is not installed"
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian finds errors or warnings"; }
if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian finds errors or warnings"; fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libtinfo6 libcups2; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/kestralin
[ -x "$program" ] || fail "the package holds no usr/bin/kestralin"
[ "$("$program" --version </dev/null)" = "kestralin $version" ] || fail "kestralin --version is not $version"
manual=$work/root/usr/share/man/man1/kestralin.1.gz
[ -f "$manual" ] || fail "the package holds no manual page"
zcat "$manual" >"$work/kestralin.1"
grep -q "^\.TH KESTRALIN 1 [^ ]* \"Kestralin $version\"" "$work/kestralin.1" || fail "the manual page is not of version $version"
warnings=$(groff -man -ww -z "$work/kestralin.1" 2>&1) || true
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"

mkdir "$work/job"
cd "$work/job"
printf 'Hello, seed\r\nsecond line \xef\x00\xfe\r\n' >notes.txt
printf ' 1\nnotes.txt\n\n42\nnotes.enc\n\n\n3\n' | "$program" >screen.txt || fail "the encode job failed"
python3 - <<'CHECK' || fail "notes.enc is not the encoded text"
data = open("notes.txt", "rb").read()
expected = bytes(b + 42 if b + 42 <= 255 else b + 42 - 255 for b in data)
raise SystemExit(open("notes.enc", "rb").read() != expected)
CHECK
printf ' 2\nnotes.enc\n\n42\nD\nnotes.out\n\n\n3\n' | "$program" >screen.txt || fail "the decode job failed"
cmp -s notes.txt notes.out || fail "decoding gave another text back"
echo "package test: installed, packaged as version $version (Depends: $depends), clean for lintian, and run"
