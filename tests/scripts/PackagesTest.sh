#!/usr/bin/env bash
# What the bootstraps install (scripts/lib/packages.sh), against stand-ins for dpkg-query,
# apt-get, id and sudo on the PATH: only the missing packages are installed, through sudo for a
# user who is not root, and the user sees which they are, apt's line for each step and the time.
#
#   PackagesTest.sh PACKAGES_SH WORK
set -euo pipefail
packages_sh=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin"

# dpkg-query knows the packages listed in installed.txt; apt-get says what it does with each.
echo present >"$work/installed.txt"
cat >"$work/bin/dpkg-query" <<STUB
#!/bin/sh
grep -qx "\$3" "$work/installed.txt" && printf 'install ok installed'
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get as $USER_SEEN_BY_SUDO with DEBIAN_FRONTEND=$DEBIAN_FRONTEND: $*"
[ "$1" = install ] || exit 0
for word in "$@"; do
  case $word in -*|install) ;; *) echo "Get:1 http://deb.debian.org/debian $word"; echo "Setting up $word ...";; esac
done
STUB
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
printf '#!/bin/sh\nUSER_SEEN_BY_SUDO=root exec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

output=$(PATH="$work/bin:$PATH" USER_SEEN_BY_SUDO=nobody bash -c '
  set -euo pipefail
  source "$0"
  packages_missing present first second
  echo "missing: ${missing[*]}"
  packages_install bootstrap "${missing[@]}"' "$packages_sh" 2>&1)

failures=0
for line in "missing: first second" \
  "bootstrap: installing 2 Debian packages and what they need: first second" \
  "apt-get as root with DEBIAN_FRONTEND=noninteractive: update -q" \
  "Get:1 http://deb.debian.org/debian first" "Setting up first ..." \
  "Get:1 http://deb.debian.org/debian second" "Setting up second ..."; do
  grep -qxF "$line" <<<"$output" || { echo "FAILED: no line \"$line\""; failures=$((failures + 1)); }
done
grep -qE '^bootstrap: installed in [0-9]+ s$' <<<"$output" ||
  { echo "FAILED: no time"; failures=$((failures + 1)); }
! grep -q "present" <<<"$(grep '^apt-get' <<<"$output")" ||
  { echo "FAILED: an installed package was installed again"; failures=$((failures + 1)); }
[ "$failures" = 0 ] || { echo "$output"; exit 1; }
echo "ok: $(grep -c . <<<"$output") lines"
