#!/usr/bin/env bash
# The tools' command lines: each case is an argument list, the exit status it must end with
# and the start of the first line it prints (standard output, then standard error). None of
# them may set up, build or run anything: the programs that work would begin with answer from
# a folder of stand-ins that note each call. Then a selection of tests that matches none fails
# after a real (and, on a built folder, empty) build.
#   command-line.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$1
# The last case builds that folder: it must be one that was built, not a new one.
[ -f "$build_dir/CMakeCache.txt" ] || { echo "no configured build folder: $build_dir"; exit 1; }
version=$(sed -n 's/^project(Moxicam VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stand-ins"
for program in cmake ctest ninja dpkg-query apt-get sudo Xvfb; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$program" "$work/called" >"$work/stand-ins/$program"
  chmod +x "$work/stand-ins/$program"
done

cases=(
  "tools/build|--help|0|usage: tools/build"
  "tools/build|-h|0|usage: tools/build"
  "tools/build|--version|0|tools/build $version"
  "tools/build|--jobs 4|2|tools/build: unknown argument \"--jobs\""
  "tools/test|--help|0|usage: tools/test"
  "tools/test|-h|0|usage: tools/test"
  "tools/test|--version|0|tools/test $version"
  "tools/test|-R Camera -h|0|usage: tools/test"
  "tools/test|--bogus|2|tools/test: unknown option --bogus: it takes ctest's options"
  "tools/test|-R Camera --verbose=2|2|tools/test: --verbose takes no value"
  "tools/test|-R|2|tools/test: -R needs a value"
  "tools/test|-j 0|2|tools/test: -j \"0\" is not allowed"
  "tools/test|typo|2|tools/test: unexpected argument \"typo\""
  "tools/run|--help|0|usage: tools/run"
  "tools/run|-h|0|usage: tools/run"
  "tools/run|--version|0|tools/run $version"
  "tools/run|--bogus|2|tools/run: unknown argument '--bogus'"
  "tools/run|--frames 0 --out x|2|tools/run: --frames must be 1 to 99999"
  "tools/fuzz|--help|0|usage: tools/fuzz"
  "tools/fuzz|-h|0|usage: tools/fuzz"
  "tools/fuzz|--version|0|tools/fuzz $version"
  "tools/fuzz|many|2|tools/fuzz: SECONDS must be a whole number"
  "tools/fuzz|5 no_such_target|2|tools/fuzz: no fuzz target \"no_such_target\""
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r tool arguments status first <<<"$entry"
  # shellcheck disable=SC2086  # the arguments split on purpose
  output=$(PATH="$work/stand-ins:$PATH" MOXICAM_BUILD_DIR="$work/no-build" "$root/$tool" $arguments 2>&1)
  got=$?
  line=${output%%$'\n'*}
  if [ "$got" != "$status" ] || [[ $line != "$first"* ]]; then
    echo "$tool $arguments: status $got (want $status), first line \"$line\" (want \"$first...\")"
    failed=1
  fi
  if [ -s "$work/called" ] || [ -e "$work/no-build" ]; then
    echo "$tool $arguments: went to work:"
    cat "$work/called" 2>/dev/null
    rm -rf "$work/called" "$work/no-build"
    failed=1
  fi
done

# A selection that matches no test is an error, not a run of nothing.
output=$(MOXICAM_BUILD_DIR="$build_dir" "$root/tools/test" -R typo 2>&1)
got=$?
if [ "$got" -eq 0 ] || [[ $output != *"No tests were found"* ]]; then
  echo "tools/test -R typo: status $got (want a failure saying no tests were found)"
  printf '%s\n' "$output" | tail -n 5 | sed 's/^/    /'
  failed=1
fi
exit "$failed"
