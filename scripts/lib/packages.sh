# shellcheck shell=bash
# Debian packages for the scripts that install what a fresh machine lacks (scripts/bootstrap,
# scripts/bootstrap-wine). Source it; then:
#
#   packages_missing PACKAGE...        sets `missing` to those of them that are not installed
#   packages_install WHO PACKAGE...    installs them with apt-get (as root, else through sudo):
#                                      says which, lets apt show a line for each package it
#                                      fetches, unpacks and sets up, and how long it all took
#   packages_as_root COMMAND...        COMMAND as root, else through sudo

packages_missing() {
  missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
}

packages_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages_install() {
  local who=$1 started=$SECONDS
  shift
  echo "$who: installing $# Debian packages and what they need: $*"
  # One line for each step (no progress bars, which a log would fill), errors as apt says them.
  packages_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  packages_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o=Dpkg::Use-Pty=0 \
    --no-install-recommends "$@"
  echo "$who: installed in $((SECONDS - started)) s"
}
