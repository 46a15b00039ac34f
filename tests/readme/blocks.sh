# The README's fenced blocks, for the tests that run what it shows
# (tests/readme/readme_test.sh, debian/tests/installed-program). Sourced.

# The lines of the Nth fenced block (from 1) in the section "## HEADING" of a README.
readme_block() {  # readme, heading, n
    awk -v heading="## $2" -v want="$3" '
        $0 == heading { inside = 1; next }
        inside && /^## / { exit }
        inside && /^```/ {
            if (fenced) { fenced = 0; if (n == want) exit; next }
            n++; fenced = 1; next
        }
        inside && fenced && n == want { print }
    ' "$1"
}
