# shellcheck shell=bash
# The Debian checks of the release stage (scripts/test-release), which sources this file and
# gives it: work, root, firmware, firmware_version, sim_deb, make_package, probe_plugins, say,
# fail, skipped, start_simulator, stop_simulator, flash_matches, and private_mounts (yes when
# the stage runs in a mount namespace of its own).
#
#   debian_checks DEB firmware|none
#   debian_package_choice WITH_FIRMWARE_DEB WITHOUT_FIRMWARE_DEB

readonly kit_folder=/opt/korvel/service-kit
# The key of the simulated unit, which the administrator writes into the installed settings,
# and that of another, which a technician keeps in a settings file of their own.
readonly unit_key=0123456789ABCDEF
readonly technicians_unit_key=FEDCBA9876543210
readonly settings=/etc/korvel/service-kit/upgrader.ini
# The windows' captions, and the names of the desktop's menu, which AppStream shows too.
readonly upgrader_caption="KORVEL AIS Class B Firmware Upgrade"
readonly sdprep_caption="Varsen Q317 generate SD environment tool"
readonly upgrader_menu_name="KORVEL Firmware Upgrade"
readonly sdprep_menu_name="KORVEL SD Card Preparation"
readonly no_firmware_text="No firmware is found or incorrect firmware!"
readonly sdprep_no_package_text="Firmware files cannot be found. Please ensure all files are \
correctly extracted."

# lintian, clean but for what the overrides justify.
deb_lint() {
  local deb=$1 log=$2
  lintian --pedantic "$deb" "$sim_deb" >"$log" 2>&1 || true
  if grep -Eq '^(E|W):' "$log"; then
    cat "$log" >&2
    fail "lintian finds errors or warnings in $(basename "$deb")"
  fi
  say "lintian: $(basename "$deb") and $(basename "$sim_deb") are clean"
}

# A throwaway system root with the packages installed by dpkg, as apt would install them.
deb_install() {
  local system=$1
  shift
  mkdir -p "$system/var/lib/dpkg/info" "$system/var/lib/dpkg/updates"
  touch "$system/var/lib/dpkg/status"
  # Their dependencies are this machine's, which the programs run on.
  dpkg --root="$system" --log=/dev/null --force-depends -i "$@" >"$system.install.log" 2>&1 ||
    { cat "$system.install.log" >&2; fail "dpkg could not install $*"; }
  local deb depends
  for deb in "$@"; do
    depends=$(dpkg-deb -f "$deb" Depends)
    dpkg-checkbuilddeps -d "$depends" /dev/null ||
      fail "$(basename "$deb") depends on what this machine does not have: $depends"
  done
}

