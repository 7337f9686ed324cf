#!/bin/bash
# The update script against a sleeping process standing in for the program:
#   AutoUpdateScriptTest.sh PATH/TO/AutoUpdate.sh
# 1. It waits for the process, installs the new files (a new folder among them), keeps the
#    old binary's file intact (renamed away, never written in place), gives each installed
#    file its mode (that of the file replaced; for a new file executable only when it is a
#    script or a program), writes the new list and starts the new program.
# 2. A target folder it cannot write: every file already replaced is restored, the list is
#    unchanged, the program is not started and the script fails. Root ignores permissions,
#    so as root this case runs as the user nobody.
# 3. Two copies of the program ended together, each with the same update in a cache of its
#    own: it is installed and the new program started once, and both caches are removed.
set -u
umask 022
script=$1
[ -x "$script" ] || { echo "FAIL: $script is missing or not executable"; exit 1; }
failures=0
check() { # message, command...
  local message=$1
  shift
  if "$@"; then echo "ok: $message"; else echo "FAIL: $message"; failures=$((failures + 1)); fi
}
content_is() { [ "$(cat "$1" 2>/dev/null)" = "$2" ]; }
wait_for_file() { # path: up to 10 s
  local i
  for ((i = 0; i < 100; i++)); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

# A program folder holding the script, a program stub, one data file and the installed list,
# and the cache holding the update as the download leaves it: mode 644 throughout.
# shellcheck disable=SC2016 # the stubs expand their own "$0"
make_folder() { # folder
  mkdir -p "$1/lib"
  cp "$script" "$1/AutoUpdate.sh"
  printf '#!/bin/sh\necho old >> "$(dirname "$0")/started"\n' >"$1/Prog"
  chmod +x "$1/Prog"
  echo old >"$1/lib/data.txt"
  chmod 640 "$1/lib/data.txt"
  echo "old list" >"$1/ProgUpdate.xml"
  make_cache "$1/updateCache"
}
# shellcheck disable=SC2016
make_cache() { # folder
  mkdir -p "$1/lib" "$1/plugins"
  printf '#!/bin/sh\necho new >> "$(dirname "$0")/started"\n' >"$1/Prog"
  printf '#!/bin/sh\n' >"$1/plugins/run.sh"
  echo new >"$1/lib/data.txt"
  echo new >"$1/plugins/p.so"
  find "$1" -type f -exec chmod 644 {} +
  echo "new list" >"$1/ProgUpdate.xml"
}

# 1. Install and restart.
app=$work/install
make_folder "$app"
ln "$app/Prog" "$work/old-binary" # a second name for the old binary's file
sleep 1 &
sleeper=$!
"$app/AutoUpdate.sh" "$sleeper" updateCache Prog &
updater=$!
sleep 0.3
check "nothing changes while the program runs" content_is "$app/lib/data.txt" old
wait "$updater"
check "the script succeeds" test $? -eq 0
check "the data file is replaced" content_is "$app/lib/data.txt" new
check "a file in a new folder is installed" content_is "$app/plugins/p.so" new
mode_is() { [ "$(stat -c %a "$1")" = "$2" ]; }
check "the replaced program stays executable" mode_is "$app/Prog" 755
check "the replaced data file keeps its mode" mode_is "$app/lib/data.txt" 640
check "a new script is executable" mode_is "$app/plugins/run.sh" 755
check "a new data file is not" mode_is "$app/plugins/p.so" 644
check "the old binary's file is left as it was" grep -q old "$work/old-binary"
check "the new list is written" content_is "$app/ProgUpdate.xml" "new list"
check "the cache and the backup are removed" test ! -e "$app/updateCache" -a ! -e "$app/updateBackup"
check "the new program is started" wait_for_file "$app/started"
sleep 0.2
check "it is the new program" content_is "$app/started" new

# 2. Roll back when a target cannot be written ("lib" comes after "Prog" in the order).
app=$work/rollback
make_folder "$app"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$work"
  chmod 755 "$work"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod a-w "$app/lib"
sleep 1 &
sleeper=$!
"${run_as[@]}" "$app/AutoUpdate.sh" "$sleeper" updateCache Prog 2>"$work/rollback.err"
status=$?
check "the script fails" test $status -ne 0
check "it says so" grep -q "restored" "$work/rollback.err"
check "the replaced program is restored" grep -q old "$app/Prog"
check "the data file is untouched" content_is "$app/lib/data.txt" old
check "the list is unchanged" content_is "$app/ProgUpdate.xml" "old list"
sleep 0.3
check "no program is started" test ! -e "$app/started"

# 3. Two scripts for one folder, their programs ending at the same moment.
app=$work/together
make_folder "$app"
mv "$app/updateCache" "$app/updateCache-a"
make_cache "$app/updateCache-b"
sleep 1 &
first=$!
sleep 1 &
second=$!
"$app/AutoUpdate.sh" "$first" updateCache-a Prog &
updater=$!
"$app/AutoUpdate.sh" "$second" updateCache-b Prog
check "the second script succeeds" test $? -eq 0
wait "$updater"
check "the first script succeeds" test $? -eq 0
check "the data file is replaced" content_is "$app/lib/data.txt" new
check "the new list is written" content_is "$app/ProgUpdate.xml" "new list"
check "both caches and the backup are removed" \
  test ! -e "$app/updateCache-a" -a ! -e "$app/updateCache-b" -a ! -e "$app/updateBackup"
check "the new program is started" wait_for_file "$app/started"
sleep 0.5
check "it is started once" content_is "$app/started" new

[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
