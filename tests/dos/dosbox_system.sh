#!/usr/bin/env bash
# The DOS build's use of DOS itself: the command interpreter it starts
# (COMSPEC, else C:\COMMAND.COM, with " /C name"), how the settings file is
# put in place, a disk that fails during a save or a read, text-mode
# message files, and the English messages.
source "$(dirname "$0")/lib.sh" "$1"

esc='\033' down='\000P' enter='\r'

# COMSPEC names the interpreter; without COMSPEC it is C:\COMMAND.COM. Both
# are the recording stand-in here.
dir=$(dos_folder comspec)
cp "$build/dos/test/TAILREC.COM" "$dir/"
cp "$build/dos/test/TAILREC.COM" "$dir/COMMAND.COM"
mkdir -p "$dir/A" "$dir/B"
printf '1' >"$dir/T_HOT.DAT"
printf "$esc$esc" >"$dir/KEYS.BIN"
if dos_run "$dir" 20000 none \
  'set COMSPEC=C:\TAILREC.COM' 'CARDSETU <KEYS.BIN >OUT.TXT' 'copy C:\TAILS.TXT C:\A >NUL' 'del C:\TAILS.TXT' \
  'set COMSPEC=' 'CARDSETU <KEYS.BIN >OUT.TXT' 'copy C:\TAILS.TXT C:\B >NUL' 'set COMSPEC=Z:\COMMAND.COM'; then
  expected=$(printf ' /C hotoff\r\n /C kxhot\r')
  [ "$(cat "$dir/A/TAILS.TXT" 2>/dev/null)" = "$expected" ] || fail "comspec: COMSPEC's program should get /C hotoff and /C kxhot, got: $(cat "$dir/A/TAILS.TXT" 2>/dev/null)"
  [ "$(cat "$dir/B/TAILS.TXT" 2>/dev/null)" = "$expected" ] || fail "comspec: without COMSPEC, C:\\COMMAND.COM should get /C hotoff and /C kxhot"
fi

# The settings file: one of 4 bytes is rewritten in place (the same file);
# one of another length, shorter or longer, is replaced whole, through
# KX_DATA.$$$, which is not left behind (a stale one from an earlier reset
# is cleared first); with none yet, the first save makes it (level 1, the
# card's, and + gives 2).
declare -A old_file=([in-place]='7\377KM' [short]='7\377' [long]='7\377KMtail of an old file' [first]='')
for kind in "${!old_file[@]}"; do
  dir=$(dos_folder settings-$kind)
  printf '1' >"$dir/CARD.REG"
  [ $kind = first ] || printf "${old_file[$kind]}" >"$dir/KX_DATA"
  printf 'stale' >"$dir/KX_DATA.\$\$\$"
  stat -c %i "$dir/KX_DATA" >"$work/$kind.inode" 2>/dev/null || true
  # The speed screen: + and Enter save level 8.
  printf "$esc$down$down$enter+$enter$esc" >"$dir/KEYS.BIN"
  dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT' &
done
wait
for kind in "${!old_file[@]}"; do
  dir=$work/settings-$kind
  [ -f "$dir/DONE.TXT" ] || { fail "settings-$kind: DOSBox did not finish"; continue; }
  level=8
  [ $kind = first ] && level=2
  [ "$(head -c 1 "$dir/KX_DATA" 2>/dev/null)" = $level ] && [ "$(stat -c %s "$dir/KX_DATA")" -eq 4 ] ||
    fail "settings-$kind: the settings file should hold level $level in 4 bytes, got $(od -An -tx1 "$dir/KX_DATA" 2>&1)"
  if [ $kind = in-place ]; then
    [ "$(stat -c %i "$dir/KX_DATA")" = "$(cat "$work/$kind.inode")" ] || fail "in-place: the 4-byte file should be rewritten where it is"
  else
    [ ! -e "$dir/KX_DATA.\$\$\$" ] || fail "settings-$kind: KX_DATA.\$\$\$ should not be left behind"
  fi
done

