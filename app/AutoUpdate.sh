#!/bin/bash
# Installs an update the program downloaded, once the program has ended, and starts it again.
#   AutoUpdate.sh PID CACHE PROGRAM
# PID: the program's process id; CACHE: the name of the folder beside this script holding
# the new files (at their paths relative to the program folder) and the new update list
# "<PROGRAM>Update.xml"; PROGRAM: the program's file name beside this script.
# Each replaced file is moved to a backup folder and the new one renamed into place, so a
# running binary is never overwritten in place. If a rename fails, every file already
# replaced is restored, the update list is left as it was and the program is not started
# (it would only download the same update again); the exit status is then 1.
# Copies of the program started together each hand over a cache of their own: the scripts
# install one at a time, and one whose update list is already installed only removes its cache
# (the program is then started by the script that installed it).
# The downloads arrive without an execute bit: a replaced file takes the mode of the file it
# replaces, a new file 755 when it is a program or a script (ELF or "#!"), else 644.
set -u

fail() {
  echo "AutoUpdate.sh: $*" >&2
  exit 1
}

[ $# -eq 3 ] || fail "usage: AutoUpdate.sh PID CACHE PROGRAM"
pid=$1
cache_name=$2
program=$3
case $pid in '' | *[!0-9]*) fail "not a process id: $pid" ;; esac
for name in "$cache_name" "$program"; do
  case $name in '' | . | .. | */*) fail "not a plain file name: $name" ;; esac
done

dir=$(cd "$(dirname "$0")" && pwd) || fail "cannot find the program folder"
cache=$dir/$cache_name
backup=$dir/updateBackup
list=${program}Update.xml
[ -f "$cache/$list" ] || fail "no update list in $cache"

# Waits for the program to end (a process that has ended but is not yet reaped counts).
running() {
  [ -r "/proc/$1/stat" ] || return 1
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
while running "$pid"; do
  sleep 0.2
done

# One script at a time in this folder (the lock ends with the script). The folder itself is
# locked: a lock file could be replaced or removed under a waiting script.
exec 9<"$dir" || fail "cannot open $dir"
flock 9 || fail "cannot lock $dir"
if cmp -s "$cache/$list" "$dir/$list"; then
  rm -rf "$cache" || fail "cannot remove $cache"
  exit 0
fi

# Every file of the cache but the update list, as paths relative to the cache, in a fixed
# order.
files=()
while IFS= read -r -d '' path; do
  rel=${path#"$cache"/}
  [ "$rel" = "$list" ] || files+=("$rel")
done < <(find "$cache" -type f -print0 | sort -z)

rm -rf "$backup" || fail "cannot clear $backup"
replaced=() # files moved into place, each with or without a backup
backed=()   # "1" when the file had an earlier version in the backup folder

# 755 for an ELF program or a script, 644 for anything else.
new_mode() { # path
  local magic
  magic=$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')
  case $magic in 7f454c46 | 2321*) echo 755 ;; *) echo 644 ;; esac
}

rollback() {
  local i rel
  for ((i = ${#replaced[@]} - 1; i >= 0; i--)); do
    rel=${replaced[i]}
    if [ "${backed[i]}" = 1 ]; then
      mv -f -T "$backup/$rel" "$dir/$rel" || echo "AutoUpdate.sh: cannot restore $rel" >&2
    else
      rm -f "$dir/$rel"
    fi
  done
  fail "$1; the earlier files are restored"
}

for rel in "${files[@]}"; do
  target=$dir/$rel
  had=0
  mkdir -p "$(dirname "$target")" || rollback "cannot create the folder of $rel"
  if [ -e "$target" ] || [ -L "$target" ]; then
    mkdir -p "$(dirname "$backup/$rel")" || rollback "cannot create the backup folder of $rel"
    mv -T "$target" "$backup/$rel" || rollback "cannot move $rel to the backup folder"
    had=1
  fi
  if ! mv -T "$cache/$rel" "$target"; then
    [ $had = 1 ] && { mv -f -T "$backup/$rel" "$target" || echo "AutoUpdate.sh: cannot restore $rel" >&2; }
    rollback "cannot move the new $rel into place"
  fi
  replaced+=("$rel")
  backed+=("$had")
  if [ $had = 1 ] && [ ! -L "$backup/$rel" ]; then
    chmod --reference="$backup/$rel" "$target" || rollback "cannot set the mode of $rel"
  else
    chmod "$(new_mode "$target")" "$target" || rollback "cannot set the mode of $rel"
  fi
done

# The new list goes last: until here the installed list still names the old versions.
mv -f -T "$cache/$list" "$dir/$list" || rollback "cannot write the new update list"
rm -rf "$cache" "$backup"

# Without the lock: the program may run long after this script.
setsid "$dir/$program" </dev/null >/dev/null 2>&1 9<&- &
exit 0
