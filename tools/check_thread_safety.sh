#!/usr/bin/env bash
# Runs Clang's lock check (-Wthread-safety, as errors) over the sources whose locks say what they guard
# (Shared/Foundation/ThreadSafety.hpp): the shooting store and the receiver. Each file is parsed with the
# flags the build compiles it with, read from the build's compile_commands.json (the command of the file
# itself, or of the batch file that includes it), less g++'s warning options; the headers the build
# precompiles for the file's target come first as text, as g++ reads them from its precompiled header.
# Nothing is compiled; g++ builds the program, this only checks it.
#   tools/check_thread_safety.sh BUILD_DIR                      every source of Mac/Store and Mac/Receiver
#   tools/check_thread_safety.sh BUILD_DIR FILE...              those files (paths from the source root)
#   tools/check_thread_safety.sh BUILD_DIR --must-fail FILE...  passes only when Clang refuses every one
#                                                               of them for a lock, and for nothing else
# The flags of a file that no command names are those of the first source of its folder that one names
# (a test fixture under tests/Fixtures takes those of the sources it stands beside: KELMORA_FLAGS_OF).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: check_thread_safety.sh BUILD_DIR [--must-fail] [FILE...]}
shift
build=$(cd "$build" && pwd)
mustFail=0
if [ "${1:-}" = "--must-fail" ]; then
  mustFail=1
  shift
fi
commands="$build/compile_commands.json"
[ -f "$commands" ] || { echo "no $commands: configure the build first"; exit 2; }
clang=$(command -v clang++-16 || command -v clang++) || { echo "clang++-16 is missing (tools/setup.sh installs it)"; exit 2; }
cd "$root" || exit 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find Mac/Store Mac/Receiver -name '*.cpp' | sort)
fi

# "file<TAB>command" for every entry; CMake writes each key of an entry on a line of its own.
entries=$(awk '
  /^[ ]*"command": / { sub(/^[ ]*"command": "/, ""); sub(/",?[ ]*$/, ""); gsub(/\\"/, "\""); command = $0 }
  /^[ ]*"file": / { sub(/^[ ]*"file": "/, ""); sub(/",?[ ]*$/, ""); print $0 "\t" command }' "$commands")

mapfile -t batches < <(cut -f1 <<<"$entries" | grep '/batches/')

# The command that compiles `file`: its own, or that of the batch file including it.
commandOf() {
  local file=$1 line batch
  line=$(awk -F'\t' -v f="$root/$file" '$1 == f { print $2; exit }' <<<"$entries")
  if [ -z "$line" ] && [ ${#batches[@]} -gt 0 ]; then
    batch=$(grep -lxF "#include \"$file\"" "${batches[@]}" 2>/dev/null | head -n1)
    [ -n "$batch" ] && line=$(awk -F'\t' -v f="$batch" '$1 == f { print $2; exit }' <<<"$entries")
  fi
  printf '%s' "$line"
}

# The compile command's flags that tell Clang what g++ is told about the language and the headers.
clangFlags() {
  local -a words out=()
  read -ra words <<<"$1"
  local i skip=0
  for ((i = 1; i < ${#words[@]}; i++)); do
    local w=${words[i]}
    if ((skip)); then skip=0; continue; fi
    case "$w" in
      -include)
        # g++'s precompiled header: Clang reads the same header as text, from a copy that no .gch sits by.
        local header=${words[i + 1]}
        skip=1
        if [[ "$header" == */cmake_pch.hxx ]]; then
          local copy="$scratch/$(printf '%s' "$header" | md5sum | cut -c1-12).hpp"
          [ -f "$copy" ] || cp "$header" "$copy"
          out+=(-include "$copy")
        else
          out+=(-include "$header")
        fi
        ;;
      -o | -c | -MF | -MT | -MQ) skip=1 ;;
      -W* | -Winvalid-pch | -ffile-prefix-map=* | -M | -MD | -MMD) ;;
      *.cpp | *.cxx | *.cc) ;;
      -std=c++23) out+=(-std=c++2b) ;; # Clang 16's name for it
      *) out+=("$w") ;;
    esac
  done
  printf '%s\n' "${out[@]}"
}

# g++ 12's <expected> is offered only to a compiler whose __cpp_concepts says C++20 concepts whole
# (202002L). Clang 16 implements them but still says 201907L, so it is told the value g++ gives.
languageFix=(-U__cpp_concepts -D__cpp_concepts=202002L)

check() {
  local file=$1 command flags
  command=$(commandOf "$file")
  if [ -z "$command" ]; then
    local sibling
    sibling=${KELMORA_FLAGS_OF:-$(find "$(dirname "$file")" -maxdepth 1 -name '*.cpp' ! -path "$file" | sort | head -n1)}
    [ -n "$sibling" ] && command=$(commandOf "$sibling")
  fi
  if [ -z "$command" ]; then
    echo "$file: no compile command names it or its folder"
    return 2
  fi
  mapfile -t flags < <(clangFlags "$command")
  "$clang" -fsyntax-only "${flags[@]}" "${languageFix[@]}" -Wno-everything -Wthread-safety \
    -Werror=thread-safety "$file"
}

# Many files: one Clang each, KELMORA_CHECK_JOBS (default 4) at a time, each reporting on its own.
if ((!mustFail && ${#files[@]} > 1)); then
  printf '%s\n' "${files[@]}" | xargs -P "${KELMORA_CHECK_JOBS:-4}" -n 1 bash "$0" "$build"
  status=$?
  ((status == 0)) && echo "lock check: ${#files[@]} files, no lock missing"
  exit $((status == 0 ? 0 : 1))
fi

fail=0
for file in "${files[@]}"; do
  output=$(check "$file" 2>&1)
  status=$?
  if ((mustFail)); then
    if ((status == 0)); then
      echo "$file: Clang took it, but it reads a guarded value without its lock"
      fail=1
    else
      # The lines refused for a lock, against the lines the file marks "refused".
      refused=$(grep -E "^$file:[0-9]+:[0-9]+: error: .*\[-Werror,-Wthread-safety" <<<"$output" |
        cut -d: -f2 | sort -un)
      marked=$(grep -n '// refused$' "$file" | cut -d: -f1 | sort -un)
      others=$(grep -E 'error:' <<<"$output" | grep -vE '\[-Werror,-Wthread-safety')
      if [ -n "$marked" ] && [ "$refused" = "$marked" ] && [ -z "$others" ]; then
        echo "$file: refused for its locks on lines $(echo $refused), as it must be"
      else
        echo "$file: the lines refused for a lock ($(echo $refused)) are not the lines marked ($(echo $marked)):"
        echo "$output"
        fail=1
      fi
    fi
  elif ((status != 0)); then
    echo "$output"
    fail=1
  fi
done
exit $fail
