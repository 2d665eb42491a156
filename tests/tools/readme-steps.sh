#!/usr/bin/env bash
# The README's command sequence, run as written, in the order written, on a fresh copy of the
# products and a fresh HOME: every indented command line of "The parts one by one" (from the
# README itself, so that the test follows the text). What a reader fills in is filled in the
# same way: "<uid>" is the camera that the list step showed, and optional "[...]" arguments are
# left out. A line ending in "&" starts a server, and the next line waits until it serves. The application runs beside the steps, as the README's reader has it running:
# its frames make the camera of the camera steps, and it hears the notes of the MIDI steps.
#   readme-steps.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$2

work=$(mktemp -d)
background=()
finish() {
  local pid
  for pid in "${background[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${background[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT

# A fresh clone's layout: the products (copied, links kept) and the digitizer's test host.
mkdir -p "$work/clone/build/QVDigitizer" "$work/home"
cp -a "$build_dir/Products" "$work/clone/build/Products"
rm -rf "$work/clone/build/Products/Library" "$work/clone/build/Products/private"
ln -s "$build_dir/QVDigitizer/VDIGHost" "$work/clone/build/QVDigitizer/VDIGHost"
export HOME=$work/home
unset MOXICAM_ROOT
# MIDI between the programs of this test only, also where the machine has a sequencer.
export MOXICAM_MIDI=bus
cd "$work/clone"

build/Products/Moxicam.app/Contents/MacOS/Moxicam >"$work/Moxicam.log" 2>&1 &
background+=($!)
for _ in $(seq 1200); do grep -q "is running" "$work/Moxicam.log" && break; sleep 0.1; done
grep -q "is running" "$work/Moxicam.log" || { echo "the application did not come up:"; tail -n 20 "$work/Moxicam.log"; exit 1; }
# The application says that it runs before it announces its camera, which it does with its
# first two frames: a slow (sanitizer) build sends them seconds later. The README's reader
# meets the camera steps with the camera announced (tools/run waits for it before it says what
# other programs see), and so do the steps here: from its entry in the user's service registry
# (below the user's runtime folder, else below the home folder) on, the camera list must show it
# at its first try.
announced() {
  local folder
  for folder in "$HOME/.moxicam" "${XDG_RUNTIME_DIR:-/nonexistent}/moxicam"; do
    [ -d "$folder" ] && find "$folder" -path '*/dnssd/*/_qfl_vc_cam._udp./*' -type f | grep -q . && return 0
  done
  return 1
}
for _ in $(seq 1200); do announced && break; sleep 0.1; done
announced || { echo "the application announced no camera:"; tail -n 20 "$work/Moxicam.log"; exit 1; }

# The indented lines of the section, in order.
mapfile -t steps < <(awk '
  /^## The parts one by one/ { inside = 1; next }
  /^## / { inside = 0 }
  inside && /^      [^ -]/ { sub(/^ +/, ""); print }
' "$source_dir/README.md")
[ ${#steps[@]} -ge 20 ] || { echo "found only ${#steps[@]} command lines in the README"; exit 1; }

uid=
failed=0
for step in "${steps[@]}"; do
  command=$step
  command=$(printf '%s' "$command" | sed -E 's/ \[[^]]*\]//g')
  if [[ $command == *"<uid>"* ]]; then
    [ -n "$uid" ] || { echo "no camera uid for: $step"; failed=1; continue; }
    command=${command//<uid>/$uid}
  fi
  if [[ $command == *" &" ]]; then
    log=$work/background-${#background[@]}.log
    eval "${command% &} >\"\$log\" 2>&1 &"
    background+=($!)
    # The audio server says when it serves (and has written its pid).
    for _ in $(seq 100); do grep -q "serving" "$log" && break; sleep 0.1; done
    grep -q "serving" "$log" || { echo "started, but not serving after 10 s: $step"; cat "$log"; failed=1; }
    continue
  fi
  # In this shell, so that a variable a step sets stays for the next steps.
  eval "$command" >"$work/step.log" 2>&1
  status=$?
  output=$(cat "$work/step.log")
  if [ $status -ne 0 ]; then
    echo "status $status: $step"
    printf '%s\n' "$output" | sed 's/^/    /'
    failed=1
  fi
  if [[ $command == *"camera-host list"* ]]; then
    uid=$(printf '%s\n' "$output" | sed -n 's/^device .* uid "\([^"]*\)" name "Webcam.*/\1/p' | head -n 1)
    [ -n "$uid" ] || { echo "no camera of the application in: $step"; printf '%s\n' "$output" | sed 's/^/    /'; }
  fi
done
exit "$failed"
