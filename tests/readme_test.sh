#!/usr/bin/env bash
# Runs the command blocks (```sh) of README.md's "Demo data" and "Running Tarvo" sections as a reader would: as
# written, in that order, in one shell, from a temporary folder that stands for the clone and whose build/ is the
# built tree. Fails when a command fails or the time runs out; stops whatever the blocks started either way.
#   bash tests/readme_test.sh <source folder> <build folder> [seconds]
# Exits 77 (a skip) when a port the README uses is taken on this machine.
set -uo pipefail
SOURCE=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
LIMIT=${3:-120}

# The fenced sh blocks of one "## " section, each followed by an empty line.
blocks() {
    awk -v want="$1" '
        /^## / { section = substr($0, 4); next }
        section == want && /^```sh$/ { inside = 1; next }
        inside && /^```$/ { inside = 0; print ""; next }
        inside { print }
    ' "$SOURCE/README.md"
}

SCRIPT=""
for section in "Demo data" "Running Tarvo"; do
    text=$(blocks "$section")
    if [ -z "$text" ]; then
        echo "README.md: the section \"$section\" has no sh command block" >&2
        exit 1
    fi
    SCRIPT+="# ---- $section"$'\n'"$text"$'\n'
done

for port in $(printf '%s\n' "$SCRIPT" | sed -n 's/.*127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' | sort -u); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        echo "Port $port, which the README uses, is taken on this machine: skipped" >&2
        exit 77
    fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-readme.XXXXXX")
ln -s "$BUILD" "$WORK/build"
{
    echo 'set -eo pipefail -x'
    printf '%s' "$SCRIPT"
} >"$WORK/readme.sh"

# timeout runs the shell in a process group of its own and, when the time runs out, signals the whole group: the
# servers the blocks started in the background are in it too. Whatever is left after a failed block goes the same way.
cd "$WORK"
set -m
timeout --kill-after=5 "$LIMIT" bash "$WORK/readme.sh" </dev/null &
GROUP=$!
wait "$GROUP"
STATUS=$?
if kill -TERM -- "-$GROUP" 2>/dev/null; then
    echo "Stopped what the README's commands left running" >&2
    for _ in $(seq 50); do
        kill -0 -- "-$GROUP" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$GROUP" 2>/dev/null
fi
cd /
rm -rf "$WORK"
if [ "$STATUS" -eq 124 ]; then
    echo "The README's commands did not end within $LIMIT s" >&2
elif [ "$STATUS" -ne 0 ]; then
    echo "A command of the README failed (exit code $STATUS): see the trace above" >&2
fi
exit "$STATUS"
