# Installs the Debian packages the build and the tests need, only those missing,
# and configures and builds a tree. Sourced by scripts/run, scripts/test and
# scripts/pictures.

kestralin_install() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the program needs, and packing it as the README shows, is
# the one list in debian/control's Build-Depends: dpkg-checkbuilddeps tells
# whether any is missing, and apt-get build-dep installs them (with
# build-essential, which dpkg-buildpackage takes for granted). From the top folder.
kestralin_install_build_deps() {
    kestralin_install dpkg-dev
    local unmet
    unmet=$(dpkg-checkbuilddeps 2>&1) && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "installing the build dependencies: ${unmet##*: }"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y -qq --no-install-recommends ./
}
# What the tests add: unit tests, the terminal emulator, the fuzzers, the test
# printer, the package's checks and its tests (debian/tests) on the installed
# program, the manual page check, and the terminal descriptions
# the tests run under beyond the common ones (st-256color), and the locale
# data for the 8-bit and multibyte locales some tests run the program under.
KESTRALIN_TEST_PACKAGES=(googletest libgtest-dev libvterm-dev pkg-config clang-16 libclang-rt-16-dev cups-daemon
    cups-client groff-base lintian autopkgtest python3 ncurses-term locales)

# The locales the tests run the program under beyond UTF-8: an 8-bit one and
# two of several bytes a character. Each as localedef makes it: source,
# character set, name, then the name `locale -a` lists it by.
KESTRALIN_TEST_LOCALES=(
    "en_US ISO-8859-1 en_US.ISO-8859-1 en_US.iso88591"
    "zh_TW BIG5 zh_TW.BIG5 zh_TW.big5"
    "zh_CN GB18030 zh_CN.GB18030 zh_CN.gb18030"
)

# Makes each test locale the system does not have already.
kestralin_test_locale() {
    local entry source charset name listed
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    for entry in "${KESTRALIN_TEST_LOCALES[@]}"; do
        read -r source charset name listed <<<"$entry"
        kestralin_has_locale "$listed" && continue
        echo "making the locale $name"
        # Warnings about the locale's sources make a non-zero status; what counts is the locale made.
        "${sudo[@]}" localedef -i "$source" -f "$charset" "$name" || true
        kestralin_has_locale "$listed" || { echo "could not make the locale $name" >&2; return 1; }
    done
}
kestralin_has_locale() {  # the name as `locale -a` lists it
    local locales
    locales=$(locale -a 2>/dev/null) || return 1
    grep -qix "${1//./\\.}" <<<"$locales"
}
kestralin_has_test_locale() { kestralin_has_locale en_US.iso88591; }

kestralin_configure() {  # build-dir, then extra cmake arguments
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

# Builds targets in a tree, showing what the compiler and the linker say but
# not ninja's progress lines; fails when the build does.
kestralin_build() {  # build-dir, then targets
    local dir=$1
    shift
    ninja -C "$dir" "$@" | { grep -Ev '^\[[0-9]+/[0-9]+\] |^ninja: (Entering directory|no work to do)' || true; }
}
