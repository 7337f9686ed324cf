#!/bin/bash
# The self-update end to end, on an X server: the program from a copy of its folder, its own
# download from the stand-in's update server and the real update script.
#   SelfUpdateTest.sh PYTHON STANDIN BIN
# 1. The server offers a newer program: the main window opens; once the program has ended,
#    the new program is installed executable, with the new list, and started.
# 2. One due file answers 404: the main window still opens, nothing is installed and the
#    script is not started.
# 3. Two copies started together from one folder, five times with nothing due and once with an
#    update due: both reach their window each time, and the update is installed and the new
#    program started once.
set -u
umask 022
python=$1
standin=$2
bin=$3
failures=0
check() { # message, command...
  local message=$1
  shift
  if "$@"; then echo "ok: $message"; else echo "FAIL: $message"; failures=$((failures + 1)); fi
}
wait_for_file() { # path: up to 30 s
  local i
  for ((i = 0; i < 300; i++)); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
work=$(mktemp -d)
server=""
programs=()
cleanup() {
  [ ${#programs[@]} -gt 0 ] && kill "${programs[@]}" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# The programs keep their caches, settings and data (the web engine's among them) in the test's
# own folder, not in the home folder.
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"

mkdir -p "$work/srv"
"$python" "$standin" --port 0 --update "$work/srv" >"$work/port" 2>"$work/standin.log" &
server=$!
for ((i = 0; i < 600; i++)); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the stand-in did not start:" >&2; cat "$work/standin.log" >&2; exit 1; }
base="http://127.0.0.1:$(head -n 1 "$work/port")"

# A program folder as the build leaves it, pointed at the stand-in.
make_folder() { # folder
  mkdir -p "$1"
  cp "$bin/MolvexCheck" "$bin/arial.ttf" "$bin/AutoUpdate.sh" "$bin/MolvexCheckUpdate.xml" "$1/"
  printf '[General]\napiRoot=%s\nwebUrl=%s/workbench\n' "$base" "$base" >"$1/config.ini"
}
# The server's list: the program raised to version 2, and extra entries.
serve_list() { # extra entries
  sed "s|<File name=\"MolvexCheck\" verId=\"1\"/>|<File name=\"MolvexCheck\" verId=\"2\"/>$1|" \
    "$bin/MolvexCheckUpdate.xml" >"$work/srv/MolvexCheckUpdate.xml"
}
# Starts the program in folder, adding its process id to programs; logs[pid] is its output.
declare -A logs
launched=0
launch() { # folder
  launched=$((launched + 1))
  local log=$work/program-$launched.log
  MOLVEX_UPDATE_URL="$base/client/MolvexCheckUpdate" "$1/MolvexCheck" >"$log" 2>&1 &
  programs+=($!)
  logs[$!]=$log
}
# Waits for the main window (titled with the program's name) of the program with process id
# pid; false when its start-up ends at a message box, it ends, or no window shows within 120 s.
reaches_window() { # pid
  local i
  for ((i = 0; i < 600; i++)); do
    xdotool search --all --onlyvisible --pid "$1" --name '^MolvexCheck$' >/dev/null 2>&1 &&
      return 0
    # The box's title is translated by the program's catalogue.
    if xdotool search --all --onlyvisible --pid "$1" --name '^(Update Failed|更新失败)$' \
      >/dev/null 2>&1; then
      echo "the program stopped at \"Update Failed\":"
      cat "${logs[$1]}"
      return 1
    fi
    kill -0 "$1" 2>/dev/null || { echo "the program ended:"; cat "${logs[$1]}"; return 1; }
    sleep 0.2
  done
  return 1
}
# Starts the program in folder and waits for its main window.
start_program() { # folder
  launch "$1"
  reaches_window "${programs[-1]}"
}
# Starts two copies of the program in folder at once and waits for both windows.
start_two() { # folder
  launch "$1"
  launch "$1"
  local shown=0
  reaches_window "${programs[-2]}" && shown=$((shown + 1))
  reaches_window "${programs[-1]}" && shown=$((shown + 1))
  [ $shown -eq 2 ]
}
stop_programs() {
  kill "${programs[@]}" 2>/dev/null
  wait "${programs[@]}" 2>/dev/null
  programs=()
}
# No download folder is left beside the program (up to 30 s, for the update script).
no_cache_left() { # folder
  local i
  for ((i = 0; i < 300; i++)); do
    compgen -G "$1/updateCache*" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# shellcheck disable=SC2016 # the new program expands its own "$0"
printf '#!/bin/sh\necho new >> "$(dirname "$0")/started"\n' >"$work/srv/MolvexCheck"

# 1. Install and restart.
app=$work/install
make_folder "$app"
serve_list ""
check "the main window opens" start_program "$app"
stop_programs
check "the new program is started" wait_for_file "$app/started"
check "the installed program is executable" test -x "$app/MolvexCheck"
check "it is the new program" cmp -s "$app/MolvexCheck" "$work/srv/MolvexCheck"
check "the new list is installed" cmp -s "$app/MolvexCheckUpdate.xml" "$work/srv/MolvexCheckUpdate.xml"

# 2. A due file the server does not have.
app=$work/missing
make_folder "$app"
serve_list '<File name="missing.dat" verId="1"/>'
# shellcheck disable=SC2016
printf '#!/bin/sh\ntouch "$(dirname "$0")/script-ran"\n' >"$app/AutoUpdate.sh"
check "the main window opens" start_program "$app"
stop_programs
check "the program is unchanged" cmp -s "$app/MolvexCheck" "$bin/MolvexCheck"
check "the list is unchanged" cmp -s "$app/MolvexCheckUpdate.xml" "$bin/MolvexCheckUpdate.xml"
check "nothing is left in the cache" no_cache_left "$app"
check "the script is not started" test ! -e "$app/script-ran"

# 3. Two copies at once: each fetches the server's list while the other may already be done.
app=$work/together
make_folder "$app"
cp "$bin/MolvexCheckUpdate.xml" "$work/srv/MolvexCheckUpdate.xml"
for round in 1 2 3 4 5; do
  check "both copies open their window (round $round)" start_two "$app"
  stop_programs
done
check "nothing is left in the cache" no_cache_left "$app"
# With an update due, both download it; the one whose script runs second finds it installed.
serve_list ""
check "both copies open their window with an update due" start_two "$app"
stop_programs
check "the new program is started" wait_for_file "$app/started"
check "the update scripts are done" no_cache_left "$app"
check "it is the new program" cmp -s "$app/MolvexCheck" "$work/srv/MolvexCheck"
check "the new list is installed" cmp -s "$app/MolvexCheckUpdate.xml" "$work/srv/MolvexCheckUpdate.xml"
sleep 0.5
check "the new program is started once" test "$(cat "$app/started")" = new

[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
