#!/usr/bin/env bash
# Installs the program under a prefix of its own, builds the Debian package,
# unpacks it into a temporary root and runs the installed program on a
# scripted encode and decode.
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
[ -f "$work/prefix/share/man/man1/kestralin.1" ] || fail "cmake --install put no share/man/man1/kestralin.1"

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libtinfo6 libcups2; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/kestralin
[ -x "$program" ] || fail "the package holds no usr/bin/kestralin"
manual=$work/root/usr/share/man/man1/kestralin.1
[ -f "$manual" ] || fail "the package holds no manual page"
warnings=$(groff -man -ww -z "$manual" 2>&1) || true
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
echo "package test: installed, packaged (Depends: $depends) and run"
