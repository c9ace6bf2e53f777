#!/usr/bin/env bash
# The DOS distribution from stand-in programs and the built message sets: the
# folder's names, the texts in code page 437 with CR LF within 79 columns, the
# zip and the floppy image each holding every file, the image's size; and a
# missing input stops it with a message.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
package=$root/platform/dos/package.sh
export MTOOLS_SKIP_CHECK=1
fail=0
failed() {
  echo "FAIL: $*"
  fail=1
}

mkdir -p "$work/in"
printf '\xb4\x4c\xcd\x21' >"$work/in/CARDSETU.COM"
printf '\xb4\x4c\xcd\x21\x00' >"$work/in/KXVALUE.COM"
if ! "$package" "$work/in" "$build/messages" "$work/out" >"$work/log" 2>&1; then
  cat "$work/log"
  failed "package.sh failed"
  exit 1
fi
out=$work/out

# Every file the folder must hold, as paths under OUT_DIR.
expected=(KX/CARDSETU.COM KX/KXVALUE.COM KX/LISEZMOI.TXT KX/README.TXT)
for n in $(seq 41 104) 201; do expected+=("KX/MSG$n" "KX/EN/MSG$n"); done
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/expected"

(cd "$out" && find KX -type f | LC_ALL=C sort) >"$work/folder"
diff -u "$work/expected" "$work/folder" >/dev/null || failed "the folder holds: $(diff "$work/expected" "$work/folder")"
cmp -s "$work/in/KXVALUE.COM" "$out/KX/KXVALUE.COM" || failed "KXVALUE.COM is not the one given"
cmp -s "$build/messages/fr/msg41" "$out/KX/MSG41" || failed "the French messages are not at the top"
cmp -s "$build/messages/en/msg201" "$out/KX/EN/MSG201" || failed "the English messages are not in EN"

for t in LISEZMOI README; do
  f=$out/KX/$t.TXT
  # Back to UTF-8 without the CRs, each text is its source.
  if ! iconv -f CP437 -t UTF-8 "$f" | tr -d '\r' | cmp -s - "$root/platform/dos/$t.TXT.in"; then
    failed "$t.TXT is not its source in code page 437"
  fi
  lf=$(tr -cd '\n' <"$f" | wc -c)
  crlf=$(grep -c $'\r$' "$f")
  [ "$lf" -gt 0 ] && [ "$lf" -eq "$crlf" ] && [ "$(tail -c 2 "$f" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
    failed "$t.TXT: not every line ends in CR LF"
  [ "$(tr -cd '\r' <"$f" | wc -c)" -eq "$crlf" ] || failed "$t.TXT: a CR that ends no line"
  LC_ALL=C awk -v t="$t" '{ sub(/\r$/, "") } length($0) > 79 { print "FAIL: " t ".TXT line " NR " is " length($0) " columns"; bad = 1 } END { exit bad }' "$f" || fail=1
done
grep -q $'\x82' "$out/KX/LISEZMOI.TXT" || failed "LISEZMOI.TXT has no code page 437 e acute"
LC_ALL=C grep -q $'\xc3' "$out/KX/LISEZMOI.TXT" && failed "LISEZMOI.TXT still holds UTF-8"

unzip -Z1 "$out/kx-dos.zip" | grep -v '/$' | LC_ALL=C sort >"$work/zip"
diff -u "$work/expected" "$work/zip" >/dev/null || failed "the zip holds: $(diff "$work/expected" "$work/zip")"
rm -rf "$work/unzipped" && mkdir "$work/unzipped" && (cd "$work/unzipped" && unzip -q "$out/kx-dos.zip")
diff -r "$out/KX" "$work/unzipped/KX" >/dev/null || failed "the zip's files differ from the folder's"

image=$out/kx-dos.img
[ "$(stat -c %s "$image")" -eq 1474560 ] || failed "the image is $(stat -c %s "$image") bytes, not 1474560"
# mdir's listing: "Directory for ::/KX" headings, then NAME (8 columns) and
# EXT (3) of each file.
mdir -/ -i "$image" :: >"$work/mdir" || failed "mdir cannot read the image"
LC_ALL=C awk '
  /^Directory for / { dir = substr($3, 4); next }
  /^Total files/ { exit }
  /<DIR>/ || /^ / || length($0) < 13 { next }
  { name = substr($0, 1, 8); ext = substr($0, 10, 3); sub(/ +$/, "", name); sub(/ +$/, "", ext)
    print dir "/" name (ext == "" ? "" : "." ext) }' "$work/mdir" | LC_ALL=C sort >"$work/image"
diff -u "$work/expected" "$work/image" >/dev/null || failed "the image holds: $(diff "$work/expected" "$work/image")"
mcopy -i "$image" ::/KX/README.TXT "$work/README.img" && cmp -s "$work/README.img" "$out/KX/README.TXT" ||
  failed "README.TXT on the image differs"
mlabel -s -i "$image" :: | grep -q 'KX' || failed "the image's volume label is not KX"

# A missing program: a message, a failure, and no half-made zip or image.
rm "$work/in/KXVALUE.COM"
if "$package" "$work/in" "$build/messages" "$work/out2" 2>"$work/err"; then
  failed "package.sh went on without KXVALUE.COM"
fi
grep -q KXVALUE.COM "$work/err" || failed "no message names the missing KXVALUE.COM: $(cat "$work/err")"
[ ! -e "$work/out2/kx-dos.zip" ] && [ ! -e "$work/out2/kx-dos.img" ] || failed "a zip or image made from missing inputs"
exit $fail
