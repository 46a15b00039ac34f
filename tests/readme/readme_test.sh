#!/usr/bin/env bash
# Follows the README as a newcomer does, in a scratch copy of the source tree:
# scripts/run (with no keys, so the program ends at once), cmake --install
# right after it, then the Installing block line by line in one shell (the
# package build among them, whose outputs land beside the copy, in scratch),
# then in that shell the scripted examples in an empty folder, whose output
# must be the README's own, and last the line that removes what was
# installed. The blocks are read from README.md, so the README cannot drift
# from what works. HOME is a scratch folder, so ~/.local is one too. The
# lines that need sudo (apt-get build-dep, apt install and apt remove of the
# package) are not run: the build dependencies must be there already, and the
# package they name must exist, be this version's and be the one removed.
#   readme_test.sh SOURCE-DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
readme=$source_dir/README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "readme test: $*" >&2
    exit 1
}

source "$source_dir/tests/readme/blocks.sh"
# The lines of the Nth fenced block (from 1) in the README's section "## HEADING".
block() {  # heading, n
    readme_block "$readme" "$1" "$2"
}

# A copy of the source tree as a fresh clone has it, with what is not yet
# committed: the files git tracks or would track, and nothing it ignores.
clone=$work/kestralin
mkdir "$clone"
in_git=
git -c safe.directory='*' -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 && in_git=yes
if [ -n "$in_git" ]; then
    git -c safe.directory='*' -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        tar -C "$source_dir" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$clone" -xf -
else
    tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$clone" -xf -
fi
(cd "$clone" && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$work/copied.txt"
[ -f "$clone/scripts/run" ] || fail "the copy of $source_dir has no scripts/run"
cd "$clone"

# scripts/run and the Installing block's first line install what is missing
# with sudo; a test asks no one for a password, so everything must be there
# already: debian/control's Build-Depends, and make for dpkg-buildpackage.
unmet=$(dpkg-checkbuilddeps 2>&1) || fail "the build dependencies are not installed: $unmet"
command -v make >/dev/null || fail "make is not installed: apt-get build-dep would install it with build-essential"
status=0
scripts/run </dev/null >"$work/run.out" 2>&1 || status=$?
[ "$status" -eq 62 ] || { cat "$work/run.out"; fail "scripts/run with no keys ended with $status, not 62"; }
[ "$(tail -1 "$work/run.out")" = "Input past end of file" ] || { cat "$work/run.out"; fail "scripts/run showed no program"; }
cmake --install build --prefix "$work/after-run" >"$work/install.out" 2>&1 ||
    { cat "$work/install.out"; fail "cmake --install right after scripts/run failed"; }
[ -f "$work/after-run/share/man/man1/kestralin.1.gz" ] || fail "cmake --install after scripts/run put no manual page"

# A plain configure of a fresh tree builds no tests, so it needs none of the
# test packages (which this machine has, so only the setting can tell).
cmake -S . -B "$work/plain" -G Ninja >"$work/plain.out" 2>&1 || { cat "$work/plain.out"; fail "a plain configure failed"; }
grep -qx 'KESTRALIN_TESTS:BOOL=OFF' "$work/plain/CMakeCache.txt" || fail "a plain configure builds the tests"

installing=$(block Installing 1)
removing=$(block Installing 2)
scripted=$(block 'Scripted use' 1)
shown=$(block 'Scripted use' 2)
for part in installing removing scripted shown; do
    [ -n "${!part}" ] || fail "README.md lacks the $part block"
done

# One shell for all of it, as a reader types it: each Installing line must
# succeed; the scripted lines print their own statuses, compared below.
home=$work/home
empty=$work/empty
mkdir "$home" "$empty"
sudo_lines=()
{
    echo "cd $(printf '%q' "$clone")"
    while IFS= read -r line; do
        case $line in
        "sudo "*) sudo_lines+=("$line") ;;
        *) printf '%s\n[ $? -eq 0 ] || { echo %q >&2; exit 1; }\n' "$line" "readme test: this line failed: $line" ;;
        esac
    done <<<"$installing"
    echo "[ \"\$(command -v kestralin)\" = \"\$HOME/.local/bin/kestralin\" ] ||"
    echo "    { echo \"readme test: kestralin on PATH is \$(command -v kestralin), not the one installed\" >&2; exit 1; }"
    echo "cd $(printf '%q' "$empty")"
    echo "exec >$(printf '%q' "$work/scripted.out")"
    printf '%s\n' "$scripted"
} >"$work/readme.sh"
# The package build takes the test's two processors, as a maintainer's
# DEB_BUILD_OPTIONS would give it.
HOME=$home DEB_BUILD_OPTIONS="parallel=2" bash "$work/readme.sh" >"$work/installing.out" 2>&1 ||
    { cat "$work/installing.out"; fail "the Installing block failed"; }
if ! diff -u <(printf '%s\n' "$shown") "$work/scripted.out" >"$work/scripted.diff"; then
    cat "$work/scripted.diff" "$work/installing.out"
    fail "the scripted examples do not show what the README says they show (- README, + the program)"
fi

# What the sudo lines do: the build dependencies (here already), and the
# package the block built, installed and removed.
version=$(build/kestralin --version)
version=${version#kestralin }
[ "${#sudo_lines[@]}" -eq 3 ] ||
    fail "the Installing block has ${#sudo_lines[@]} sudo lines, not the build dependencies, an install and a remove"
for line in "${sudo_lines[@]}"; do
    read -r -a words <<<"${line%%#*}"
    case "${words[1]} ${words[2]}" in
    "apt-get build-dep")
        [ "${words[3]}" = ./ ] || fail "$line: the build dependencies are those of ./"
        ;;
    "apt install")
        deb=${words[3]}
        [ -f "$deb" ] || fail "$line: there is no $deb"
        [ "$(dpkg-deb -f "$deb" Package)" = kestralin ] || fail "$line: $deb is not the kestralin package"
        [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$line: $deb is not version $version"
        ;;
    "apt remove")
        [ "${words[3]}" = kestralin ] || fail "$line: the package is kestralin"
        ;;
    *) fail "an Installing line this test does not know: $line" ;;
    esac
done
[ -f "$home/.local/share/man/man1/kestralin.1.gz" ] || fail "no manual page under ~/.local"
for output in buildinfo changes; do
    [ -f "$work/kestralin_${version}_$(dpkg --print-architecture).$output" ] ||
        fail "the package build left no .$output beside the source folder"
done

# What the builds left in the source folder is all ignored by git, so none
# of it is committed by mistake.
if [ -n "$in_git" ]; then
    left=$(cd "$clone" && find . -type f ! -path './build/*' -printf '%P\n' | LC_ALL=C sort |
        LC_ALL=C comm -23 - "$work/copied.txt" |
        git -c safe.directory='*' -C "$source_dir" check-ignore --no-index --stdin -n -v | sed -n 's/^::\t//p')
    [ -z "$left" ] || fail "the builds left files git does not ignore: $left"
fi

# The removal leaves no file of the installation behind.
(cd "$clone" && HOME=$home bash -c "$removing") || fail "the removal failed: $removing"
left=$(find "$home/.local" -type f)
[ -z "$left" ] || fail "the removal left: $left"
echo "readme test: scripts/run, the Installing block, the scripted examples and the removal work as the README says"
