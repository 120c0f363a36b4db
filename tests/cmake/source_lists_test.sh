#!/usr/bin/env bash
# source_lists_test.sh SOURCE: the build names its files one by one (no
# globs), so a new file left out of the lists would silently not be built or
# tested. Every .cpp of the project must be named in a CMake file.
set -euo pipefail
cd "$1"
cmake_files=$(find . -path ./build\* -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -print)
missing=()
while IFS= read -r file; do
  name=$(basename "$file" .cpp)
  # Source lists name files with their extension, test lists without it.
  grep -qE "(^|[/ ])${name}(\.cpp)?([ )]|$)" $cmake_files || missing+=("$file")
done < <(find plugin bake correspondence raster image host formats finishing cli python tests bench examples \
              -name '*.cpp' 2>/dev/null | sort)
if [ ${#missing[@]} -gt 0 ]; then
  echo "not named in any CMake file (add them to cmake/sources.cmake or the folder's CMakeLists.txt):"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
if grep -nE 'file\(GLOB' $cmake_files | grep -v 'cmake/uninstall.cmake'; then
  echo "globs in the build's CMake files (above)"
  exit 1
fi
echo "every .cpp is named in the build, and no CMake file globs for sources"
