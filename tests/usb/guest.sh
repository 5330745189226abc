#!/bin/bash
# The first process of a USB lab guest (after the initramfs): sets up the system folders, runs the
# guest part of the scenario that $1/guest.env names, writes its result into $1/guest-status and
# powers the guest off. Every helper a scenario's guest part may use is here.
LAB_OUT=$1
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
ln -sf /proc/self/fd /dev/fd
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/lock /run/user && chmod 1777 /run/lock
hostname usb-lab
# shellcheck source=/dev/null
source "$LAB_OUT/guest.env"
export HOME=/root QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/run/user/0
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

guest_failures=0
say() { echo "--- $(date +%T.%N | cut -c1-12) $*"; }
pass() { echo "ok: $*"; }
fail() {
  echo "FAILED: $*"
  guest_failures=$((guest_failures + 1))
}
# check DESCRIPTION COMMAND...: the command's status is the check's.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# Tells the host side of the scenario that a moment has come (see lab_wait).
note() { echo "$*" >>"$LAB_OUT/guest-notes"; }
# Waits up to S seconds for the host side to note NAME.
await_host() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    grep -qx -- "$1" "$LAB_OUT/host-notes" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
# wait_for S COMMAND...: until the command succeeds, at most S seconds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

modules() {
  local module
  for module in "$@"; do module "$module" || return 1; done
}
# module NAME [PARAMETER=VALUE...]
module() { modprobe -d "$LAB_GUEST/root" -S "$LAB_KERNEL" "$@"; }

# udevd of the host, started as the system starts it; the kernel's devices then get their events.
start_udev() {
  /lib/systemd/systemd-udevd --debug >"$LAB_OUT/udevd.log" 2>&1 &
  wait_for 30 udevadm control --ping 2>/dev/null || return 1
  udevadm trigger --action=add --type=subsystems
  udevadm trigger --action=add --type=devices
  udevadm settle --timeout=120
}

# The system bus and ModemManager, as a desktop runs them; its debug log is
# $LAB_OUT/modemmanager.log.
start_modemmanager() {
  mkdir -p /run/dbus
  dbus-daemon --system --fork || return 1
  ModemManager --debug --log-level=DEBUG --log-timestamps "$@" >"$LAB_OUT/modemmanager.log" 2>&1 &
  wait_for 60 grep -q 'ModemManager .* starting' "$LAB_OUT/modemmanager.log"
}

# The unit's gadget ID in the adapter list of a copy of the installed rules in /etc/udev/rules.d,
# as the README tells a technician to add the unit's own adapter.
list_unit_in_rules() {
  local entry="ATTRS{idVendor}==\"${UNIT_USB_ID%:*}\", ATTRS{idProduct}==\"${UNIT_USB_ID#*:}\","
  entry+=" ENV{KORVEL_UNIT_ADAPTER}=\"1\""
  sed "/^# --- end of the adapter list ---/i $entry" \
    /usr/lib/udev/rules.d/60-korvel-service-kit.rules >/etc/udev/rules.d/60-korvel-service-kit.rules
  udevadm control --reload
}

# The kit's Debian package, installed into the guest's overlay as a technician installs it.
install_kit() {
  [ -f "$LAB_KIT_DEB" ] || { echo "no kit package to install (KIT_USB_KIT_DEB)"; return 1; }
  # man-db's trigger would rebuild the whole manual index, a minute of an emulated processor.
  rm -f /var/lib/man-db/auto-update
  dpkg -i "$LAB_KIT_DEB" >"$LAB_OUT/dpkg.log" 2>&1 || { cat "$LAB_OUT/dpkg.log"; return 1; }
  udevadm control --reload
}

# The unit as a USB device of its own (a CDC-ACM virtual COM port), and a USB device that is no
# unit; both are gadgets below.
UNIT_USB_ID=1fc9:0094
OTHER_USB_ID=1209:0001
# unit_gadget [SERIAL [UDC [FUNCTION...]]]
unit_gadget() {
  gadget unit "${UNIT_USB_ID%:*}" "${UNIT_USB_ID#*:}" KORVEL "AIS Class B Transponder" \
    "${1:-317000001}" "${2:-dummy_udc.0}" "${@:3}"
}