# A read-only settings file, on a floppy image (drive C; the folder is
# drive D) where mtools sets the attribute: it is never written nor
# replaced, whatever its length, the save fails as for a file that cannot be
# opened, and the program goes on to its end (9 key waits).
# (tests/dos/dosx_files.sh: the same in DOSBox-X, where DOS's own calls
# would write it, and the hidden and system attributes kept.)
for content in '7\377KM' '7\377K'; do
  name=read-only-$(printf "$content" | wc -c)
  dir=$(dos_folder $name)
  floppy=$work/$name.img
  printf '1' >"$dir/CARD.REG"
  printf "$content" >"$dir/KX_DATA"
  printf "$esc$down$down$enter+$enter$esc" >"$dir/KEYS.BIN"
  mformat -C -f 1440 -i "$floppy" :: && mcopy -i "$floppy" "$dir"/* :: && mattrib -i "$floppy" +r ::KX_DATA ||
    fail "$name: no floppy image"
  DOS_FLOPPY=$floppy dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN' &
done
wait
for content in '7\377KM' '7\377K'; do
  name=read-only-$(printf "$content" | wc -c)
  dir=$work/$name
  floppy=$work/$name.img
  [ -f "$dir/DONE.TXT" ] || { fail "$name: DOSBox did not finish"; continue; }
  mcopy -n -i "$floppy" ::KX_DATA "$dir/KX_DATA.IMG"
  mcopy -n -i "$floppy" ::SCREENS.BIN "$dir/SCREENS.IMG"
  cmp -s "$dir/KX_DATA.IMG" <(printf "$content") || fail "$name: the read-only file should be left alone, got $(od -An -tx1 "$dir/KX_DATA.IMG")"
  [[ $(mattrib -i "$floppy" ::KX_DATA) == *R* ]] || fail "$name: the file should stay read-only"
  ! mdir -a -b -i "$floppy" :: | grep -qi 'KX_DATA\.\$' || fail "$name: KX_DATA.\$\$\$ should be removed"
  [ "$(frame_count "$dir/SCREENS.IMG")" -eq 9 ] || fail "$name: the program should go on to its end"
done

# A disk that fails during a save (write-protected, say): the program's
# critical-error handler answers "fail", so the save changes nothing and
# reports nothing, and the program goes on as on Linux. DOS's own answer
# here would end the program with the screen taken.
dir=$(dos_folder disk-error)
printf '1' >"$dir/CARD.REG"
printf '1' >"$dir/T_HOT.DAT"
printf '7\377KM' >"$dir/KX_DATA"
: >"$dir/DISK.ERR"
printf "$esc$down$down$enter+$enter$esc" >"$dir/KEYS.BIN"
if dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT'; then
  [ "$(cat "$dir/KX_DATA")" = $'7\377KM' ] || fail "disk-error: a save that fails should leave the settings file as it was"
  [ ! -e "$dir/KX_DATA.\$\$\$" ] || fail "disk-error: nothing should be left beside the settings file"
  [ "$(tr -d '\r' <"$dir/RAN.TXT")" = $'hotoff\nkxhot' ] || fail "disk-error: the program should go on to its end"
  compare_with_linux "$dir"
fi

# A disk that reports a write it did not make (DOSBox's full floppy, a
# failing controller): the replacement KX_DATA.$$$ does not read back as
# written, so it is removed and the old file kept; with no file, none is
# made. A file of 3 bytes and a missing one both go through the replacement.
for kind in short missing; do
  dir=$(dos_folder lost-$kind)
  printf '1' >"$dir/CARD.REG"
  [ $kind = short ] && printf '7\377K' >"$dir/KX_DATA"
  : >"$dir/LOST.WR"
  printf "$esc$down$down$enter+$enter$esc" >"$dir/KEYS.BIN"
  dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT' &
done
wait
for kind in short missing; do
  dir=$work/lost-$kind
  [ -f "$dir/DONE.TXT" ] || { fail "lost-$kind: DOSBox did not finish"; continue; }
  if [ $kind = short ]; then
    [ "$(cat "$dir/KX_DATA")" = $'7\377K' ] || fail "lost-short: the old settings file should be kept, got $(od -An -tx1 "$dir/KX_DATA")"
  else
    [ ! -e "$dir/KX_DATA" ] || fail "lost-missing: no settings file should be made, got $(od -An -tx1 "$dir/KX_DATA")"
  fi
  [ ! -e "$dir/KX_DATA.\$\$\$" ] || fail "lost-$kind: KX_DATA.\$\$\$ should be removed"
  compare_with_linux "$dir"
done

# DOSBox on a floppy image without a free cluster reports the write of a
# new file as made and reads it back, but gives it no cluster (other
# systems then read it empty): with no free cluster the replacement is not
# tried, so KX_DATA keeps its 3 bytes, and none is made where there was
# none. The folder is drive D here, the full floppy drive C.
for kind in short missing; do
  dir=$(dos_folder full-$kind)
  floppy=$work/full-$kind.img
  printf '1' >"$dir/CARD.REG"
  [ $kind = short ] && printf '7\377K' >"$dir/KX_DATA"
  printf "$esc$down$down$enter+$enter$esc" >"$dir/KEYS.BIN"
  mformat -C -f 1440 -i "$floppy" :: && mcopy -i "$floppy" "$dir"/* :: || fail "full-$kind: no floppy image"
  head -c "$(mdir -i "$floppy" :: | grep 'bytes free' | tr -dc 0-9)" /dev/zero >"$work/full-$kind.fill"
  mcopy -i "$floppy" "$work/full-$kind.fill" ::FILL.BIN
  DOS_FLOPPY=$floppy dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN' &
done
wait
for kind in short missing; do
  dir=$work/full-$kind
  floppy=$work/full-$kind.img
  [ -f "$dir/DONE.TXT" ] || { fail "full-$kind: DOSBox did not finish"; continue; }
  names=$(mdir -b -i "$floppy" ::)
  grep -q 'FILL.BIN' <<<"$names" && mdir -i "$floppy" :: | grep -q ' 0 bytes free' ||
    fail "full-$kind: the floppy should be full"
  if [ $kind = short ]; then
    [ "$(mtype -i "$floppy" ::KX_DATA)" = $'7\377K' ] ||
      fail "full-short: the old settings file should be kept, got $(mtype -i "$floppy" ::KX_DATA | od -An -tx1)"
  else
    ! grep -qi 'KX_DATA' <<<"$names" || fail "full-missing: no settings file should be made, got: $names"
  fi
  ! grep -qi 'KX_DATA\.\$' <<<"$names" || fail "full-$kind: KX_DATA.\$\$\$ should be removed"
  grep -qi 'SCREENS.BIN' <<<"$names" || fail "full-$kind: the program should have run"
done

# A keys file one key short: the test build ends the run at the key wait
# where the keys ran out, before recording it (DOSBox-X goes on reporting a
# key waiting there, and the screen log would fill the disk), and the run
# fails with that reason.
dir=$(dos_folder keys-short)
printf "$esc" >"$dir/KEYS.BIN"
# That run's end is the one expected here: its reason is checked below.
halt_expected=1 dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT' || true
said=$(cat "$dir/HALTED.TXT" 2>/dev/null)
[[ $said == "the keys ran out" ]] || fail "keys-short: the run should end as the keys ran out, got: $said"
[ "$(frame_count "$dir/SCREENS.BIN")" -eq 1 ] || fail "keys-short: only the status screen should be recorded"

# A message file that cannot be read (a bad sector): with the handler's
# "fail" the read fails, and the file is reported and shown as a missing one
# would be (the Linux run has no such file).
dir=$(dos_folder read-error)
printf 'msg46' >"$dir/READ.ERR"
printf "k$esc$esc" >"$dir/KEYS.BIN"
if dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT'; then
  [ "$(cat "$dir/OUT.TXT")" = "$(printf 'FILE ERROR\r\nPress any key to continue .')" ] ||
    fail "read-error: the unreadable file should be reported once, got: $(cat "$dir/OUT.TXT")"
  rm "$dir.before/MSG46"
  compare_with_linux "$dir"
fi

# Message files in text mode: CR LF reads as a line feed, a lone CR stays,
# and a byte 26 ends the text; the English set. Screens as on Linux.
dir=$(dos_folder text-mode)
printf 'Carte\r\net\032 manettes' >"$dir/MSG46"
printf 'Bouton\r1' >"$dir/MSG80"
printf "$esc$down$enter$esc$enter$enter$enter$esc" >"$dir/KEYS.BIN"
dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT' && compare_with_linux "$dir"

dir=$(dos_folder english)
for f in "$build"/messages/en/msg*; do cp "$f" "$dir/$(basename "$f" | tr a-z A-Z)"; done
printf '3' >"$dir/CARD.REG"
printf "$esc$down$enter$enter$enter$enter$down$enter-$enter$down$enter$down$down$enter$esc" >"$dir/KEYS.BIN"
dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT' && compare_with_linux "$dir"
finish
