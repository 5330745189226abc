# shellcheck shell=bash
# The Windows checks of the release stage (scripts/test-release), which sources this file and
# gives it: work, root, firmware, firmware_version, kit_version, helpers (the win32 helper
# programs), say, fail, skipped. The Wine machinery is scripts/lib/wine.sh's, in a prefix of the
# stage's own that each run makes anew: the installers start from a Windows with no kit, and a
# run cut short leaves nothing in the Windows stage's prefix.
#
#   windows_setup        the display and the prefix, once for the stage; test-release's exit trap
#                        calls wine_cleanup
#   windows_checks SETUP ZIP firmware|none [EARLIER_SETUP]
#     EARLIER_SETUP is installed into the same folder first, for SETUP to replace; then the
#     technician's key goes into its upgrader.ini, and its uninstaller is made one as earlier
#     kits had, which deletes upgrader.ini. The key must outlast SETUP's installation over it,
#     an uninstall and a reinstall (through the installer's pages, whose Finish starts the
#     upgrader); only the removal that the user chooses deletes it.

readonly win_upgrader_caption="KORVEL AIS Class B Firmware Upgrade"
readonly win_sdprep_caption="Varsen Q317 generate SD environment tool"
readonly win_no_firmware_text="No firmware is found or incorrect firmware!"
readonly win_uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVEL '\
'Service Kit'
readonly win_menu='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\KORVEL Service Kit'
readonly win_upgrader_shortcut="KORVEL Firmware Upgrade"
readonly win_sdprep_shortcut="KORVEL SD Card Preparation"
# The technician's line in upgrader.ini.
readonly win_key_line='flash_security_key = 0123456789ABCDEF'
readonly win_system_dlls="advapi32 comctl32 comdlg32 gdi32 gdiplus kernel32 msimg32 msvcrt ole32
  oleaut32 setupapi shell32 shlwapi user32 uuid winspool"

WINEPREFIX=$work/wineprefix
# shellcheck source=scripts/lib/wine.sh
source "$root/scripts/lib/wine.sh"

windows_setup() { wine_setup "$work/wine"; }
facts() { wine "$helpers/release-facts.exe" "$@" | tr -d '\r'; }
fact() { sed -n "s/^$2=//p" <<<"$1"; }
unix_path() { winepath -u "$1" 2>/dev/null; }

# The files of the prefix and its registry entries that name the kit, to compare before and
# after.
prefix_files() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./users -prune -o -print | sort)
}

# Runs an installer as a command line of Windows' does: /D= takes the rest of the line, blanks
# and all, unquoted. run_installer SETUP ARGUMENT...
run_installer() {
  local setup=$1
  shift
  wine cmd /c "$(winepath -w "$setup") $*" || fail "$(basename "$setup") failed"
}

# A version resource as Windows reads it: the company, product and versions of the kit.
check_version() {
  local file=$1 description=$2 found
  found=$(facts version "$file")
  [ "$(fact "$found" CompanyName)" = KORVEL ] &&
    [ "$(fact "$found" ProductName)" = "KORVEL AIS Class B Service Kit" ] &&
    [ "$(fact "$found" ProductVersion)" = "$kit_version" ] &&
    [ "$(fact "$found" FileVersionNumbers)" = "$(fact "$found" FileVersion)" ] &&
    [[ $(fact "$found" FileVersion) == "$kit_version".* ]] &&
    [[ $(fact "$found" FileDescription) == "$description"* ]] ||
    fail "$file has the version resource: $found"
}

check_program() {
  local file=$1 description=$2
  check_version "$file" "$description"
  local manifest
  manifest=$(facts manifest "$file")
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" &&
    grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" &&
    grep -q '<dpiAwareness[^>]*>unaware</dpiAwareness>' <<<"$manifest" ||
    fail "$file lacks its manifest: $manifest"
  local dll
  for dll in $(i686-w64-mingw32-objdump -p "$(unix_path "$file")" |
    sed -n 's/^\s*DLL Name: \(.*\)\.dll$/\1/Ip'); do
    grep -qiw "$dll" <<<"$win_system_dlls" ||
      fail "$file needs $dll.dll, which Windows does not bring"
  done
}

