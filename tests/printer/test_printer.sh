#!/usr/bin/env bash
# The test printer: a private CUPS scheduler living in DIR, reachable only
# through the socket DIR/cups.sock, with one raw queue "capture" as its
# default destination. The queue's backend writes each job's bytes to
# DIR/jobs/job-ID (ID: the job's number); the file appears, whole, when the
# backend has taken the job.
#
#   test_printer.sh start DIR   starts it in the background and prints the
#                               CUPS_SERVER value; when it runs already, just
#                               puts the queue back as at start (present, the
#                               default, enabled, accepting jobs)
#   test_printer.sh serve DIR   sets DIR up and becomes the scheduler, in the
#                               foreground: for a caller that keeps it as its
#                               own child (a test ties its life to its own)
#   test_printer.sh ready DIR   waits for the scheduler that serve started to
#                               answer, puts the queue back as start does and
#                               prints the CUPS_SERVER value; starts nothing
#   test_printer.sh stop DIR    stops it (by the pid recorded at start)
#   test_printer.sh kill DIR    ends it at once with SIGKILL, as a crash
#                               would: what it held only in memory is lost
#
# Nothing outside DIR is touched: the scheduler has its own configuration,
# state, spool, logs and programs' folder; it listens on no TCP port.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop|kill DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
command=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
socket=$dir/cups.sock
pidfile=$dir/cupsd.pid
timeout_s=${KESTRALIN_TEST_PRINTER_TIMEOUT:-30}

# cupsd and lpadmin live in sbin, which a user's PATH may lack.
export PATH=$PATH:/usr/sbin:/sbin
export CUPS_SERVER=$socket
unset PRINTER LPDEST

fail() {
    echo "test printer: $*" >&2
    if [ -s "$dir/log/error_log" ]; then
        echo "--- $dir/log/error_log" >&2
        tail -30 "$dir/log/error_log" >&2
    fi
    if [ -s "$dir/log/cupsd.out" ]; then
        echo "--- $dir/log/cupsd.out" >&2
        tail -30 "$dir/log/cupsd.out" >&2
    fi
    exit 1
}

# A process alive: there, and not a zombie left unreaped (by the test that
# is its parent, or by a container's init).
alive() {
    local state
    state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
    [ -n "$state" ] && [ "$state" != Z ]
}

