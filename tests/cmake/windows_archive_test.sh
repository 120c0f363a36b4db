#!/usr/bin/env bash
# windows_archive_test.sh ZIP: the archive for AC3D users holds exactly
# Ovelline.p (a 32-bit Windows library exporting the three entry points),
# README.txt and LICENSE.txt in one folder named after it; the texts have
# Windows line ends and the README says where the file goes and how to turn
# on the banded bake.
set -euo pipefail
zip=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
name=$(basename "$zip" .zip)
[[ $name =~ ^ovelline-[0-9]+\.[0-9]+\.[0-9]+-win32$ ]] || fail "archive name $name"

listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$name/LICENSE.txt" "$name/Ovelline.p" "$name/README.txt")
[ "$listing" = "$expected" ] || fail "listing:"$'\n'"$listing"$'\n'"expected:"$'\n'"$expected"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
folder=$work/$name
file "$folder/Ovelline.p" | grep -q 'PE32 executable (DLL).*Intel 80386' || fail "Ovelline.p: $(file -b "$folder/Ovelline.p")"
if command -v i686-w64-mingw32-objdump >/dev/null; then
  exports=$(i686-w64-mingw32-objdump -p "$folder/Ovelline.p" |
    awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ { print $NF; next } on { on = 0 }' | sort | tr '\n' ' ')
  [ "$exports" = "AC3DPluginAbout AC3DPluginExit AC3DPluginInit " ] || fail "exports: $exports"
fi
for text in README.txt LICENSE.txt; do
  lines=$(wc -l < "$folder/$text")
  crlf=$(grep -c $'\r$' "$folder/$text" || true)
  [ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] || fail "$text: $crlf of $lines lines end in CR LF"
done
for phrase in 'plugins' 'Ovelline.p' 'OVELLINE_THREADS=0' 'OVELLINE_THREADS=all' 'Ovelline Layout'; do
  grep -qF "$phrase" "$folder/README.txt" || fail "README.txt does not say $phrase"
done
grep -q 'MIT License' "$folder/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
echo "$zip: $(echo $listing)"