# upgrader.exe in FOLDER (a Windows path) upgrades the simulator through COM5: Start, Yes, and
# the verdict that the flash holds the image. LOG.wine gets the upgrader's output.
windows_upgrade() {
  local folder=$1 log=$2
  wine_start_simulator --expect="$firmware/Bin/IMGQ317.BIN" --exit-after-upgrades=1 \
    --ais-period-ms=0 --version-after=$firmware_version || fail "the simulator did not start"
  wine_list_usb_port || fail "the port search does not list COM5 as a USB serial port"
  (cd "$(unix_path "$folder")" && wine_with_modem_lines wine "$folder\\upgrader.exe") \
    >"$log.wine" 2>&1 &
  local program=$!
  wine_tool wait "$win_upgrader_caption" 60 >/dev/null ||
    fail "upgrader.exe in $folder did not open"
  # Start on the Start page; the search ends on the Firmware Version page, another window at
  # the same place of the client area. Then Yes.
  local start_page searched=0 finished=0
  start_page=$(wine_tool child "$win_upgrader_caption" 261 290)
  wine_tool click "$win_upgrader_caption" 261 290
  for _ in $(seq 1 60); do
    if [ "$(wine_tool child "$win_upgrader_caption" 261 290)" != "$start_page" ]; then
      searched=1
      break
    fi
    sleep 0.5
  done
  [ "$searched" = 1 ] || fail "the search for the unit did not end on another page"
  wine_tool click "$win_upgrader_caption" 390 299
  for _ in $(seq 1 180); do
    if wine_tool texts "$win_upgrader_caption" | grep -q "Please reboot your device."; then
      finished=1
      break
    fi
    if wine_tool box "Error" 0 >"$log.error" 2>/dev/null; then
      fail "the upgrade failed: $(cat "$log.error")"
    fi
    sleep 1
  done
  close_upgrader "$program"
  wine_stop_simulator
  [ "$finished" = 1 ] && grep -q '"match": *true' <<<"$(wine_simulator_verdict)" ||
    fail "upgrader.exe in $folder did not upgrade the simulator: $(wine_simulator_verdict)"
}

close_upgrader() {
  wine_tool close "$win_upgrader_caption"
  wine_tool box "Exit!" 10 >/dev/null
  wine_tool press "Exit!" ok
  wine_tool gone "$win_upgrader_caption" 20 || fail "the upgrader did not close"
  # One that the installer's Finish page started is the shell's child, not this script's.
  [ -z "$1" ] || wait "$1" || true
}

# upgrader.exe in FOLDER without firmware: its box says so; then it closes.
windows_no_firmware() {
  local folder=$1
  (cd "$(unix_path "$folder")" && wine "$folder\\upgrader.exe") >"$work/no-firmware.wine" 2>&1 &
  local program=$! said
  said=$(wine_tool box "Error" 60) || fail "upgrader.exe in $folder showed no box"
  [ "$said" = "$win_no_firmware_text" ] || fail "upgrader.exe in $folder said \"$said\""
  wine_tool press "Error" ok
  wine_tool wait "$win_upgrader_caption" 60 >/dev/null ||
    fail "upgrader.exe in $folder did not open"
  close_upgrader "$program"
}

# sdprep started from its Start-menu shortcut (as Wine's own menu entries start one) copies
# the package onto a FAT32 card in E:.
windows_sdprep_from_shortcut() {
  local shortcut=$1 card=$2
  if ! wine_attach_card "$card.img" "$card"; then
    wine_detach_card
    skipped "sdprep's copy onto E: (no loop device for a FAT32 image on this machine)"
    return
  fi
  wine start /unix "$shortcut" >"$card.wine" 2>&1
  wine_tool wait "$win_sdprep_caption" 60 >/dev/null || fail "the sdprep shortcut opened no window"
  if wine_tool box "$win_sdprep_caption" 0 >"$card.box" 2>/dev/null; then
    fail "sdprep from its shortcut said: $(cat "$card.box")"
  fi
  wine_tool choose "$win_sdprep_caption" 260 95 0
  wine_tool click "$win_sdprep_caption" 251 154
  local said
  said=$(wine_tool box "$win_sdprep_caption" 20) || fail "sdprep showed no box after Copy"
  wine_tool press "$win_sdprep_caption" ok
  grep -q "Success!" <<<"$said" || fail "sdprep said \"$said\" instead of its success"
  cmp "$firmware/Bin/IMGQ317.BIN" "$card/IMGQ317.bin" &&
    cmp "$firmware/Bin/Firmware.csv" "$card/Firmware.csv" ||
    fail "the card does not hold the package"
  wine_tool close "$win_sdprep_caption"
  wine_tool gone "$win_sdprep_caption" 20 || fail "sdprep did not close"
  wine_detach_card
  say "sdprep, started from its shortcut, copied the package onto the FAT32 card in E:"
}