# The recorded scheduler, if that pid is still our cupsd (not a reused pid,
# not a zombie).
running_pid() {
    [ -f "$pidfile" ] || return 1
    local pid
    pid=$(cat "$pidfile")
    [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$dir/cupsd.conf" || return 1
    alive "$pid" || return 1
    echo "$pid"
}

# Runs "$@" every 0.1 s until it succeeds; fails after the timeout.
wait_until() {
    local what=$1
    shift
    local tries=$((timeout_s * 10))
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "timed out waiting for $what"
        sleep 0.1
    done
}

# The scheduler serve records, by its pid: alive. Just started it may not yet
# have become cupsd (serve is still setting DIR up), so its command line is
# no test here; nor is a pid file not yet written.
scheduler_answers() {
    local pid
    if pid=$(cat "$pidfile" 2>/dev/null) && [ -n "$pid" ]; then
        alive "$pid" || fail "cupsd ended at start"
    fi
    # lpstat exits 0 either way; only its text tells.
    [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]
}

scheduler_gone() {
    ! running_pid >/dev/null
}

write_config() {
    local group
    group=$(id -gn)
    cat >"$dir/cupsd.conf" <<EOF
# Only the local socket: no TCP port, no browsing, no web pages.
Listen $socket
Browsing No
BrowseLocalProtocols none
WebInterface No
LogLevel info
# The run's marker reaches the backends, so that one left running is found.
PassEnv KESTRALIN_TEST_RUN
MaxLogSize 0
ErrorPolicy abort-job
PreserveJobHistory Yes
DefaultAuthType None
DefaultPolicy open
# Everyone who can reach the socket (only DIR's owner can) may do anything.
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy open>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF
    cat >"$dir/cups-files.conf" <<EOF
ServerRoot $dir
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/spool/tmp
ServerBin $dir/bin
ServerKeychain $dir/ssl
DataDir /usr/share/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
SystemGroup $group
Sandboxing Relaxed
FileDevice No
EOF
}

# The scheduler's programs: the system's, with the capture backend added.
# Owned by root and not writable by others, or the scheduler (as root)
# refuses to run them; mode 0700 makes the backend run as root too, so it
# can write into DIR/jobs.
write_programs() {
    local entry
    rm -rf "${dir:?}/bin"
    mkdir -p "$dir/bin/backend"
    for entry in /usr/lib/cups/*; do
        [ "$(basename "$entry")" = backend ] || ln -s "$entry" "$dir/bin/"
    done
    cat >"$dir/bin/backend/capture" <<'EOF'
#!/bin/sh
# Backend "capture:/FOLDER": job-ID, user, title, copies, options[, file].
if [ $# -eq 0 ]; then
    echo 'direct capture "Unknown" "Test printer capture"'
    exit 0
fi
folder=${DEVICE_URI#capture:}
part=$folder/.job-$1.part
if [ $# -ge 6 ]; then
    cat -- "$6" >"$part" || exit 1
else
    cat >"$part" || exit 1
fi
mv -- "$part" "$folder/job-$1"
EOF
    chmod 0700 "$dir/bin/backend/capture"
}

check_tools() {
    local tool
    for tool in cupsd lpstat lpadmin cupsenable cupsaccept; do
        command -v "$tool" >/dev/null || fail "$tool not found: install cups-daemon and cups-client"
    done
}

# This process becomes the scheduler: its pid, recorded first, stays the same.
serve() {
    check_tools
    echo "$$" >"$pidfile"
    mkdir -p "$dir/state" "$dir/cache" "$dir/spool/tmp" "$dir/log" "$dir/ssl" "$dir/jobs"
    chmod 0755 "$dir/jobs"
    rm -f "$socket"
    write_config
    write_programs
    exec cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1
}

start() {
    check_tools
    if ! running_pid >/dev/null; then
        rm -f "$pidfile"
        "$0" serve "$dir" </dev/null >/dev/null 2>&1 &
    fi
    ready
}

ready() {
    wait_until "the scheduler to answer" scheduler_answers
    if [ -z "$(lpstat -p capture 2>/dev/null)" ]; then
        # Raw queues are deprecated but still work; the notice says so.
        lpadmin -p capture -E -v "capture:$dir/jobs" -m raw 2>"$dir/log/lpadmin.out" \
            || fail "lpadmin could not add the queue: $(cat "$dir/log/lpadmin.out")"
    else
        cupsenable capture
        cupsaccept capture
    fi
    lpadmin -d capture || fail "lpadmin could not make the queue the default"
    lpadmin -p capture -o printer-error-policy=abort-job || fail "lpadmin could not set the error policy"
    echo "$socket"
}

stop() {
    local pid
    if pid=$(running_pid); then
        kill -TERM "$pid" 2>/dev/null || true
        local tries=$((timeout_s * 10))
        while ! scheduler_gone; do
            tries=$((tries - 1))
            if [ "$tries" -le 0 ]; then
                kill -KILL "$pid" 2>/dev/null || true
                break
            fi
            sleep 0.1
        done
    fi
    rm -f "$pidfile"
}

kill_now() {
    local pid
    if pid=$(running_pid); then
        kill -KILL "$pid" 2>/dev/null || true
        wait_until "the scheduler to end" scheduler_gone
    fi
    rm -f "$pidfile"
}

case $command in
start) start ;;
serve) serve ;;
ready) ready ;;
stop) stop ;;
kill) kill_now ;;
*) usage ;;
esac
