#!/usr/bin/env bash
# The README's run command without a display: it must start its own X server with a window
# manager, open the sample case from the workbench page and leave a screenshot of the
# maximised window that shows teeth and gums. The program's environment names the stand-in's
# object store.
#   RunScriptTest.sh REPO BUILD
set -euo pipefail
repo=$1
build=$(realpath "$2")
out=$(mktemp)
environment=$(mktemp)
user=$(mktemp -d)
trap 'rm -rf "$out" "$environment" "$user"' EXIT
# The program, its window manager and the web engine keep their caches, settings and data in the
# test's own folder, not in the home folder.
export XDG_CACHE_HOME="$user/cache" XDG_CONFIG_HOME="$user/config" XDG_DATA_HOME="$user/data" \
  XDG_RUNTIME_DIR="$user/runtime"
mkdir -m 700 "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"

env -u DISPLAY -u WAYLAND_DISPLAY BUILD_DIR="$build" "$repo/scripts/run" --no-build >"$out" &
runner=$!
# The program's environment, caught while it runs.
while kill -0 "$runner" 2>/dev/null; do
  pid=$(pgrep -x -f "$build/run/MolvexCheck" | head -n 1 || true)
  if [ -n "$pid" ] && tr '\0' '\n' <"/proc/$pid/environ" >"$environment" 2>/dev/null &&
    [ -s "$environment" ]; then
    break
  fi
  sleep 0.05
done
status=0
wait "$runner" || status=$?
cat "$out"
[ "$status" -eq 0 ] || { echo "scripts/run failed ($status)"; exit 1; }
shot=$(tail -n 1 "$out")
echo "screenshot: $shot"
[ -f "$shot" ] || { echo "no screenshot at '$shot'"; exit 1; }
# A second look at the saved file, apart from the grabber's own decision.
"$build/bin/mvscreengrab" --check "$shot"
# Maximised, the window reaches the screen's top right corner; the bare X screen is black.
/usr/bin/python3 - "$shot" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
chunks, at = {}, 8
while at < len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    chunks[kind] = chunks.get(kind, b"") + data[at + 8:at + 8 + size]
    at += 12 + size
width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG layout"
channels = 3 if colour == 2 else 4
stride = width * channels
raw = zlib.decompress(chunks[b"IDAT"])[:stride + 1]
kind, line = raw[0], bytearray(raw[1:stride + 1])
# The first row's filter sees a row of zeros above it: Sub and Paeth add the left byte, Average
# half of it, Up nothing.
for i in range(channels, stride):
    if kind in (1, 4):
        line[i] = (line[i] + line[i - channels]) & 255
    elif kind == 3:
        line[i] = (line[i] + line[i - channels] // 2) & 255
pixel = tuple(line[(width - 4) * channels:(width - 4) * channels + 3])
print("top right corner of the screen:", pixel)
sys.exit(0 if pixel != (0, 0, 0) else 1)
PY
# Submissions go to the stand-in's store (its address and path for a bucket).
port=$(head -n 1 "$build/run/standin.out")
endpoint=$(sed -n 's/^MOLVEX_OBJECT_STORE_ENDPOINT=//p' "$environment")
echo "object store of the program: ${endpoint:-none}"
[ "$endpoint" = "http://127.0.0.1:$port/store/{bucket}" ] ||
  { echo "the program's object store is not the stand-in's (port $port)"; exit 1; }
