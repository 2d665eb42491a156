#!/usr/bin/env bash
# The tools' command lines: each case is an argument list, the exit status it must end with
# and the start of the first line it prints (standard output, then standard error). None of
# them may build or run anything.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

cases=(
  "tools/build|--help|0|usage: tools/build"
  "tools/build|-h|0|usage: tools/build"
  "tools/build|--jobs 4|2|tools/build: unknown argument \"--jobs\""
  "tools/test|--help|0|usage: tools/test"
  "tools/test|-R Camera -h|0|usage: tools/test"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r tool arguments status first <<<"$entry"
  # shellcheck disable=SC2086  # the arguments split on purpose
  output=$("$root/$tool" $arguments 2>&1)
  got=$?
  line=${output%%$'\n'*}
  if [ "$got" != "$status" ] || [[ $line != "$first"* ]]; then
    echo "$tool $arguments: status $got (want $status), first line \"$line\" (want \"$first...\")"
    failed=1
  fi
done
exit "$failed"
