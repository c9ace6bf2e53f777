#!/usr/bin/env bash
# The DOS programs with little free memory: LEAVE (a resident test tool)
# leaves a chosen amount free, in steps of 4 KB from well below each
# program's need to well above it. Below the need, the program prints one
# line saying how much it needs, ends with status 1 and does nothing else,
# and DOS goes on to the next command; from the need up, it runs whole (the
# outside programs run in what is left, since DOSBox's interpreter needs
# next to nothing). The readmes give the needs measured here.
source "$(dirname "$0")/dos/lib.sh" "$1"

esc='\033'
# The memory a program's block takes, from its link: PSP, code, data, zeroed
# data and stack.
segment_used() { sed -n 's/.*segment used \([0-9]*\) of.*/\1/p' "$build/dos/ship/$1.COM.sizes"; }

free_steps() { seq "$1" 4 "$2"; }
for free in $(free_steps 32 64); do
  dir=$(dos_folder cardsetu-$free)
  cp "$build/dos/ship/CARDSETU.COM" "$build/dos/test/LEAVE.COM" "$dir/"
  printf '1' >"$dir/T_HOT.DAT"
  printf '5\377KM' >"$dir/KX_DATA"
  printf "$esc$esc" >"$dir/KEYS.BIN"
  dos_run "$dir" 20000 none "LEAVE $free" 'CARDSETU <KEYS.BIN >OUT.TXT' 'if errorlevel 1 md STATUS' \
    'mem >AFTER.TXT' &
done
# From 8 KB: with less, DOS cannot load the 3 KB file at all.
for free in $(free_steps 8 24); do
  dir=$(dos_folder kxvalue-$free --no-messages)
  cp "$build/dos/ship/KXVALUE.COM" "$build/dos/test/LEAVE.COM" "$dir/"
  printf '5\377KM' >"$dir/KX_DATA"
  dos_run "$dir" 20000 none "LEAVE $free" 'KXVALUE >OUT.TXT' 'if errorlevel 1 md STATUS' 'mem >AFTER.TXT' &
done
wait

closing=$(printf '\r\nVous pouvez \x85 pr\x82sent d\x82marrcr votre micro-ordinateur.\r\n')
# check PROGRAM FREE...: every run refuses below the need its line names and
# runs from it up; the named need is the program's block and at most 2 KB
# more (for the copy of the environment).
check() {
  local program=$1 need='' refused=0 ran=0
  shift
  for free in "$@"; do
    local name dir out
    name=$(echo "$program" | tr A-Z a-z)-$free
    dir=$work/$name
    [ -f "$dir/DONE.TXT" ] || { fail "$name: DOSBox did not finish"; continue; }
    grep -q 'free conventional memory' "$dir/AFTER.TXT" 2>/dev/null || fail "$name: DOS should run the next command"
    out=$(cat "$dir/OUT.TXT")
    if [[ $out =~ ^$program\ needs\ ([0-9]+)\ KB\ of\ free\ memory\.$'\r'$ ]]; then
      refused=$((refused + 1))
      [ -z "$need" ] || [ "$need" = "${BASH_REMATCH[1]}" ] || fail "$name: the need changed to ${BASH_REMATCH[1]} KB"
      need=${BASH_REMATCH[1]}
      [ -d "$dir/STATUS" ] || fail "$name: a refusal should end with status 1"
      [ ! -e "$dir/RAN.TXT" ] || fail "$name: nothing should run after a refusal"
      [ "$(cat "$dir/KX_DATA")" = $'5\377KM' ] || fail "$name: the settings file should be untouched"
    else
      ran=$((ran + 1))
      [ ! -d "$dir/STATUS" ] || fail "$name: a whole run should end with status 0"
      if [ "$program" = CARDSETU ]; then
        [ "$out" = "$closing" ] || fail "$name: with $free KB free the run should end with the closing message, got: $out"
        [ "$(tr -d '\r' <"$dir/RAN.TXT" 2>/dev/null)" = $'hotoff\nkxhot' ] || fail "$name: hotoff and kxhot should run"
      else
        [ -z "$out" ] || fail "$name: KXVALUE should print nothing, got: $out"
      fi
    fi
    RUNS+=("$free $(if [ -d "$dir/STATUS" ]; then echo refused; else echo ran; fi)")
  done
  [ "$refused" -gt 0 ] && [ "$ran" -gt 0 ] || { fail "$program: expected refusals and whole runs, got $refused and $ran"; return; }
  local used
  used=$(segment_used "$program")
  [ $((need * 1024)) -ge "$used" ] && [ $((need * 1024)) -le $((used + 2048)) ] ||
    fail "$program: a need of $need KB does not match its block of $used bytes"
  for run in "${RUNS[@]}"; do
    set -- $run
    if [ "$1" -lt "$need" ] && [ "$2" = ran ]; then fail "$program ran with $1 KB free, below its need of $need KB"; fi
    if [ "$1" -ge "$need" ] && [ "$2" = refused ]; then fail "$program refused $1 KB free, its need is $need KB"; fi
  done
  echo "$program needs $need KB free (block $used bytes)"
  # The readmes give the same figure.
  local root
  root=$(cd "$here/../.." && pwd)
  for said in "platform/dos/README.TXT.in|$program +$need KB" "platform/dos/LISEZMOI.TXT.in|$program +$need Ko" \
    "README.md|\`$program\` $need KB"; do
    grep -qE -- "${said#*|}" "$root/${said%%|*}" || fail "${said%%|*} should say \"${said#*|}\""
  done
}
RUNS=()
check CARDSETU $(free_steps 32 64)
RUNS=()
check KXVALUE $(free_steps 8 24)
finish
