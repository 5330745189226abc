# The kit's udev rules, installed with its Debian package and applied by the real udevd: the
# unit's listed adapter (QEMU's FTDI FT232R, 0403:6001) gets ID_MM_DEVICE_IGNORE=1, the uaccess
# tag and a latency timer of 1 ms (read back from sysfs); an unlisted USB serial device (a
# gadget of another maker) gets none of it. The by-id link that udev makes names the unit for
# --port, and the record names that path. udev's own parser reads the rules of the source tree
# (UdevRules.UdevadmVerifiesThem, which runs where a udevd does).
host_prepare() {
  lab_unit_to_upgrade 16384 &&
    lab_ftdi_devices ftdi "$LAB_SIM_PTY" serial=KVL31700
}

property() { udevadm info --query=property --name="$1" | sed -n "s/^$2=//p"; }
latency_timer() { cat /sys/bus/usb-serial/devices/ttyUSB0/latency_timer; }

guest_part() {
  modules xhci_pci ftdi_sio dummy_hcd usb_f_acm cdc_acm || return 1
  gadget other "${OTHER_USB_ID%:*}" "${OTHER_USB_ID#*:}" "Other maker" "USB serial device" 1 || return 1
  wait_for 30 test -c /dev/ttyUSB0 -a -c /dev/ttyACM0 || { fail "ttyUSB0 and ttyACM0 appear"; return 1; }
  start_udev || return 1
  local before
  before=$(latency_timer)
  say "without the kit's rules: latency_timer $before, ID_MM_DEVICE_IGNORE '$(property /dev/ttyUSB0 ID_MM_DEVICE_IGNORE)'"
  check "udev gives ttyUSB0 root:dialout 0660: $(stat -c '%U:%G %a' /dev/ttyUSB0)" \
    test "$(stat -c '%U:%G %a' /dev/ttyUSB0)" = "root:dialout 660"

  say "dpkg -i $(basename "$LAB_KIT_DEB")"
  install_kit || return 1
  check "the package installs the rules file" test -f /usr/lib/udev/rules.d/60-korvel-service-kit.rules
  udevadm trigger --action=add --subsystem-match=tty --subsystem-match=usb-serial --subsystem-match=usb
  udevadm settle --timeout=60
  check "the unit's adapter (0403:6001) gets ID_MM_DEVICE_IGNORE=1" test "$(property /dev/ttyUSB0 ID_MM_DEVICE_IGNORE)" = 1
  check "its serial port is tagged uaccess: $(property /dev/ttyUSB0 TAGS)" grep -q ':uaccess:' <<<"$(property /dev/ttyUSB0 TAGS)"
  check "its latency timer reads 1 from sysfs (it read $before before)" test "$(latency_timer)" = 1 -a "$before" != 1
  check "the unlisted device ($OTHER_USB_ID) gets no ID_MM_DEVICE_IGNORE" test -z "$(property /dev/ttyACM0 ID_MM_DEVICE_IGNORE)"
  check "nor the uaccess tag: $(property /dev/ttyACM0 TAGS)" bash -c "! grep -q ':uaccess:' <<<'$(property /dev/ttyACM0 TAGS)'"

  local rules=/usr/lib/udev/rules.d/60-korvel-service-kit.rules
  check "udevd read the installed rules file" grep -qF "Reading rules file: $rules" "$LAB_OUT/udevd.log"
  # udevd names a line it cannot take "<file>:<line> <what is wrong>" at the start of its log line.
  check "and took every line of it" bash -c "! grep -E '^$rules:[0-9]+ ' '$LAB_OUT/udevd.log'"
  check "its rule wrote ttyUSB0's latency_timer" grep -qE "$rules:[0-9]+ ATTR .*/ttyUSB0/latency_timer' writing '1'" "$LAB_OUT/udevd.log"
  say "udev's parser over the rules of the source tree"
  "$LAB_BUILD/tests/platform/win32_udev_rules_test" --gtest_filter=UdevRules.UdevadmVerifiesThem >"$LAB_OUT/verify.out" 2>&1
  local verified=$?
  cat "$LAB_OUT/verify.out"
  check "UdevRules.UdevadmVerifiesThem runs and passes" test $verified -eq 0
  check "it ran, not skipped" bash -c "! grep -q SKIPPED '$LAB_OUT/verify.out'"

  local link
  link=$(ls /dev/serial/by-id/*FTDI* /dev/serial/by-id/*KVL31700* 2>/dev/null | head -n1)
  say "by-id: $(ls /dev/serial/by-id/)"
  check "udev links the adapter in /dev/serial/by-id" test -n "$link"
  say "upgrader-cli --yes --port=$link"
  "$CLI" --yes --folder="$KIT" --port="$link" --report="$LAB_OUT/record.jsonl" </dev/null >"$LAB_OUT/cli.out" 2>&1
  local status=$?
  tail -n 3 "$LAB_OUT/cli.out"
  cat "$LAB_OUT/record.jsonl"
  check "upgrader-cli --port=<by-id link> upgrades the unit (status $status)" test $status -eq 0
  check "the record names the by-id path" grep -qF "\"device\":\"$link\"" "$LAB_OUT/record.jsonl"
}

host_check() {
  check "the simulator's flash holds the image" lab_simulator_verdict unit "$LAB_SIM_PID"
}
