# shellcheck shell=bash
# Checks the ctest arguments a tool passes on (tools/test, tools/sanitize), before it sets up or
# builds anything: ctest takes any argument without a word, so an option it does not know would
# be found out only after the whole build. What it takes for choosing and running tests is
# checked here; its dashboard, script and build-and-test modes are not for these tools. The
# caller defines mistake MESSAGE, which tells it and exits with status 2. Sourced by the tools.
#   check_ctest_arguments ARGUMENTS...

ctest_flags=(--progress -V --verbose -VV --extra-verbose --debug --output-on-failure --stop-on-failure
  -F -Q --quiet -N --show-only -U --union --rerun-failed --schedule-random --no-label-summary
  --no-subproject-summary --print-labels --force-new-ctest-process)
ctest_valued=(-C --build-config -j --parallel -O --output-log --output-junit -L --label-regex
  -R --tests-regex -E --exclude-regex -LE --label-exclude -FA --fixture-exclude-any
  -FS --fixture-exclude-setup -FC --fixture-exclude-cleanup -I --tests-information --repeat
  --repeat-until-fail --max-width --resource-spec-file --test-load --timeout --stop-time
  --test-output-size-passed --test-output-size-failed --test-output-truncation --no-tests)

ctest_one_of() {
  local wanted=$1 each
  shift
  for each; do [ "$each" = "$wanted" ] && return 0; done
  return 1
}

check_ctest_arguments() {
  local arguments=("$@") argument name value i
  for ((i = 0; i < ${#arguments[@]}; i++)); do
    argument=${arguments[$i]}
    case $argument in
      -j[0-9]*) name=-j; value=${argument#-j} ;;
      --*=*) name=${argument%%=*}; value=${argument#*=} ;;
      -*) name=$argument; value= ;;
      *) mistake "unexpected argument \"$argument\": every argument goes to ctest as an option or its value" ;;
    esac
    if ctest_one_of "$name" "${ctest_valued[@]}"; then
      if [ "$name" = "$argument" ]; then
        [ $((i + 1)) -lt ${#arguments[@]} ] || mistake "$name needs a value"
        i=$((i + 1))
        value=${arguments[$i]}
      fi
    elif ! ctest_one_of "$name" "${ctest_flags[@]}"; then
      mistake "unknown option $name: it takes ctest's options for choosing and running tests (ctest --help lists them)"
    elif [ "$name" != "$argument" ] && [ "$name" != --show-only ]; then
      mistake "$name takes no value"
    fi
    case $name in
      -j | --parallel | --repeat-until-fail | --max-width)
        [[ $value =~ ^[1-9][0-9]{0,5}$ ]] || mistake "$name \"$value\" is not allowed: it takes a whole number from 1" ;;
      --timeout)
        [[ $value =~ ^[0-9]+(\.[0-9]+)?$ ]] || mistake "--timeout \"$value\" is not allowed: it takes a number of seconds" ;;
      --no-tests)
        [[ $value == error || $value == ignore ]] || mistake "--no-tests \"$value\" is not allowed: it takes error or ignore" ;;
    esac
  done
}
