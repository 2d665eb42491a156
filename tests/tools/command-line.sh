#!/usr/bin/env bash
# The tools' command lines: each case is an argument list, the exit status it must end with,
# the start of the first line it prints (standard output, then standard error) and, where it
# needs them, variables to set (DISPLAY is not set otherwise). None of them may set up, build
# or run anything: the programs that work would begin with answer from a folder of stand-ins
# that note each call. Then the cases that do their job, with the real programs, and a
# selection of tests that matches none fails after a real (and, on a built folder, empty)
# build.
#   command-line.sh BUILD_DIR
set -uo pipefail
# The arguments of a case split at spaces, and globs among them are the tools' own.
set -f
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$1
# The last case builds that folder: it must be one that was built, not a new one.
[ -f "$build_dir/CMakeCache.txt" ] || { echo "no configured build folder: $build_dir"; exit 1; }
version=$(sed -n 's/^project(Moxicam VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
app_version=$(sed -n 's/^set(MOXICAM_APP_VERSION \([^ )]*\)).*/\1/p' "$root/CMakeLists.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stand-ins"
for program in cmake ctest ninja dpkg-query apt-get sudo Xvfb clang-format nm; do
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
  "tools/run|--version|0|tools/run $version (Moxicam.app $app_version)"
  "tools/run|-j 0|2|tools/run: the number of build jobs must be 1 to 9999, not '0'"
  "tools/run|-jmany|2|tools/run: the number of build jobs must be 1 to 9999, not 'many'"
  "tools/run|--jobs|2|tools/run: --jobs needs a value"
  "tools/fuzz|--help|0|usage: tools/fuzz"
  "tools/fuzz|-h|0|usage: tools/fuzz"
  "tools/fuzz|--version|0|tools/fuzz $version"
  "tools/fuzz|many|2|tools/fuzz: SECONDS must be a whole number"
  "tools/fuzz|5 no_such_target|2|tools/fuzz: no fuzz target \"no_such_target\""
  "tools/with-display|--help|0|usage: tools/with-display"
  "tools/with-display|-h|0|usage: tools/with-display"
  "tools/with-display|--version|0|tools/with-display $version"
  "tools/with-display||2|tools/with-display: no command to run"
  "tools/with-display|--|2|tools/with-display: no command to run"
  "tools/with-display|--bogus true|2|tools/with-display: unknown option --bogus (it takes --help, --version or a command to run)"
  "tools/with-display|--screen=800x600 true|2|tools/with-display: unknown option --screen "
  "tools/with-display|sh -c echo\${IFS}\$0 --help|0|--help|DISPLAY=:7"
  "tools/with-display|-- echo -h --version|0|-h --version|DISPLAY=:7"
  "tools/with-display|sh -c exit\${IFS}3|3||DISPLAY=:7"
  "tools/check-exports|--help|0|usage: tools/check-exports"
  "tools/check-exports|-h|0|usage: tools/check-exports"
  "tools/check-exports|--version|0|tools/check-exports $version"
  "tools/check-exports|x.so --c CF* --help|0|usage: tools/check-exports"
  "tools/check-exports||2|tools/check-exports: no LIBRARY: it takes the shared library to check"
  "tools/check-exports|--c CF*|2|tools/check-exports: no LIBRARY"
  "tools/check-exports|x.so --cpp CF*|2|tools/check-exports: unknown option --cpp (it takes --c and --cxx)"
  "tools/check-exports|x.so y.so --c CF*|2|tools/check-exports: unexpected argument \"y.so\": the globs follow --c or --cxx"
  "tools/check-exports|$work/no.so --c=CF*|2|tools/check-exports: LIBRARY \"$work/no.so\" is not allowed: it takes a shared library file"
  "tools/check-format|--help|0|usage: tools/check-format"
  "tools/check-format|-h|0|usage: tools/check-format"
  "tools/check-format|--version|0|tools/check-format $version"
  "tools/check-format|--fix --help|0|usage: tools/check-format"
  "tools/check-format|--fix=yes|2|tools/check-format: --fix takes no value"
  "tools/check-format|--check|2|tools/check-format: unknown option --check (it takes --fix)"
  "tools/check-format|app/main.cpp|2|tools/check-format: unexpected argument \"app/main.cpp\""
  "tools/sanitize|--help|0|usage: tools/sanitize"
  "tools/sanitize|-h|0|usage: tools/sanitize"
  "tools/sanitize|--version|0|tools/sanitize $version"
  "tools/sanitize|address --help|0|usage: tools/sanitize"
  "tools/sanitize|thread -R Camera -h|0|usage: tools/sanitize"
  "tools/sanitize||2|tools/sanitize: no kind: it takes address or thread"
  "tools/sanitize|memory|2|tools/sanitize: unknown kind \"memory\": it takes address or thread"
  "tools/sanitize|-R Camera|2|tools/sanitize: unknown kind \"-R\""
  "tools/sanitize|--no-unity|2|tools/sanitize: no kind: it takes address or thread"
  "tools/sanitize|--no-unity memory|2|tools/sanitize: unknown kind \"memory\": it takes address or thread"
  "tools/sanitize|--no-unity thread --bogus|2|tools/sanitize: unknown option --bogus: it takes ctest's options"
  "tools/sanitize|address --bogus|2|tools/sanitize: unknown option --bogus: it takes ctest's options"
  "tools/sanitize|thread --tests-regex=Camera --stop-on-failure=1|2|tools/sanitize: --stop-on-failure takes no value"
  "tools/sanitize|address --parallel=0|2|tools/sanitize: --parallel \"0\" is not allowed: it takes a whole number from 1"
  "tools/sanitize|thread -R|2|tools/sanitize: -R needs a value"
  "tools/sanitize|address typo|2|tools/sanitize: unexpected argument \"typo\""
  "tools/setup|--help|0|usage: tools/setup"
  "tools/setup|-h|0|usage: tools/setup"
  "tools/setup|--version|0|tools/setup $version"
  "tools/setup|--yes|2|tools/setup: unexpected argument \"--yes\" (it takes only --help or --version)"
  "tools/setup|clang|2|tools/setup: unexpected argument \"clang\""
)

# Runs one case; with "stand-ins", the programs that work answer from the stand-ins and the
# case fails if it called one.
failed=0
check() {
  local entry=$1 path=$PATH tool arguments status first environment output got line
  IFS='|' read -r tool arguments status first environment <<<"$entry"
  [ "$2" != stand-ins ] || path=$work/stand-ins:$PATH
  # shellcheck disable=SC2086  # the arguments and variables split on purpose
  output=$(env -u DISPLAY $environment PATH="$path" MOXICAM_BUILD_DIR="$work/no-build" \
    "$root/$tool" $arguments 2>&1)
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
}
for entry in "${cases[@]}"; do check "$entry" stand-ins; done

# The export check at work, on a small library with a name of the platform and another.
printf 'int CFThing(void) { return 1; }\nint Other(void) { return 2; }\n' >"$work/names.c"
cc -shared -fPIC -o "$work/libnames.so" "$work/names.c" || { echo "cannot build a small library"; exit 1; }
working=(
  "tools/check-exports|$work/libnames.so --c=CF*|1|not a platform name of libnames.so: Other"
  "tools/check-exports|$work/libnames.so --c CF* Other|0|libnames.so: "
  "tools/check-exports|$work/libnames.so --c=Other --c=CF* --cxx|0|libnames.so: "
  "tools/check-exports|$work/names.c --c CF*|1|nm: "
)
for entry in "${working[@]}"; do check "$entry" real; done

# A selection that matches no test is an error, not a run of nothing.
output=$(MOXICAM_BUILD_DIR="$build_dir" "$root/tools/test" -R typo 2>&1)
got=$?
if [ "$got" -eq 0 ] || [[ $output != *"No tests were found"* ]]; then
  echo "tools/test -R typo: status $got (want a failure saying no tests were found)"
  printf '%s\n' "$output" | tail -n 5 | sed 's/^/    /'
  failed=1
fi
exit "$failed"
