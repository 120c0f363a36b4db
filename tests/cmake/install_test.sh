#!/usr/bin/env bash
# install_test.sh BUILD SOURCE: cmake --install into a temporary prefix; the
# installed command, run from a folder of its own, finds the plug-in in
# ../lib/ovelline and bakes the installed example to the expected bytes; the
# manual page and the completion are there; removing what the manifest lists
# leaves the prefix empty. A program built with find_package(ovelline) on
# the installed package bakes the example through the library.
set -euo pipefail
build=$1
source=$2
user_flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

for file in bin/ovelline lib/ovelline/Ovelline.p share/man/man1/ovelline.1.gz \
            share/bash-completion/completions/ovelline share/doc/ovelline/README.md \
            share/doc/ovelline/copyright share/doc/ovelline/examples/cube_layout_a.obj; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
[ ! -e "$prefix/bin/Ovelline.p" ] || fail "the plug-in is also in bin/: the relative rule would not be tested"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
examples=$prefix/share/doc/ovelline/examples
"$prefix/bin/ovelline" bake -q "$examples/cube_layout_a.obj" "$examples/cube_layout_b.obj" -o baked.tga ||
  fail "the installed command did not bake the example"
cmp baked.tga "$examples/cube_layout_b_baked.tga" || fail "the installed bake differs from the expected file"
"$prefix/bin/ovelline" about | grep -q . || fail "about printed nothing"

[ -f "$prefix/include/ovelline/ovelline.h" ] || fail "the library's header is not installed"
cmake -S "$source/tests/cmake/package_user" -B "$work/user" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$user_flags" -DCMAKE_EXE_LINKER_FLAGS="$user_flags" >"$work/user.log" 2>&1 &&
  cmake --build "$work/user" >>"$work/user.log" 2>&1 || { cat "$work/user.log"; fail "a program on the package does not build"; }
said=$("$work/user/package_user" "$examples/cube_layout_a.obj" "$examples/cube_layout_b.obj" library.tga 2>"$work/user.err") ||
  fail "the program on the installed library did not bake: $(cat "$work/user.err")"
[ "$said" = "$(cat "$source/CMakeLists.txt" | sed -n 's/^project(Ovelline VERSION \([0-9.]*\).*/\1/p') 512x512x3" ] ||
  fail "the library said: $said"
cmp library.tga "$examples/cube_layout_b_baked.tga" || fail "the library's bake differs from the expected file"

# The page is well formed and names an option of bake.
if command -v man >/dev/null; then
  page=$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man1/ovelline.1.gz" 2>"$work/man.err")
  [ ! -s "$work/man.err" ] || fail "man warns: $(cat "$work/man.err")"
  grep -q -- '--output FILE' <<<"$page" || fail "the manual page lacks --output FILE"
fi
bash -n "$prefix/share/bash-completion/completions/ovelline" || fail "the completion is not valid bash"
# The completion, as bash runs it on Tab: commands, options, model files.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  touch cube.obj cube.ac notes.txt
  completions=$(bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
    complete_line() {
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
      _ovelline; printf "%s|" "$*"; printf "%s\n" "$(printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " ")"
    }
    complete_line ovelline ba; complete_line ovelline bake --re; complete_line ovelline bake cu
    complete_line ovelline batch --j' _ "$prefix/share/bash-completion/completions/ovelline")
  expected='ovelline ba|bake batch 
ovelline bake --re|--report 
ovelline bake cu|cube.ac cube.obj 
ovelline batch --j|--jobs '
  [ "$completions" = "$expected" ] || fail "completions:"$'\n'"$completions"$'\n'"expected:"$'\n'"$expected"
  rm cube.obj cube.ac notes.txt
else
  echo "bash-completion is not installed: the completion's answers not checked"
fi

cd "$work"
cmake -DMANIFEST="$build/install_manifest.txt" -P "$source/cmake/uninstall.cmake" >/dev/null
left=$(find "$prefix" -mindepth 1)
[ -z "$left" ] || fail "left after uninstall: $left"
[ -d "$prefix" ] || fail "the prefix itself was removed"
echo "installed, baked from $work/elsewhere, uninstalled: nothing left"
