# The version the developer tools answer to --version: the project's, from the project line of
# the top CMakeLists.txt, which the built programs answer as well. Sourced by the tools.
moxicam_version() {
  sed -n 's/^project(Moxicam VERSION \([^ )]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt"
}