# The kit folder's upgrader.ini holds the technician's key.
settings_hold_key() { grep -qF "$win_key_line" "$1/upgrader.ini"; }

# Makes the uninstaller in the kit folder FOLDER (a Windows path) one as the kits before this one
# had: it deletes upgrader.ini, then the kit's own uninstaller does the rest.
make_earlier_uninstaller() {
  local installed script=$work/earlier-uninstaller.nsi
  installed=$(unix_path "$1")
  cat >"$script" <<'NSI'
Unicode true
RequestExecutionLevel admin
SilentInstall silent
Name "The uninstaller of an earlier kit"
OutFile "${OUTFILE}"
Section
  Delete "$EXEDIR\upgrader.ini"
  ExecWait '"$EXEDIR\kit-uninstall.exe" /S _?=$EXEDIR' $0
  Delete "$EXEDIR\kit-uninstall.exe"
  SetErrorLevel $0
SectionEnd
NSI
  makensis -V1 -DOUTFILE="$work/earlier-uninstall.exe" "$script" >"$work/earlier-uninstall.log" ||
    { cat "$work/earlier-uninstall.log" >&2; fail "makensis failed on the earlier uninstaller"; }
  mv "$installed/uninstall.exe" "$installed/kit-uninstall.exe"
  cp "$work/earlier-uninstall.exe" "$installed/uninstall.exe"
}

