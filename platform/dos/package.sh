#!/usr/bin/env bash
# Makes the DOS distribution: the folder OUT_DIR/KX (the two programs, the
# French messages at the top as the default set, the English ones in EN, and
# the texts LISEZMOI.TXT and README.TXT in code page 437 with CR LF), the same
# folder as OUT_DIR/kx-dos.zip, and a 1.44 MB FAT12 floppy image
# OUT_DIR/kx-dos.img holding it.
#   package.sh IN_DIR MESSAGES_DIR OUT_DIR
# IN_DIR holds CARDSETU.COM and KXVALUE.COM; MESSAGES_DIR holds the built
# message sets fr/ and en/ (msg41 to msg104 and msg201).
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: package.sh IN_DIR MESSAGES_DIR OUT_DIR" >&2
  exit 2
fi
in_dir=$1
messages_dir=$2
out_dir=$3
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

programs=(CARDSETU.COM KXVALUE.COM)
messages=()
for n in $(seq 41 104) 201; do messages+=("msg$n"); done

for p in "${programs[@]}"; do
  [ -f "$in_dir/$p" ] || fail "missing $in_dir/$p"
done
for lang in fr en; do
  for m in "${messages[@]}"; do
    [ -f "$messages_dir/$lang/$m" ] || fail "missing $messages_dir/$lang/$m"
  done
done
for t in LISEZMOI.TXT README.TXT; do
  [ -f "$here/$t.in" ] || fail "missing $here/$t.in"
done

mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
kx=$out_dir/KX
zip_file=$out_dir/kx-dos.zip
image=$out_dir/kx-dos.img
rm -rf "$kx"
rm -f "$zip_file" "$image"
mkdir -p "$kx/EN"

for p in "${programs[@]}"; do cp "$in_dir/$p" "$kx/$p"; done
for m in "${messages[@]}"; do
  upper=$(echo "$m" | tr '[:lower:]' '[:upper:]')
  cp "$messages_dir/fr/$m" "$kx/$upper"
  cp "$messages_dir/en/$m" "$kx/EN/$upper"
done
# The texts: UTF-8 with LF in the sources, code page 437 with CR LF on DOS
# (every line ends in CR LF, the last one too).
for t in LISEZMOI.TXT README.TXT; do
  iconv -f UTF-8 -t CP437 "$here/$t.in" | LC_ALL=C awk '{ printf "%s\r\n", $0 }' >"$kx/$t" ||
    fail "$t.in does not convert to code page 437"
done

# Names as DOS stores them (-k: upper-case 8.3 names, DOS attributes only).
(cd "$out_dir" && find KX | LC_ALL=C sort | zip -q -k -@ "$zip_file")

export MTOOLS_SKIP_CHECK=1
mformat -C -f 1440 -v KX -i "$image" ::
mmd -i "$image" ::/KX ::/KX/EN
files=()
for f in "$kx"/*; do [ -f "$f" ] && files+=("$f"); done
mcopy -i "$image" "${files[@]}" ::/KX/
mcopy -i "$image" "$kx"/EN/* ::/KX/EN/
