#!/usr/bin/env bash
# Runs the README's two Quick start commands, exactly as the README gives
# them, as root on a bare Debian 12 (debootstrap's minbase: no compiler, no
# cmake, no Python), in a chroot that holds `git archive HEAD` of this
# repository. Checks that the first prints a verdict and the second ends
# with every test passed, and prints how long each took. Then the README's
# install steps, in order, each followed by a check of what it did: the
# install with CMake and its undoing, the Debian packages, the library
# snippet built by pkg-config against the installed package, man, and the
# packages' removal. Last, python/README.md's Python recipes: the module's
# Debian package built, installed, imported and removed; the module by pip
# into a virtual environment, imported and uninstalled; and as a wheel.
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

# The commands of a README section: the lines of its sh blocks.
section_commands() {
    awk -v section="## $1" '
        /^## / { inside = ($0 == section) }
        inside && /^```/ { block = !block && $0 == "```sh"; next }
        inside && block && NF { print }' README.md
}
mapfile -t commands < <(section_commands "Quick start")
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

# The README's install and library steps, a newcomer's next tries.
mapfile -t steps < <(section_commands "Install"; section_commands "The library")
if ((${#steps[@]} != 5)); then
    echo "README's Install and library sections hold ${#steps[@]} commands, not five:" >&2
    printf '  %s\n' "${steps[@]}" >&2
    exit 1
fi
sed -n '/^```cpp$/,/^```$/{/^```/d;p}' README.md >"$root/root/domaincheck/app.cpp"
checks=(
    'test "$(/usr/local/bin/domaincheck example.com)" = valid && test -f /usr/local/share/man/man1/domaincheck.1.gz && test -f /usr/local/include/public_suffix/public_suffix.hpp'
    '! test -e /usr/local/bin/domaincheck && ! test -e /usr/local/include/public_suffix/public_suffix.hpp'
    'test "$(domaincheck example.com)" = valid && test "$(command -v domaincheck)" = /usr/bin/domaincheck && dpkg -s libpublic-suffix-dev >/dev/null'
    '! command -v domaincheck && ! dpkg -s libpublic-suffix-dev 2>/dev/null | grep -q "Status: install ok"'
    'test "$(./app | head -n 1)" = example.co.uk'
)
# Which check follows which step: the library is built while the packages
# are installed, and man is tried then too.
order=(0 1 2 4 3)
for index in "${order[@]}"; do
    step=${steps[index]}
    echo "== $step"
    output=$(run "$step") || { tail -n 40 <<<"$output" >&2; echo "that step failed" >&2; exit 1; }
    output=$(run "${checks[index]}") || {
        echo "$output" >&2
        echo "after it, this does not hold: ${checks[index]}" >&2
        exit 1
    }
    if ((index == 2)); then
        echo "== apt-get install man-db; man domaincheck"
        output=$(run 'apt-get install -y --no-install-recommends man-db >/dev/null && man -P cat domaincheck | grep -q "registrable domain"') ||
            { echo "$output" >&2; echo "man domaincheck does not show the page" >&2; exit 1; }
    fi
done
echo "   installed, built against and removed as the README says"

# The Python module's recipes (python/README.md, "Installing"): its Debian
# package built, installed, imported and removed; then by pip into a
# virtual environment, imported and uninstalled; then as a wheel. Each
# import runs in the clone's top folder, as the recipes do, where the C++
# folder public_suffix/ comes first on the path.
python_commands() {
    awk '
        /^## / { inside = ($0 == "## Installing") }
        inside && /^```/ { block = !block && $0 == "```sh"; next }
        inside && block && NF { print }' python/README.md
}
mapfile -t steps < <(python_commands)
if ((${#steps[@]} != 8)); then
    echo "python/README.md's Installing section holds ${#steps[@]} commands, not eight:" >&2
    printf '  %s\n' "${steps[@]}" >&2
    exit 1
fi
expected="Match(suffix='co.uk', domain='example.co.uk', section='icann', verdict='subdomain', subdomain='www')"
gone="! test -e /usr/lib/python3/dist-packages/public_suffix && ! (cd / && python3 -c 'import public_suffix' 2>/dev/null)"
checks=(
    'dpkg -s python3-public-suffix | grep -q "Status: install ok installed"'
    "printed"
    "! dpkg -s python3-public-suffix 2>/dev/null | grep -q 'Status: install ok' && $gone"
    'python3 -c "import venv, ensurepip"'
    'test -f env/lib/python3.11/site-packages/public_suffix/__init__.py'
    "printed"
    "! test -e env/lib/python3.11/site-packages/public_suffix && ! (cd / && /root/domaincheck/env/bin/python -c 'import public_suffix' 2>/dev/null)"
    "cd / && test \"\$(/root/domaincheck/env/bin/python -c 'import public_suffix; print(public_suffix.judge(\"co.uk\"))')\" = invalid"
)
for index in "${!steps[@]}"; do
    step=${steps[index]}
    if ((index == 7)); then
        # The prose before the wheel's recipe asks for python3-build first.
        run 'apt-get install -y --no-install-recommends python3-build >/dev/null' >/dev/null ||
            { echo "apt-get install python3-build failed" >&2; exit 1; }
    fi
    echo "== $step"
    start=$SECONDS
    output=$(run "$step") || { tail -n 40 <<<"$output" >&2; echo "that step failed" >&2; exit 1; }
    if [[ ${checks[index]} == printed ]]; then
        [[ $output == "$expected" ]] || { echo "it printed: $output" >&2; exit 1; }
        echo "   printed $output"
        continue
    fi
    check_output=$(run "${checks[index]}") || {
        echo "$check_output" >&2
        echo "after it, this does not hold: ${checks[index]}" >&2
        exit 1
    }
    echo "   $((SECONDS - start)) s"
done
echo "   built, installed, imported and removed as python/README.md says"
