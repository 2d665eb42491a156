# shellcheck shell=bash
# The version the developer tools answer to --version: the project's, from the project line of
# the top CMakeLists.txt, which the built programs answer as well, and the version of the
# application they build and run (Moxicam.app numbers its releases on its own).
# Sourced by the tools.
moxicam_version() {
  local top
  top="$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt"
  printf '%s (Moxicam.app %s)\n' "$(sed -n 's/^project(Moxicam VERSION \([^ )]*\).*/\1/p' "$top")" \
    "$(sed -n 's/^set(MOXICAM_APP_VERSION \([^ )]*\)).*/\1/p' "$top")"
}
