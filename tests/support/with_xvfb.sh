#!/bin/sh
# with_xvfb.sh "SERVER OPTIONS" PROGRAM [ARGUMENTS...]
# Runs PROGRAM on an X server of its own. Xvfb picks a free display itself
# (-displayfd) and says which once it accepts clients, so that tests run side
# by side, from one ctest or from several, never meet on a display number.
# Exits with PROGRAM's status.
set -u
options=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-xvfb-XXXXXX") || exit 1
# shellcheck disable=SC2086  # the options are words
Xvfb -displayfd 3 -nolisten tcp $options 3>"$dir/display" 2>"$dir/server.log" &
server=$!
waited=0
while ! grep -q . "$dir/display" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null || [ "$waited" -ge 150 ]; then
        echo "with_xvfb.sh: Xvfb did not start:" >&2
        cat "$dir/server.log" >&2
        kill "$server" 2>/dev/null
        rm -rf "$dir"
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
DISPLAY=":$(head -n 1 "$dir/display")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
