# The upgrader window keeps its own way with a unit that is pulled out in the middle of the data
# phase (QEMU's device_del): its watchdog shows the failure box, by 65 s after the unplug, and
# while the device is gone its event thread's failed waits do not spin. Processor time measured
# in a guest is emulated time, which grows with the host's load: the threads beside the main one
# took 1 ms a second on a quiet host and up to 11 beside four other guests on 2 cores, a spinning
# thread takes 1000. So the check here is 50 ms a second; the goal in real time, under 5 ms a
# second for a vanished device, is bench/comm/comm_bench's.
host_prepare() {
  lab_package 65536 1.1.0 &&
    lab_simulator unit --baud=115200 --version=1.0.0 &&
    lab_ftdi_devices ftdi "$LAB_SIM_PTY"
}

host_part() { lab_unplug_when "$LAB_OUT/unit.trace" 'WriteMemory' 1 ftdi; }

# The user and system time of a process, in milliseconds, and of its threads but the main one
# (whose timers, the blinking text's and the step's, run whether a device is there or not).
cpu_ms() { awk '{ print ($14 + $15) * 1000 / ticks }' ticks="$(getconf CLK_TCK)" "/proc/$1/stat"; }
other_threads_ms() {
  local main
  main=$(cpu_ms "$1")
  awk -v all="$main" '{ main = ($14 + $15) * 1000 / ticks } END { print all - main }' \
    ticks="$(getconf CLK_TCK)" "/proc/$1/task/$1/stat"
}
per_second() { awk -v a="$2" -v b="$1" 'BEGIN { printf "%.1f", (a - b) / 30 }'; }

guest_part() {
  modules xhci_pci ftdi_sio || return 1
  wait_for 30 test -c /dev/ttyUSB0 || { fail "ttyUSB0 appears"; return 1; }
  cp "$LAB_BUILD/wizard/upgrader" "$KIT/"
  say "upgrader: Start, Yes; the adapter is pulled out during the data phase"
  (window "$KIT/upgrader" "$LAB_OUT/window.txt" SpeedButtonStart \
    SpeedButtonFrmVerWantToContinueYes) >"$LAB_OUT/upgrader.out" 2>&1 &
  local upgrader=$!
  wait_for 120 test ! -e /dev/ttyUSB0 || { fail "ttyUSB0 goes away"; return 1; }
  local gone boxed before after
  gone=$(now)
  check "the window is the upgrader's process" grep -q upgrader "/proc/$upgrader/comm"
  say "ttyUSB0 is gone"
  sleep 2
  local all_before all_after
  all_before=$(cpu_ms "$upgrader")
  before=$(other_threads_ms "$upgrader")
  sleep 30
  all_after=$(cpu_ms "$upgrader")
  after=$(other_threads_ms "$upgrader")
  say "the window uses $(per_second "$all_before" "$all_after") ms of processor time a second" \
    "(under QEMU's emulated processor), $(per_second "$before" "$after") of it outside its main thread"
  check "the vanished device costs it at most 50 ms of emulated time a second (no spinning)" \
    awk -v a="$after" -v b="$before" 'BEGIN { exit !((a - b) / 30 <= 50) }'
  wait_for 60 grep -q $'\tbox\tError\t' "$LAB_OUT/window.txt"
  boxed=$(now)
  cat "$LAB_OUT/window.txt"
  check "the failure box comes $(seconds_between "$gone" "$boxed") s after the unplug (by 65 s)" \
    within 65 "$gone" "$boxed"
  check "it is the failure box" grep -q $'\tbox\tError\tFirmware update failded.' "$LAB_OUT/window.txt"
  kill -TERM "$upgrader"
  wait "$upgrader" 2>/dev/null || true
}
