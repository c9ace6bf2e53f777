#!/usr/bin/env bash
# The DOS programs with little free memory: LEAVE (a resident test tool)
# leaves a chosen amount free, in steps of 4 KB from well below each
# program's need to well above it. Below the need, the program prints one
# line saying how much it needs, ends with status 1 and does nothing else,
# and DOS goes on to the next command. From the need up, CARDSETU runs
# whole; its command interpreter (here a 20 KB stand-in that records its
# command tails, since DOSBox's own needs next to nothing) starts hotoff and
# kxhot only where it fits in what is left, and otherwise nothing is said;
# the start-up mode always comes back, the whole display (VIDCHK X: text,
# cursor, VGA state) from the memory to keep it up.
# DOS gives each program a copy of the environment from the same memory, so
# the readmes give each need as "N KB plus the environment": N KB holds the
# program's block and all but the environment's text, and with a large
# environment (about 1 KB, what DOSBox's shell holds) the need measured is
# at most N KB plus the size of what SET shows.
source "$(dirname "$0")/lib.sh" "$1"

esc='\033'
interpreter_kb=20
# What CARDSETU keeps of the start-up display beside its block where DOS has
# the memory (an 80 x 25 screen's 4,000 bytes of text and the VGA BIOS's
# state, and a VGA's 8 KB font): the interpreter needs that much more.
kept_display_kb=14
# The memory a program's block takes, from its link: PSP, code, data, zeroed
# data and stack.
segment_used() { sed -n 's/.*segment used \([0-9]*\) of.*/\1/p' "$build/dos/ship/$1.COM.sizes"; }
free_steps() { seq "$1" 4 "$2"; }
# At most six runs at a time, so as not to crowd the other tests.
make_room() { while [ "$(jobs -rp | wc -l)" -ge 6 ]; do wait -n || true; done; }

for free in $(free_steps 32 84); do
  make_room
  dir=$(dos_folder cardsetu-$free)
  cp "$build/dos/ship/CARDSETU.COM" "$build/dos/test/LEAVE.COM" "$build/dos/test/VIDCHK.COM" "$dir/"
  { cat "$build/dos/test/TAILREC.COM"; head -c $((interpreter_kb * 1024)) /dev/zero; } >"$dir/BIGCMD.COM"
  printf '1' >"$dir/T_HOT.DAT"
  printf '5\377KM' >"$dir/KX_DATA"
  printf "$esc$esc" >"$dir/KEYS.BIN"
  dos_run "$dir" 20000 none 'set COMSPEC=C:\BIGCMD.COM' "LEAVE $free" 'VIDCHK X >VID0.TXT' 'CARDSETU <KEYS.BIN >OUT.TXT' \
    'if errorlevel 1 md STATUS' 'VIDCHK X >VID1.TXT' 'set COMSPEC=Z:\COMMAND.COM' 'mem >AFTER.TXT' &
done
# DOSBox's own interpreter, which needs next to nothing, every KB from where
# the whole start-up display is kept to where the font is kept too: the 8 KB
# of the font must never leave the interpreter too little to start hotoff
# and kxhot (the font is worth less than they are).
own_interpreter_frees() { seq 56 66; }
for free in $(own_interpreter_frees); do
  make_room
  dir=$(dos_folder own-interpreter-$free)
  cp "$build/dos/ship/CARDSETU.COM" "$build/dos/test/LEAVE.COM" "$dir/"
  printf '1' >"$dir/T_HOT.DAT"
  printf "$esc$esc" >"$dir/KEYS.BIN"
  dos_run "$dir" 20000 none "LEAVE $free" 'CARDSETU <KEYS.BIN >OUT.TXT' &
done
# From 8 KB: with less, DOS cannot load the 3 KB file at all.
for free in $(free_steps 8 24); do
  make_room
  dir=$(dos_folder kxvalue-$free --no-messages)
  cp "$build/dos/ship/KXVALUE.COM" "$build/dos/test/LEAVE.COM" "$dir/"
  printf '5\377KM' >"$dir/KX_DATA"
  dos_run "$dir" 20000 none "LEAVE $free" 'KXVALUE >OUT.TXT' 'if errorlevel 1 md STATUS' 'mem >AFTER.TXT' &
