# What a test run leaves running, found by the run's marker: the variable
# KESTRALIN_TEST_RUN in a process's environment, which every process of the
# run has from ctest on (the tests pass it to the program they start, the
# test printer's scheduler passes it to its backends). Only finds and names
# them; it ends nothing.

# A fresh marker for one run.
kestralin_run_marker() {
    echo "$$-$(date +%s%N)"
}

# The processes with MARKER, one a line: pid, state and command line. Zombies
# have ended (their environment is gone with them) and are not listed.
kestralin_marked_processes() {
    local marker=$1 file pid
    for file in $(grep -lzxF "KESTRALIN_TEST_RUN=$marker" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${file#/proc/}
        pid=${pid%/environ}
        echo "$pid $(sed 's/^.*) //' 2>/dev/null "/proc/$pid/stat" | cut -d' ' -f1)" \
            "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
    done
}

# Fails, naming them, when processes with MARKER are still there. Those just
# sent their end by the kernel (a test's children go with it) get a few
# seconds to finish going: a bound, not a pause.
kestralin_check_nothing_left() {
    local marker=$1 left tries=50
    while left=$(kestralin_marked_processes "$marker") && [ -n "$left" ]; do
        tries=$((tries - 1))
        if [ "$tries" -le 0 ]; then
            echo "left running after the tests (pid, state, command line):"
            echo "$left"
            return 1
        fi
        sleep 0.1
    done
}
