#!/usr/bin/env bash
# The settings file C:\KX_DATA against permissions, a folder that takes no new
# files and a full disk, through the settings writer (kx_settings_writer).
# As root the user's cases run as the user nobody (root may write any file
# and folder), against files of nobody's and root's; as an ordinary user
# they run as that user, and the cases that need a file of another user or
# root's own save are skipped, as is the full disk (it needs a mount).
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
mounted=""
at_exit '[ -n "$mounted" ] && umount "$mounted" 2>/dev/null'
the_user kx_settings_writer
writer=$bin/kx_settings_writer

old=$(printf '5\014NJ' | od -An -tx1 | tr -d ' \n')  # level 5, choice 1
new=$(printf '3\012\231\241' | od -An -tx1 | tr -d ' \n')  # level 3, choice 8
short=$(printf '5' | od -An -tx1 | tr -d ' \n')

hex() { od -An -tx1 "$1" | tr -d ' \n'; }

# check_file NAME FOLDER WANT_HEX SAME_INODE(yes|no|any) INODE_BEFORE
check_file() {
  local name=$1 dir=$2 want=$3 same=$4 before=$5
  local got entries inode
  got=$(hex "$dir/KX_DATA")
  inode=$(stat -c %i "$dir/KX_DATA")
  entries=$(ls -A "$dir" | grep -v '^filler$' | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    fail "$name: KX_DATA holds $got, expected $want"
  fi
  if [ "$same" = yes ] && [ "$inode" != "$before" ]; then
    fail "$name: KX_DATA was replaced by another file"
  fi
  if [ "$same" = no ] && [ "$inode" = "$before" ]; then
    fail "$name: KX_DATA was not replaced"
  fi
  if [ "$entries" != "KX_DATA " ]; then
    fail "$name: the folder holds: $entries"
  fi
}

# One case: NAME, who saves (root|user), folder owner and mode, file owner
# and mode, old contents (old|short), expected contents, same inode. The user
# is nobody in root's run, else this user; root is another user for the user.
run_case() {
  local name=$1 who=$2 dir_owner=${3/user/$user} dir_mode=$4 file_owner=${5/user/$user} file_mode=$6 contents=$7 want=$8 same=$9
  if [ "$(id -u)" != 0 ]; then
    local needs=""
    [ "$dir_owner" = root ] && needs="a folder of another user's, which only root can make"
    [ "$file_owner" = root ] && needs="a file of another user's, which only root can make"
    [ "$who" = root ] && needs="root's own save"
    if [ -n "$needs" ]; then
      skip_part "$name: it needs $needs"
      return
    fi
  fi
  local dir=$work/$RANDOM$RANDOM
  mkdir "$dir"
  if [ "$contents" = old ]; then printf '5\014NJ' >"$dir/KX_DATA"; else printf '5' >"$dir/KX_DATA"; fi
  chown "$file_owner" "$dir/KX_DATA"
  chmod "$file_mode" "$dir/KX_DATA"
  chown "$dir_owner" "$dir"
  chmod "$dir_mode" "$dir"
  local before
  before=$(stat -c %i "$dir/KX_DATA")
  local run_as=()
  [ "$who" = user ] && run_as=("${as_user[@]}")
  bounded 10 "$name: the save" "${run_as[@]}" "$writer" "$dir" 3 8
  case $want in old) want=$old ;; new) want=$new ;; short) want=$short ;; esac
  check_file "$name" "$dir" "$want" "$same" "$before"
  if [ "$(stat -c %a "$dir/KX_DATA")" != "$file_mode" ] || [ "$(stat -c %U "$dir/KX_DATA")" != "$file_owner" ]; then
    fail "$name: KX_DATA's mode or owner changed: $(stat -c '%a %U' "$dir/KX_DATA")"
  fi
  chmod u+w "$dir"  # for the clean-up
}

#        name                                                    who    folder      file        old   want  inode
run_case "a file this user may not write is left alone"          user   user 755    root 644    old   old   yes
run_case "a read-only file of one's own is left alone"           user   user 755    user 444    old   old   yes
run_case "a read-only file is left alone by root too"            root   root 755    user 444    old   old   yes
run_case "a folder that takes no new files: rewritten in place"  user   root 755    user 644    old   new   yes
run_case "one's own folder closed to new files: in place"        user   user 555    user 644    old   new   yes
run_case "in place only over a file of the same size"            user   user 555    user 644    short short yes
run_case "an ordinary save replaces the file"                    user   user 755    user 640    old   new   no
run_case "root's save keeps the user's ownership and mode"       root   user 755    user 640    old   new   no

# A file size limit of 0: nothing can be written anywhere, the old file stays.
dir=$work/limit
mkdir "$dir"
printf '5\014NJ' >"$dir/KX_DATA"
before=$(stat -c %i "$dir/KX_DATA")
(ulimit -f 0 && bounded 10 "the save with a file size limit of 0" "$writer" "$dir" 3 8) || true
check_file "a file size limit of 0 keeps the old file" "$dir" "$old" yes "$before"

# A full disk: a small file system filled up before the save. The old file
# stays whole; the same number of bytes still fits over it in place.
dir=$work/full
mkdir "$dir"
if mount -t tmpfs -o size=64k,mode=755 kxfull "$dir" 2>/dev/null; then
  mounted=$dir
  printf '5\014NJ' >"$dir/KX_DATA"
  before=$(stat -c %i "$dir/KX_DATA")
  dd if=/dev/zero of="$dir/filler" bs=4k 2>/dev/null || true
  bounded 10 "the save on a full disk" "$writer" "$dir" 3 8
  check_file "a full disk: the file is rewritten in place" "$dir" "$new" yes "$before"
  umount "$dir"
  mounted=""
else
  skip_part "a full disk: this user cannot mount a small file system here (root can)"
fi

finish