done
# Each program with too little memory (the lowest amount of its runs above)
# and a large environment: four more variables of 200 letters; SET's lines
# go to ENV.TXT.
padding=$(printf 'x%.0s' $(seq 200))
for run in CARDSETU:32 KXVALUE:8; do
  program=${run%:*}
  make_room
  dir=$(dos_folder large-environment-$program --no-messages)
  cp "$build/dos/ship/$program.COM" "$build/dos/test/LEAVE.COM" "$dir/"
  dos_run "$dir" 20000 none "set KXPAD1=$padding" "set KXPAD2=$padding" "set KXPAD3=$padding" \
    "set KXPAD4=$padding" 'set >ENV.TXT' "LEAVE ${run#*:}" "$program >OUT.TXT" &
done
wait

closing=$(printf '\r\nVous pouvez \x85 pr\x82sent d\x82marrcr votre micro-ordinateur.\r\n')
tails=$(printf ' /C hotoff\r\n /C kxhot\r')
# check_needs PROGRAM FREE...: every run refuses below the need its line names and
# runs from it up; the named need is the program's block and at most 2 KB
# more (for the copy of the environment). For CARDSETU, the interpreter
# starts both programs from some amount up, and neither below it.
check_needs() {
  local program=$1 need='' runs=() first_interpreter='' kept_runs=()
  shift
  for free in "$@"; do
    local name dir out
    name=$(echo "$program" | tr A-Z a-z)-$free
    dir=$work/$name
    [ -f "$dir/DONE.TXT" ] || { fail "$name: DOSBox did not finish"; continue; }
    grep -q 'free conventional memory' "$dir/AFTER.TXT" 2>/dev/null || fail "$name: DOS should run the next command"
    out=$(cat "$dir/OUT.TXT")
    if [[ $out =~ ^$program\ needs\ ([0-9]+)\ KB\ of\ free\ memory\.$'\r'$ ]]; then
      runs+=("$free refused")
      [ -z "$need" ] || [ "$need" = "${BASH_REMATCH[1]}" ] || fail "$name: the need changed to ${BASH_REMATCH[1]} KB"
      need=${BASH_REMATCH[1]}
      [ -d "$dir/STATUS" ] || fail "$name: a refusal should end with status 1"
      [ ! -e "$dir/TAILS.TXT" ] || fail "$name: nothing should run after a refusal"
      [ "$(cat "$dir/KX_DATA")" = $'5\377KM' ] || fail "$name: the settings file should be untouched"
      continue
    fi
    runs+=("$free ran")
    [ ! -d "$dir/STATUS" ] || fail "$name: a whole run should end with status 0"
    if [ "$program" = KXVALUE ]; then
      [ -z "$out" ] || fail "$name: KXVALUE should print nothing, got: $out"
      continue
    fi
    [ "$out" = "$closing" ] || fail "$name: with $free KB free the run should end with the closing message, got: $out"
    # The mode, cursor shape and rows always come back; the whole display
    # (text, cursor, VGA state) once DOS has the memory to keep it.
    local before after
    before=$(tr -d '\r\n' <"$dir/VID0.TXT") after=$(tr -d '\r\n' <"$dir/VID1.TXT")
    [ "${after:0:35}" = "${before:0:35}" ] || fail "$name: the start-up mode should be back (${before:0:35}), got ${after:0:35}"
    kept_runs+=("$free ${#before} $([ "$after" = "$before" ] && echo whole || echo part)")
    if [ -e "$dir/TAILS.TXT" ]; then
      [ "$(cat "$dir/TAILS.TXT")" = "$tails" ] || fail "$name: the interpreter should start hotoff and kxhot"
      [ -n "$first_interpreter" ] || first_interpreter=$free
    elif [ -n "$first_interpreter" ]; then
      fail "$name: the interpreter ran with $first_interpreter KB free but not with $free KB"
    fi
  done
  [ -n "$need" ] || { fail "$program: never refused"; return; }
  local used
  used=$(segment_used "$program")
  [ $((need * 1024)) -ge "$used" ] && [ $((need * 1024)) -le $((used + 2048)) ] ||
    fail "$program: a need of $need KB does not match its block of $used bytes"
  local ran=0
  for run in "${runs[@]}"; do
    set -- $run
    [ "$2" = ran ] && ran=$((ran + 1))
    if [ "$1" -lt "$need" ] && [ "$2" = ran ]; then fail "$program ran with $1 KB free, below its need of $need KB"; fi
    if [ "$1" -ge "$need" ] && [ "$2" = refused ]; then fail "$program refused $1 KB free, its need is $need KB"; fi
  done
  [ "$ran" -gt 0 ] || fail "$program: never ran"
  echo "$program needs $need KB free (block $used bytes)"
  local whole_from=''
  for run in "${kept_runs[@]}"; do
    set -- $run
    [ "$2" -gt 35 ] || fail "$program: VIDCHK X gave a short line with $1 KB free"
    if [ "$3" = whole ]; then
      [ -n "$whole_from" ] || whole_from=$1
    elif [ "$1" -ge $((need + kept_display_kb)) ]; then
      fail "$program: with $1 KB free the whole start-up display should come back"
    fi
  done
  [ ${#kept_runs[@]} -eq 0 ] || echo "$program gives the whole start-up display back from $whole_from KB free"
  if [ "$program" = CARDSETU ]; then
    # Some runs between the need and the interpreter's need, some above.
    if [ -z "$first_interpreter" ] || [ "$first_interpreter" -le "$((need + 4))" ] ||
      [ "$first_interpreter" -gt $((need + interpreter_kb + kept_display_kb + 6)) ]; then
      fail "the $interpreter_kb KB interpreter should start from about $((need + interpreter_kb)) KB free, got ${first_interpreter:-never}"
    fi
    echo "with the $interpreter_kb KB interpreter: hotoff and kxhot from $first_interpreter KB free"
  fi
  # The readmes' figure: all the block but the environment's text needs
  # (the block, its header and the environment's, the program's name that
  # DOS puts after the environment), and with a large environment no less
  # than the need less what SET shows.
  local root stated large=$work/large-environment-$program
  root=$(cd "$here/../.." && pwd)
  stated=$(sed -n "s/^ *$program  *\([0-9]*\) KB plus the environment.*/\1/p" "$root/platform/dos/README.TXT.in")
  [ -n "$stated" ] || { fail "README.TXT.in should say \"$program  N KB plus the environment\""; return; }
  [ $((stated * 1024)) -ge $((used + 128)) ] ||
    fail "README.TXT.in: $stated KB plus the environment is less than the block of $used bytes needs"
  if [[ $(cat "$large/OUT.TXT" 2>/dev/null) =~ ^$program\ needs\ ([0-9]+)\ KB ]]; then
    local large_need=${BASH_REMATCH[1]} set_bytes
    set_bytes=$(stat -c %s "$large/ENV.TXT")
    [ "$set_bytes" -gt 800 ] || fail "$program: the large environment should be about 1 KB, SET shows $set_bytes bytes"
    [ "$large_need" -le $((stated + (set_bytes + 1023) / 1024)) ] ||
      fail "$program: with $set_bytes bytes of environment it needs $large_need KB, more than $stated KB plus the environment"
    echo "$program with $set_bytes bytes of environment needs $large_need KB ($stated KB plus the environment)"
  else
    fail "$program: with a large environment and too little memory it should refuse, got: $(cat "$large/OUT.TXT" 2>/dev/null)"
  fi
  local said
  for said in "platform/dos/LISEZMOI.TXT.in|$program +$stated Ko plus l'environnement" \
    "README.md|\`$program\` $stated KB"; do
    grep -qE -- "${said#*|}" "$root/${said%%|*}" || fail "${said%%|*} should say \"${said#*|}\""
  done
}
check_needs CARDSETU $(free_steps 32 84)
# With DOSBox's own interpreter: from some amount on, hotoff and kxhot run at
# every amount above it.
first_ran=''
for free in $(own_interpreter_frees); do
  dir=$work/own-interpreter-$free
  [ -f "$dir/DONE.TXT" ] || { fail "own-interpreter-$free: DOSBox did not finish"; continue; }
  if [ "$(tr -d '\r' 2>/dev/null <"$dir/RAN.TXT")" = $'hotoff\nkxhot' ]; then
    [ -n "$first_ran" ] || first_ran=$free
  elif [ -n "$first_ran" ]; then
    fail "DOSBox's interpreter started hotoff and kxhot with $first_ran KB free but not with $free KB"
  fi
done
[ -n "$first_ran" ] || fail "DOSBox's interpreter never started hotoff and kxhot"
echo "with DOSBox's own interpreter: hotoff and kxhot from ${first_ran:-never} KB free, and at every KB above"
check_needs KXVALUE $(free_steps 8 24)
finish
