#!/usr/bin/env bash
# Runs the README's two Quick start commands, exactly as the README gives
# them, as root on a bare Debian 12 (debootstrap's minbase: no compiler, no
# cmake, no Python), in a chroot that holds `git archive HEAD` of this
# repository. Checks that the first prints a verdict and the second ends
# with every test passed, and prints how long each took.
#
#     tests/fresh_machine.sh [--keep] [--mirror URL]
#
# It needs root, debootstrap and the right to mount; where one is missing it
# says which and exits with status 77 (skipped). --keep leaves the system in
# place and prints where. Uncommitted changes are not part of HEAD, so they
# are not tried.
set -euo pipefail
cd "$(dirname "$0")/.."

keep=false
mirror=http://deb.debian.org/debian
while (($# > 0)); do
    case $1 in
        --keep) keep=true ;;
        --mirror) mirror=$2; shift ;;
        *) echo "usage: $0 [--keep] [--mirror URL]" >&2; exit 2 ;;
    esac
    shift
done

skip() { echo "fresh machine check skipped: $*"; exit 77; }
((EUID == 0)) || skip "it needs root (debootstrap, chroot and mount)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (apt-get install debootstrap)"

# The Quick start's commands: the indented lines of its section.
mapfile -t commands < <(sed -n '/^## Quick start/,/^## /{/^    [^ ]/s/^    //p}' README.md)
if ((${#commands[@]} != 2)); then
    echo "README's Quick start holds ${#commands[@]} commands, not two:" >&2
    printf '  %s\n' "${commands[@]}" >&2
    exit 1
fi

root=$(mktemp -d /var/tmp/fresh-machine.XXXXXX)
mounted=()
cleanup() {
    local index
    for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
        umount -l "${mounted[index]}" 2>/dev/null || true
    done
    if $keep; then
        echo "the system is left in $root"
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT

mount -t tmpfs none "$root" 2>/dev/null && umount "$root" ||
    skip "this machine does not allow mounting (a container without CAP_SYS_ADMIN?)"

echo "== debootstrap --variant=minbase bookworm ($mirror)"
start=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || {
    if grep -q -E "Failed getting release file|Couldn't download|Temporary failure resolving|Could not resolve" \
            "$root.log"; then
        rm -f "$root.log"
        skip "the package archive at $mirror cannot be reached"
    fi
    tail -n 20 "$root.log" >&2
    rm -f "$root.log"
    echo "debootstrap failed" >&2
    exit 1
}
rm -f "$root.log"
echo "   $((SECONDS - start)) s"

mkdir "$root/root/domaincheck"
git archive HEAD | tar -x -C "$root/root/domaincheck"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
for place in proc dev dev/pts; do
    case $place in
        proc) mount -t proc proc "$root/proc" ;;
        *) mount --bind "/$place" "$root/$place" ;;
    esac
    mounted+=("$root/$place")
done

# Runs one command as a newcomer would: a login shell of root in the
# project's folder, nothing on standard input.
run() {
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "cd /root/domaincheck && $1" </dev/null 2>&1
}

for index in 0 1; do
    command=${commands[index]}
    echo "== $command"
    start=$SECONDS
    status=0
    output=$(run "$command") || status=$?
    elapsed=$((SECONDS - start))
    if ((index == 0)); then
        last=$(tail -n 1 <<<"$output")
        if ((status > 1)) || [[ ! $last =~ ^(valid|subdomain|invalid)$ ]]; then
            tail -n 40 <<<"$output" >&2
            echo "the first command did not end with a verdict (status $status)" >&2
            exit 1
        fi
        echo "   printed '$last' after $elapsed s"
    else
        summary=$(grep -E '^[0-9]+% tests passed' <<<"$output" || true)
        if ((status != 0)) || [[ $summary != "100% tests passed"* ]]; then
            tail -n 60 <<<"$output" >&2
            echo "the second command did not pass every test (status $status)" >&2
            exit 1
        fi
        echo "   $summary after $elapsed s"
        grep -E 'tests? (was|were) skipped|\*\*\*Skipped' <<<"$output" | sed 's/^/   /' || true
    fi
done
