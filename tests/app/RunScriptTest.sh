#!/usr/bin/env bash
# The README's run command without a display: it must start its own X server, open the sample
# case from the workbench page and leave a screenshot that shows teeth and gums.
#   RunScriptTest.sh REPO BUILD
set -euo pipefail
repo=$1
build=$2
out=$(env -u DISPLAY -u WAYLAND_DISPLAY BUILD_DIR="$build" "$repo/scripts/run" --no-build)
shot=$(printf '%s\n' "$out" | tail -n 1)
echo "screenshot: $shot"
[ -f "$shot" ] || { echo "no screenshot at '$shot'"; exit 1; }
# A second look at the saved file, apart from the grabber's own decision.
"$build/bin/mvscreengrab" --check "$shot"