# gadget NAME VID PID MANUFACTURER PRODUCT SERIAL [UDC [FUNCTION...]]: a CDC-ACM gadget on
# dummy_hcd, which the guest's cdc_acm driver then finds as a USB device of that identity; more
# functions (ecm.net: a network interface too, as many USB devices with a serial port have) join
# it in one configuration.
gadget() {
  local g=/sys/kernel/config/usb_gadget/$1 function
  mountpoint -q /sys/kernel/config || mount -t configfs configfs /sys/kernel/config || return 1
  mkdir -p "$g/strings/0x409" "$g/configs/c.1/strings/0x409" || return 1
  echo "0x$2" >"$g/idVendor"
  echo "0x$3" >"$g/idProduct"
  echo "$4" >"$g/strings/0x409/manufacturer"
  echo "$5" >"$g/strings/0x409/product"
  echo "$6" >"$g/strings/0x409/serialnumber"
  echo "ACM" >"$g/configs/c.1/strings/0x409/configuration"
  for function in "acm.$1" "${@:8}"; do
    mkdir -p "$g/functions/$function" || return 1
    ln -s "$g/functions/$function" "$g/configs/c.1/" || return 1
  done
  echo "${7:-dummy_udc.0}" >"$g/UDC"
}
# The gadget side's tty of gadget NAME (/dev/ttyGSn).
gadget_tty() { echo "/dev/ttyGS$(cat "/sys/kernel/config/usb_gadget/$1/functions/acm.$1/port_num")"; }
gadget_unplug() { echo "" >"/sys/kernel/config/usb_gadget/$1/UDC"; }
gadget_plug() { echo "${2:-dummy_udc.0}" >"/sys/kernel/config/usb_gadget/$1/UDC"; }

# The serial device of the USB device whose idVendor:idProduct is given, once it is there.
tty_of_usb() {
  local tty
  for tty in /sys/class/tty/ttyUSB* /sys/class/tty/ttyACM*; do
    [ -e "$tty/device" ] || continue
    local usb
    usb=$(readlink -f "$tty/device")
    while [ "$usb" != / ] && [ ! -f "$usb/idVendor" ]; do usb=$(dirname "$usb"); done
    if [ "$(cat "$usb/idVendor" 2>/dev/null):$(cat "$usb/idProduct" 2>/dev/null)" = "$1" ]; then
      echo "/dev/$(basename "$tty")"
      return 0
    fi
  done
  return 1
}

# The simulated unit in the guest: simulator NAME OPTION... starts it in the background with
# its verdict in $LAB_OUT/NAME.out and its trace in NAME.trace, and sets SIM_PID.
simulator() {
  local name=$1
  shift
  "$LAB_BUILD/sim/transponder-sim" --trace "$@" >"$LAB_OUT/$name.out" 2>"$LAB_OUT/$name.trace" &
  SIM_PID=$!
  wait_for 20 test -s "$LAB_OUT/$name.out"
}
# The folder of a firmware package (Bin/ and no upgrader.ini: the key is all 0xFF, as the
# simulator's) made on the host side.
KIT=$LAB_OUT/kit
CLI=$LAB_BUILD/wizard/console/upgrader-cli
# window PROGRAM EVENTS STEPS...: runs a window program offscreen with the window driver, which
# presses the STEPS (see tests/usb/WindowDriver.cpp) and writes what happened into EVENTS. It
# becomes the program: call it in a subshell, whose process is then the program's.
window() {
  local program=$1 events=$2
  shift 2
  QT_PLUGIN_PATH=$LAB_BUILD/tests/usb/plugins QT_QPA_GENERIC_PLUGINS=kit-window-driver:$events \
    KIT_WINDOW_STEPS="$*" exec "$program"
}
# now: the guest's clock in seconds, to milliseconds.
now() { date +%s.%3N; }
# within LIMIT FROM TO: TO came at most LIMIT seconds after FROM.
within() { awk -v limit="$1" -v from="$2" -v to="$3" 'BEGIN { exit !(to - from <= limit) }'; }
seconds_between() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.2f", to - from }'; }

# expect_lost_line NODE S CLI OUT RECORD: once NODE is gone (at most S seconds), the checks of the
# run that lost its unit's line: upgrader-cli (process CLI) ends at most 3 s later, its output
# OUT and status, and the outcome in RECORD.
expect_lost_line() {
  local node=$1 limit=$2 cli=$3 out=$4 record=$5 gone status ended
  wait_for "$limit" test ! -e "$node"
  gone=$(now)
  say "$node is gone"
  wait "$cli"
  status=$?
  ended=$(now)
  tail -n 4 "$out"
  check "upgrader-cli ends $(seconds_between "$gone" "$ended") s after the device is gone (at most 3 s)" \
    within 3 "$gone" "$ended"
  check "with exit status 1 (it was $status)" test "$status" -eq 1
  check "saying that the connection was lost" grep -Eiq 'connection .*(was )?lost' "$out"
  check "and that the unit waits in its bootloader" grep -Eq 'waits? in its bootloader' "$out"
  check "its record says failed" grep -q '"outcome":"failed"' "$record"
}

# A technician's shell: no port map, no test switches, the machine's own sysfs.
unset KIT_SYSFS_ROOT KIT_PORT_MAP KIT_PROC_ROOT KIT_LOCK_DIR KIT_DRIVE_MAP XDG_CONFIG_HOME

# shellcheck source=/dev/null
source "$LAB_SCENARIO"
{
  say "guest up after $(cut -d' ' -f1 /proc/uptime) s, kernel $(uname -r)"
  guest_part
} >"$LAB_OUT/guest.log" 2>&1
status=$?
[ $status -eq 0 ] && [ $guest_failures -eq 0 ] || status=1
echo "$status" >"$LAB_OUT/guest-status"
sync
echo o >/proc/sysrq-trigger
sleep 60