# The files of the package where they belong, the firmware as released, stripped programs.
deb_contents() {
  local deb=$1 system=$2 kind=$3
  local package path
  package=$(dpkg-deb -f "$deb" Package)
  for path in $kit_folder/upgrader $kit_folder/sdprep $kit_folder/upgrader-cli \
    $kit_folder/sdprep-in-package-folder $kit_folder/Bin/README.txt \
    $settings \
    /usr/share/applications/com.korvel.upgrader.desktop \
    /usr/share/applications/com.korvel.sdprep.desktop \
    /usr/share/icons/hicolor/scalable/apps/korvel-service-kit.svg \
    /usr/share/metainfo/com.korvel.upgrader.metainfo.xml \
    /usr/share/metainfo/com.korvel.sdprep.metainfo.xml \
    /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz \
    /usr/bin/transponder-sim /usr/share/doc/korvel-transponder-sim/copyright; do
    [ -f "$system$path" ] || fail "the packages do not install $path"
  done
  # sdprep on the PATH starts as its desktop entry starts it.
  local command target
  for command in upgrader:upgrader upgrader-cli:upgrader-cli sdprep:sdprep-in-package-folder; do
    target=$kit_folder/${command#*:}
    [ "$(readlink "$system/usr/bin/${command%%:*}")" = "$target" ] ||
      fail "/usr/bin/${command%%:*} does not lead to $target"
  done
  [ "$(readlink "$system$kit_folder/upgrader.ini")" = $settings ] ||
    fail "the kit's upgrader.ini is not the configuration file in /etc"
  dpkg-query --admindir="$system/var/lib/dpkg" -W -f='${Conffiles}' "$package" |
    grep -q "^ $settings " || fail "upgrader.ini is no conffile"
  # Every manual page and udev rules file of the tree, in the package of its program.
  local page rules name
  for page in "$root"/packaging/man/*.1; do
    name=$(basename "$page")
    [ -f "$system/usr/share/man/man1/$name.gz" ] || fail "the packages lack the manual page $name"
    zcmp -s "$system/usr/share/man/man1/$name.gz" "$page" || fail "$name is not the tree's"
  done
  for rules in "$root"/packaging/udev/*.rules; do
    name=$(basename "$rules")
    cmp -s "$system/usr/lib/udev/rules.d/$name" "$rules" ||
      fail "the package does not install the udev rules $name"
  done
  for path in $kit_folder/upgrader $kit_folder/sdprep $kit_folder/upgrader-cli \
    /usr/bin/transponder-sim; do
    if readelf -S "$system$path" | grep -Eq '\.(symtab|debug_info)'; then
      fail "$path is not stripped"
    fi
  done
  local bin=$system$kit_folder/Bin
  if [ "$kind" = firmware ]; then
    cmp "$bin/IMGQ317.BIN" "$firmware/Bin/IMGQ317.BIN" &&
      cmp "$bin/Firmware.csv" "$firmware/Bin/Firmware.csv" ||
      fail "the package does not carry the firmware byte for byte"
  fi
  local expected="Firmware.csv IMGQ317.BIN README.txt"
  [ "$kind" = firmware ] || expected=README.txt
  [ "$(ls "$bin" | sort | xargs)" = "$expected" ] ||
    fail "the kit's Bin holds $(ls "$bin" | xargs), not $expected"
  desktop-file-validate "$system"/usr/share/applications/com.korvel.*.desktop ||
    fail "desktop-file-validate refuses a desktop entry"
  # The menu's names and AppStream's are the kit's; the windows keep their captions (which
  # probe_window reads back where they are drawn).
  local application name metainfo
  for application in "upgrader:$upgrader_menu_name" "sdprep:$sdprep_menu_name"; do
    name=${application#*:}
    application=${application%%:*}
    metainfo=$system/usr/share/metainfo/com.korvel.$application.metainfo.xml
    [ "$(desktop_key "$system/usr/share/applications/com.korvel.$application.desktop" Name)" = \
      "$name" ] && [ "$(sed -n 's|^ *<name>\(.*\)</name>$|\1|p' "$metainfo")" = "$name" ] ||
      fail "the desktop entry or the metainfo of $application is not named \"$name\""
  done
  appstreamcli validate --no-net "$system"/usr/share/metainfo/com.korvel.*.metainfo.xml \
    >"$system.appstream.log" 2>&1 ||
    { cat "$system.appstream.log" >&2; fail "appstreamcli refuses the metainfo"; }
  say "the packages install every file where it belongs; desktop entries and metainfo validate"
}

# The commands of the installed kit run as a user whose home is DIR/home, with the XDG data
# folders at their defaults: "${as_user[@]}" COMMAND..., after user_home DIR.
as_user=()
user_home() {
  mkdir -p "$1/home"
  as_user=(env -u XDG_DATA_HOME -u XDG_DATA_DIRS -u XDG_CONFIG_HOME HOME="$1/home")
}

# The value of KEY in a desktop entry.
desktop_key() { sed -n "s/^$2=//p" "$1" | head -n 1; }

# Runs a windowed program with the window probe until the window CAPTION is drawn:
#   probe_window REPORT CAPTION FOLDER COMMAND...
# REPORT is the probe's folder; the program starts in FOLDER and is ended once it is drawn.
probe_window() {
  local report=$1 caption=$2 folder=$3
  shift 3
  rm -rf "$report"
  mkdir -p "$report"
  (cd "$folder" && QT_PLUGIN_PATH=$probe_plugins QT_QPA_GENERIC_PLUGINS=kit-window-probe:$report \
    exec "$@") >"$report/output" 2>&1 &
  local program=$! drawn=0
  for _ in $(seq 1 300); do
    if grep -qxF "drawn	$caption" "$report/report.txt" 2>/dev/null; then
      drawn=1
      break
    fi
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
  done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  [ "$drawn" = 1 ] || { cat "$report/output" >&2; fail "\"$caption\" was not drawn"; }
}
report_has() { grep -qxF "$2" "$1/report.txt"; }

# The installed upgrader-cli upgrades a simulated unit whose key is KEY, as the user:
#   cli_upgrade DIR NAME KEY
# DIR/NAME.cli gets its output, DIR/NAME.out and .err the simulator's; its status is the
# upgrader-cli's.
cli_upgrade() {
  local dir=$1 name=$2 key=$3 status=0
  start_simulator "$dir/$name" --key="$key" --expect="$firmware/Bin/IMGQ317.BIN" \
    --version-after=$firmware_version --exit-after-upgrades=1 --ais-period-ms=0
  printf 'COM7 = %s\n' "$sim_pty" >"$dir/$name.ports"
  "${as_user[@]}" KIT_PORT_MAP="$dir/$name.ports" KIT_SYSFS_ROOT= $kit_folder/upgrader-cli --yes \
    </dev/null >"$dir/$name.cli" 2>&1 || status=$?
  stop_simulator
  return "$status"
}

# The installed upgrader-cli upgrades the simulator, taking the key from the installed
# upgrader.ini; without firmware it says so. The upgrader's window, started as its desktop
# entry says, draws its Start page, with Start enabled only when the kit has firmware.
deb_upgrade_and_window() {
  local system=$1 kind=$2 dir=$3
  local sim=$dir/upgrade status=0
  cli_upgrade "$dir" upgrade $unit_key || status=$?
  if [ "$kind" = firmware ]; then
    [ "$status" = 0 ] && flash_matches "$sim" ||
      { cat "$sim.cli" "$sim.out" >&2; fail "the installed upgrader-cli did not upgrade"; }
    say "the installed upgrader-cli upgraded the simulator, with the key of the installed" \
      "upgrader.ini: $(tail -n 1 "$sim.out")"
  else
    [ "$status" = 2 ] && grep -qF "$no_firmware_text" "$sim.cli" ||
      { cat "$sim.cli" >&2; fail "the installed upgrader-cli without firmware did not say so"; }
    say "the installed upgrader-cli without firmware says \"$no_firmware_text\", status 2"
  fi

  local entry=$system/usr/share/applications/com.korvel.upgrader.desktop report=$dir/window
  # shellcheck disable=SC2046 # the entry's Exec is a plain command line
  probe_window "$report" "$upgrader_caption" "$dir" "${as_user[@]}" $(desktop_key "$entry" Exec)
  report_has "$report" "window	$upgrader_caption	554x425" ||
    fail "the upgrader's window is not 554x425"
  local png=$report/$upgrader_caption.png
  [ "$(identify -format '%wx%h' "$png")" = 554x425 ] &&
    [ "$(identify -format '%k' "$png")" -gt 100 ] ||
    fail "the picture of the Start page is not a drawn window"
  if [ "$kind" = firmware ]; then
    report_has "$report" "control	SpeedButtonStart	1	1" || fail "Start is not enabled"
    ! grep -q '^box' "$report/report.txt" ||
      fail "the upgrader showed a box: $(grep '^box' "$report/report.txt")"
    say "the installed upgrader draws its Start page with Start enabled"
  else
    report_has "$report" "box	Error	$no_firmware_text" ||
      fail "the upgrader did not say \"$no_firmware_text\""
    report_has "$report" "control	SpeedButtonStart	0	1" || fail "Start is not disabled"
    say "the installed upgrader without firmware says \"$no_firmware_text\", Start disabled"
  fi
}

# A technician's own settings file, which only they may read, comes before the machine's (whose
# key is another unit's): the unit with the technician's key is upgraded. A file that others may
# read has its key refused.
deb_user_settings() {
  local dir=$1 status=0
  local own=$dir/home/.config/korvel/service-kit/upgrader.ini
  mkdir -p "$(dirname "$own")"
  printf 'flash_security_key = %s\n' "$technicians_unit_key" >"$own"
  chmod 600 "$own"
  cli_upgrade "$dir" own-settings $technicians_unit_key && flash_matches "$dir/own-settings" ||
    { cat "$dir/own-settings.cli" >&2; fail "the technician's own upgrader.ini was not used"; }
  say "the technician's own upgrader.ini (mode 0600) comes before $settings: the unit that has" \
    "its key is upgraded"
  chmod 644 "$own"
  cli_upgrade "$dir" open-settings $technicians_unit_key || status=$?
  [ "$status" = 1 ] && ! flash_matches "$dir/open-settings" &&
    grep -qF "$own may be read by other users (its mode is 0644)" "$dir/open-settings.cli" &&
    ! grep -q "$technicians_unit_key" "$dir/open-settings.cli" ||
    { cat "$dir/open-settings.cli" >&2; fail "the key of an upgrader.ini that others may read" \
      "was not refused"; }
  say "with mode 0644 its key is refused: $(grep -F "$own" "$dir/open-settings.cli" | head -n 1)"
  rm -r "$dir/home/.config"
}

# A package of the user's or of the machine's replaces the kit's own, for the upgrader and for
# sdprep started from its desktop entry alike.
#   deb_replacements SYSTEM KIND DIR
deb_replacements() {
  local system=$1 kind=$2 dir=$3
  local home=$dir/home machine=$dir/machine-share
  local user_kit=$home/.local/share/korvel/service-kit machine_kit=$machine/korvel/service-kit
  mkdir -p "$home" "$machine"
  mount --bind "$machine" /usr/local/share
  local sim=$dir/versions ports=$dir/versions-ports
  start_simulator "$sim" --ais-period-ms=0
  printf 'COM7 = %s\n' "$sim_pty" >"$ports"
  local kit_version_shown="$firmware_version" kit_cwd=$kit_folder
  [ "$kind" = firmware ] || kit_version_shown=none
  local sdprep_entry=$system/usr/share/applications/com.korvel.sdprep.desktop
  # case: the packages in the user's and the machine's folder, the version the upgrader shows
  # and the folder sdprep's desktop entry starts it in.
  local cases=(
    "none|none|$kit_version_shown|$kit_cwd"
    "U1.0|none|U1.0|$home/.local/share/korvel/service-kit"
    "none|M1.0|M1.0|/usr/local/share/korvel/service-kit"
    "U1.0|M1.0|U1.0|$home/.local/share/korvel/service-kit"
    "index only|M1.0|M1.0|/usr/local/share/korvel/service-kit"
  )
  local entry user machine_version shown cwd version status
  for entry in "${cases[@]}"; do
    IFS='|' read -r user machine_version shown cwd <<<"$entry"
    rm -rf "$home/.local" "$machine/korvel"
    case $user in
      none) ;;
      "index only")
        mkdir -p "$user_kit/Bin"
        printf 'Bin\\IMGQ317.BIN,U9.9\r\n' >"$user_kit/Bin/Firmware.csv" ;;
      *) "$make_package" --size=4096 --version="$user" "$user_kit" >/dev/null ;;
    esac
    if [ "$machine_version" != none ]; then
      "$make_package" --size=4096 --version="$machine_version" "$machine_kit" >/dev/null
    fi
    status=0
    echo No | "${as_user[@]}" KIT_PORT_MAP="$ports" KIT_SYSFS_ROOT= $kit_folder/upgrader-cli \
      >"$dir/versions.out" 2>&1 || status=$?
    version=$(sed -n 's/^  New Firmware Version: //p' "$dir/versions.out" | head -n 1)
    if [ "$shown" = none ]; then
      [ "$status" = 2 ] || fail "[$entry] the upgrader found a package: $(cat "$dir/versions.out")"
    else
      [ "$version" = "$shown" ] || fail "[$entry] the upgrader shows \"$version\", not $shown"
    fi
    # shellcheck disable=SC2046 # the entry's Exec is a plain command line
    probe_window "$dir/sdprep" "$sdprep_caption" "$(desktop_key "$sdprep_entry" Path)" \
      "${as_user[@]}" $(desktop_key "$sdprep_entry" Exec)
    report_has "$dir/sdprep" "cwd	$cwd" ||
      fail "[$entry] sdprep's desktop entry started it in" \
        "$(sed -n 's/^cwd\t//p' "$dir/sdprep/report.txt"), not $cwd"
    # Typed in a terminal, in a folder of no package, it starts where its desktop entry does.
    probe_window "$dir/sdprep-typed" "$sdprep_caption" "$dir" "${as_user[@]}" "$system/usr/bin/sdprep"
    report_has "$dir/sdprep-typed" "cwd	$cwd" ||
      fail "[$entry] sdprep on the PATH started in" \
        "$(sed -n 's/^cwd\t//p' "$dir/sdprep-typed/report.txt"), not $cwd"
    if [ "$shown" = none ]; then
      report_has "$dir/sdprep" "box	$sdprep_caption	$sdprep_no_package_text" ||
        fail "[$entry] sdprep did not say that it found no package"
    elif grep -q '^box' "$dir/sdprep/report.txt"; then
      fail "[$entry] sdprep showed a box: $(grep '^box' "$dir/sdprep/report.txt")"
    fi
    say "user's package $user, machine's $machine_version: the upgrader takes $shown," \
      "sdprep (from the menu and on the PATH) starts in $cwd"
  done
  stop_simulator
  umount /usr/local/share
}

# What apt and dpkg make of the two kits. Kits with firmware are one package whose versions
# order by the kit's version first and then by the firmware's: a newer kit or a newer firmware
# is an upgrade, an older one a downgrade, which apt makes only when asked to. The kit without
# firmware is a package of its own, which takes the place of a kit with firmware, and one of
# those its place, when it is installed: never an upgrade or a downgrade; the edited settings
# stay, without a question.
#   debian_package_choice WITH_FIRMWARE_DEB WITHOUT_FIRMWARE_DEB
debian_package_choice() {
  local with=$1 without=$2
  local kit=$kit_version next_kit=${kit_version%.*}.$((${kit_version##*.} + 1))
  local expected field value_with value_without
  for expected in "Package:korvel-service-kit:korvel-service-kit-no-firmware" \
    "Version:$kit+fw$firmware_version:$kit" \
    "Conflicts:korvel-service-kit-no-firmware:korvel-service-kit" \
    "Replaces:korvel-service-kit-no-firmware:korvel-service-kit"; do
    IFS=: read -r field value_with value_without <<<"$expected"
    [ "$(dpkg-deb -f "$with" "$field")" = "$value_with" ] &&
      [ "$(dpkg-deb -f "$without" "$field")" = "$value_without" ] ||
      fail "the kits' $field fields are \"$(dpkg-deb -f "$with" "$field")\" and" \
        "\"$(dpkg-deb -f "$without" "$field")\", not \"$value_with\" and \"$value_without\""
  done
  # installed version | relation | the version offered | what it is
  local cases=(
    "$kit+fw$firmware_version|lt|$kit+fwV2.0.8|a newer firmware"
    "$kit+fw$firmware_version|lt|$kit+fwV2.0.10|a newer firmware, by number"
    "$kit+fw$firmware_version|gt|$kit+fwV2.0.6|an older firmware"
    "$kit+fw$firmware_version|lt|$next_kit+fwV1.0|a newer kit with an older firmware"
    "$kit+fw$firmware_version|gt|${kit%.*}.0+fwV9.9|an older kit with a newer firmware"
    "$kit|lt|$next_kit|a newer kit without firmware"
  )
  local entry installed relation offered what
  for entry in "${cases[@]}"; do
    IFS='|' read -r installed relation offered what <<<"$entry"
    dpkg --compare-versions "$installed" "$relation" "$offered" ||
      fail "dpkg does not order $installed $relation $offered ($what)"
  done
  say "versions: kit first, then firmware ($kit+fw$firmware_version before" \
    "$kit+fwV2.0.8 before $next_kit+fwV1.0), as dpkg orders them"

  local system=$work/package-choice
  rm -rf "$system"
  deb_install "$system" "$with"
  printf '\nflash_security_key = %s\n' "$unit_key" >>"$system$settings"
  local deb installed_now gone
  for deb in "$without" "$with"; do
    dpkg --root="$system" --log=/dev/null --force-depends -i "$deb" </dev/null \
      >"$system.choice.log" 2>&1 || { cat "$system.choice.log" >&2; fail "dpkg could not" \
      "install $(basename "$deb") in place of the other kit"; }
    installed_now=$(dpkg-deb -f "$deb" Package)
    gone=$(dpkg-deb -f "$deb" Conflicts)
    [ "$(dpkg-query --admindir="$system/var/lib/dpkg" -W -f='${db:Status-Status}' \
      "$installed_now")" = installed ] &&
      [ "$(dpkg-query --admindir="$system/var/lib/dpkg" -W -f='${db:Status-Status}' \
        "$gone")" != installed ] ||
      fail "$(basename "$deb") did not take the place of $gone"
    grep -qxF "flash_security_key = $unit_key" "$system$settings" ||
      fail "$settings lost its edit when $installed_now took the place of $gone"
    ! grep -qi 'conffile\|configuration file' "$system.choice.log" ||
      fail "installing $installed_now asked about the settings: $(cat "$system.choice.log")"
  done
  dpkg --root="$system" --log=/dev/null --purge korvel-service-kit \
    korvel-service-kit-no-firmware >"$system.purge.log" 2>&1 ||
    { cat "$system.purge.log" >&2; fail "dpkg could not purge the kits"; }
  local left
  left=$(cd "$system" && find . -mindepth 1 -not -path './var' -not -path './var/*' | sort | xargs)
  [ -z "$left" ] || fail "purging the kits leaves $left"
  say "the kit without firmware and the kit with firmware take each other's place, keeping the" \
    "edited $settings without a question"
}

# Made again where the kit is installed (its packages at /opt and /etc, here), the Debian
# packages are the same, byte for byte: nothing of the building machine gets into them.
deb_release_again() {
  local deb=$1 again=$work/dist-again
  rm -rf "$again"
  "$root/scripts/release" --debian-only --firmware="$firmware" --output="$again" \
    >"$again.log" 2>&1 || { tail -n 30 "$again.log" >&2; fail "scripts/release --debian-only failed"; }
  local made
  for made in "$deb" "$sim_deb"; do
    cmp -s "$again/$(basename "$made")" "$made" ||
      fail "$(basename "$made") made where the kit is installed differs from the one made" \
        "without it (Installed-Size $(dpkg-deb -f "$again/$(basename "$made")" Installed-Size)," \
        "not $(dpkg-deb -f "$made" Installed-Size))"
  done
  say "made again where the kit is installed, the Debian packages are the same, byte for byte"
}

debian_checks() {
  local deb=$1 kind=$2
  local dir=$work/debian-$kind
  local system=$dir/root
  rm -rf "$dir"
  mkdir -p "$dir"
  deb_lint "$deb" "$dir/lintian.log"
  deb_install "$system" "$deb" "$sim_deb"
  deb_contents "$deb" "$system" "$kind"
  if [ "$private_mounts" != yes ]; then
    skipped "the installed programs at their paths (no private mount namespace here)"
  else
    # The administrator's change to the configuration file: the unit's key.
    printf '\nflash_security_key = %s\n' "$unit_key" >>"$system/etc/korvel/service-kit/upgrader.ini"
    mount --bind "$system/opt" /opt
    mount -t overlay overlay -o "lowerdir=$system/etc:/etc" /etc
    user_home "$dir"
    deb_upgrade_and_window "$system" "$kind" "$dir"
    deb_replacements "$system" "$kind" "$dir"
    if [ "$kind" = firmware ]; then
      deb_user_settings "$dir"
      deb_release_again "$deb"
    fi
    umount /etc
    umount /opt
  fi
  dpkg --root="$system" --log=/dev/null --purge "$(dpkg-deb -f "$deb" Package)" \
    korvel-transponder-sim >"$system.purge.log" 2>&1 ||
    { cat "$system.purge.log" >&2; fail "dpkg could not purge the packages"; }
  local left
  left=$(cd "$system" && find . -mindepth 1 -not -path './var' -not -path './var/*' | sort | xargs)
  [ -z "$left" ] || fail "purging the packages leaves $left"
  say "purging the packages leaves nothing of them"
}