# Runs the uninstaller as the list of installed programs does, with its quiet command (and
# ARGUMENTS), until it has removed its entry, the last it does, and its copy of itself in the
# temporary folder, from which it goes on, is gone too.
run_uninstaller() {
  local quiet uninstaller waited
  quiet=$(wine reg query "$win_uninstall_key" /v QuietUninstallString | tr -d '\r' |
    sed -n 's/^    QuietUninstallString    REG_SZ    //p')
  uninstaller=${quiet#\"}
  uninstaller=${uninstaller%%\"*}
  [ -n "$uninstaller" ] || fail "the uninstall entry names no quiet uninstall command"
  wine "$uninstaller" /S "$@"
  for ((waited = 0; waited < 120; waited++)); do
    wine reg query "$win_uninstall_key" >/dev/null 2>&1 || break
    sleep 0.5
  done
  local copies
  for ((waited = 0; waited < 60; waited++)); do
    copies=$(find "$WINEPREFIX/drive_c/users" -path '*/Temp/~nsu*' 2>/dev/null)
    [ -n "$copies" ] || return 0
    sleep 0.5
  done
  fail "the uninstaller's copy of itself is left in the temporary folder: $copies"
}

# Installs SETUP through its pages, as a user does: Install on the folder page, then Finish with
# its "Start KORVEL Firmware Upgrade" ticked, which starts the upgrader; nothing is asked
# between. The folder is the one that the page offers.
install_through_pages() {
  local setup=$1 words=$2 kind=$3
  local caption="KORVEL AIS Class B Service Kit $kit_version ($words) Setup "
  wine "$(winepath -w "$setup")" >"$work/pages.wine" 2>&1 &
  local installer=$! waited
  wine_tool box "$caption" 60 >/dev/null || fail "the installer showed no page"
  wine_tool press "$caption" ok
  for ((waited = 0; waited < 120; waited++)); do
    wine reg query "$win_uninstall_key" >/dev/null 2>&1 && break
    sleep 0.5
  done
  wine reg query "$win_uninstall_key" >/dev/null 2>&1 || fail "the installation did not finish"
  # The Finish page follows the installation at once.
  sleep 2
  wine_tool press "$caption" ok
  if [ "$kind" != firmware ]; then
    wine_tool box "Error" 60 >/dev/null || fail "the upgrader that Finish started showed no box"
    wine_tool press "Error" ok
  fi
  wine_tool wait "$win_upgrader_caption" 60 >/dev/null || fail "Finish did not start the upgrader"
  wait "$installer" || fail "the installer ended with status $?"
  close_upgrader ""
}

# The files of the zip that Windows would take for read-only (the DOS attribute).
zip_read_only_files() {
  zipinfo -v "$1" | awk '
    /^Central directory entry/ { getline; getline; getline; name = $0; sub(/^ +/, "", name) }
    /MS-DOS file attributes/ {
      attributes = $4; sub(/^\(/, "", attributes)
      if (index("13579bdfBDF", substr(attributes, length(attributes), 1)) > 0) print name
    }'
}

windows_checks() {
  local setup=$1 zip=$2 kind=$3 earlier=${4:-}
  local dir=$work/windows-$kind
  rm -rf "$dir"
  mkdir -p "$dir"
  local words="no firmware"
  [ "$kind" = none ] || words="firmware $firmware_version"
  check_version "$(winepath -w "$setup")" \
    "KORVEL AIS Class B Service Kit $kit_version Setup ($words)"
  facts manifest "$(winepath -w "$setup")" |
    grep -q 'requestedExecutionLevel level="requireAdministrator"' ||
    fail "the installer does not ask for elevation"

  # The kit folder that the zip holds is what the installer installs.
  unzip -q "$zip" -d "$dir/zip"
  local kit
  kit=$(cd "$dir/zip" && echo *)
  [ "$(cd "$dir/zip" && find . -mindepth 1 -maxdepth 1 | wc -l)" = 1 ] ||
    fail "the zip holds more than one folder"
  local expected="Firmware.csv IMGQ317.BIN README.txt"
  [ "$kind" = firmware ] || expected=README.txt
  [ "$(ls "$dir/zip/$kit/Bin" | sort | xargs)" = "$expected" ] ||
    fail "the zip's Bin holds $(ls "$dir/zip/$kit/Bin" | xargs), not $expected"
  if [ "$kind" = firmware ]; then
    cmp "$dir/zip/$kit/Bin/IMGQ317.BIN" "$firmware/Bin/IMGQ317.BIN" &&
      cmp "$dir/zip/$kit/Bin/Firmware.csv" "$firmware/Bin/Firmware.csv" ||
      fail "the zip does not carry the firmware byte for byte"
  fi
  # The technician writes the unit's key into upgrader.ini where it lies.
  local read_only
  read_only=$(zip_read_only_files "$zip")
  [ -z "$read_only" ] || fail "the zip holds read-only files: $read_only"
  say "the zip holds the kit folder; none of its files is read-only"

  # Silently into the default folder, or one of the user's choice.
  local folder='C:\Program Files\KORVEL\Service Kit' arguments=(/S)
  if [ "$kind" = none ]; then
    folder='C:\Kit Tools\KORVEL Service Kit'
    arguments=(/S "/D=$folder")
  fi
  prefix_files >"$dir/before.txt"
  if [ -n "$earlier" ]; then
    run_installer "$earlier" "${arguments[@]}"
    say "installed $(basename "$earlier") into $folder, for $(basename "$setup") to replace"
    printf '%s\r\n' "$win_key_line" >>"$(unix_path "$folder")/upgrader.ini"
    make_earlier_uninstaller "$folder"
  fi
  local installing=$SECONDS
  run_installer "$setup" "${arguments[@]}"
  say "installed silently into $folder in $((SECONDS - installing)) s"
  local installed
  installed=$(unix_path "$folder")
  [ "$( (cd "$installed" && find . -type f | sort) | xargs)" = \
    "$( (cd "$dir/zip/$kit" && find . -type f; echo ./uninstall.exe) | sort | xargs)" ] ||
    fail "the installed files are not the zip's folder and the uninstaller"
  (cd "$dir/zip/$kit" && find . -type f) | while read -r file; do
    [ -z "$earlier" ] || [ "$file" != ./upgrader.ini ] || continue
    cmp -s "$dir/zip/$kit/$file" "$installed/$file" || fail "the installed $file is not the zip's"
  done
  if [ -n "$earlier" ]; then
    settings_hold_key "$installed" ||
      fail "upgrader.ini lost the technician's key when $(basename "$setup") was installed over" \
        "the earlier kit, whose uninstaller deletes it"
    say "the technician's key in upgrader.ini outlasted the earlier kit's uninstaller"
  fi
  check_program "$folder\\upgrader.exe" "KORVEL AIS Class B Firmware Upgrade"
  check_program "$folder\\sdprep.exe" "Varsen Q317 generate SD environment tool"

  # The shortcuts start both programs in the kit folder.
  local name found program
  for name in "$win_upgrader_shortcut:upgrader.exe" "$win_sdprep_shortcut:sdprep.exe"; do
    program=${name#*:}
    found=$(facts shortcut "$win_menu\\${name%%:*}.lnk") || fail "no shortcut ${name%%:*}"
    [ "$(fact "$found" Target)" = "$folder\\$program" ] &&
      [ "$(fact "$found" WorkingDirectory)" = "$folder" ] ||
      fail "the shortcut of $program: $found"
  done

  # The entry in the list of installed programs.
  local entry
  entry=$(wine reg query "$win_uninstall_key" | tr -d '\r')
  value() { sed -n "s/^    $1    REG_[A-Z_]*    //p" <<<"$entry"; }
  [ "$(value DisplayName)" = "KORVEL AIS Class B Service Kit ($words)" ] &&
    [ "$(value DisplayVersion)" = "$kit_version" ] && [ "$(value Publisher)" = KORVEL ] &&
    [ "$(value InstallLocation)" = "$folder" ] &&
    [ "$(value UninstallString)" = "\"$folder\\uninstall.exe\"" ] &&
    [ "$(value QuietUninstallString)" = "\"$folder\\uninstall.exe\" /S" ] &&
    [ "$(value NoModify)" = 0x1 ] && [ "$(value NoRepair)" = 0x1 ] ||
    fail "the uninstall entry is: $entry"
  local size_kb actual_kb
  size_kb=$(printf '%d' "$(value EstimatedSize)")
  actual_kb=$(du -sk --apparent-size "$installed" | cut -f1)
  [ $((size_kb * 10)) -ge $((actual_kb * 9)) ] && [ $((size_kb * 10)) -le $((actual_kb * 11)) ] ||
    fail "EstimatedSize is $size_kb KiB for $actual_kb KiB installed"
  say "files, shortcuts (working folder $folder), uninstall entry, version resources: as released"

  local started=$SECONDS
  if [ "$kind" = firmware ]; then
    windows_upgrade "$folder" "$dir/upgrade"
    say "the installed upgrader.exe upgraded the simulator through COM5 in $((SECONDS - started)) s"
    windows_sdprep_from_shortcut "$(unix_path "$win_menu\\$win_sdprep_shortcut.lnk")" "$dir/card"
  else
    windows_no_firmware "$folder"
    say "the installed upgrader.exe without firmware says \"$win_no_firmware_text\""
  fi

  # A file of the user's in the kit folder stays, and so do the folders that hold it.
  local own=$installed/Bin/notes.txt
  [ "$kind" = firmware ] || echo "the technician's notes" >"$own"

  run_uninstaller
  if [ "$kind" != firmware ]; then
    local left
    left=$(cd "$installed" && find . | sort | xargs)
    [ "$left" = ". ./Bin ./Bin/notes.txt ./upgrader.ini" ] && settings_hold_key "$installed" ||
      fail "the uninstaller left $left in the kit folder, not the user's file and upgrader.ini"
    say "the uninstaller kept the edited upgrader.ini and the user's own file, with their folders"
    install_through_pages "$setup" "$words" "$kind"
    [ "$(wine reg query "$win_uninstall_key" /v InstallLocation | tr -d '\r' |
      sed -n 's/^    InstallLocation    REG_SZ    //p')" = "$folder" ] ||
      fail "the reinstallation did not go into $folder, where the settings were kept"
    settings_hold_key "$installed" || fail "the reinstallation lost the key in upgrader.ini"
    say "installed again through its pages into $folder, asking nothing: the key is kept, and" \
      "Finish started the upgrader"
    run_uninstaller /REMOVESETTINGS
    left=$(cd "$installed" && find . | sort | xargs)
    [ "$left" = ". ./Bin ./Bin/notes.txt" ] ||
      fail "the removal with the settings left $left in the kit folder, not the user's file alone"
    rm -r "$installed"
    rmdir "$(dirname "$installed")"
    say "the removal that the user chose took upgrader.ini too, and left the user's own file"
  fi
  prefix_files >"$dir/after.txt"
  diff "$dir/before.txt" "$dir/after.txt" >"$dir/left.txt" ||
    fail "after the uninstaller the prefix differs: $(cat "$dir/left.txt")"
  ! wine reg query "$win_uninstall_key" >/dev/null 2>&1 || fail "the uninstall entry is left"
  # The registry as the running server holds it.
  wine regedit /E "$(winepath -w "$dir/registry.reg")" >/dev/null 2>&1
  if iconv -f UTF-16 -t UTF-8 "$dir/registry.reg" | grep -iE 'Service Kit|upgrader\.exe|sdprep\.exe'
  then
    fail "the registry still names the kit"
  fi
  say "the uninstaller leaves nothing of the kit"

  # The portable zip, unpacked, works as it is.
  local portable
  portable=$(winepath -w "$dir/zip/$kit")
  started=$SECONDS
  if [ "$kind" = firmware ]; then
    windows_upgrade "$portable" "$dir/portable-upgrade"
    say "the unpacked zip's upgrader.exe upgraded the simulator through COM5 in" \
      "$((SECONDS - started)) s"
  else
    windows_no_firmware "$portable"
    say "upgrader.exe of the unpacked zip without firmware says \"$win_no_firmware_text\""
  fi
}
