# shellcheck shell=bash
# The host side of the USB lab: the guest (Debian's kernel and an initramfs of busybox), built once
# per kernel version into a cache folder outside the clone, and one QEMU guest per scenario.
#
#   lab_guest_build          makes the cache folder's guest, unless it is there already
#   lab_boot ARGS...         starts the guest with extra QEMU arguments (devices, drives)
#   lab_monitor COMMAND      a command of QEMU's monitor (device_del, device_add, ...)
#   lab_wait FILE REGEX S    waits up to S seconds for a line of FILE that matches REGEX
#   lab_end S                waits up to S seconds for the guest to power off (then ends it);
#                            LAB_QEMU_STATUS is then QEMU's exit status
#
# The guest sees the host's root read-only under a tmpfs overlay, so it runs the build tree's
# programs and the host's udev, D-Bus and ModemManager; the scenario's folder ($LAB_OUT) is
# shared read-write at the same path, and is how host and guest tell each other what happened.

LAB_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
LAB_CACHE=${KIT_USB_LAB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvel-usb-lab}
# Modules the initramfs loads to reach the host's root; the guest loads the rest itself.
LAB_ROOT_MODULES=(virtio_pci 9pnet_virtio 9p overlay)

lab_say() { echo "--- $(date +%T) $*"; }

# The version of Debian's current kernel package (the one behind linux-image-amd64).
lab_kernel_version() {
  local package
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: linux-image-\(.*\)/\1/p' | head -n1)
  if [ -z "$package" ]; then
    apt-get update -qq >/dev/null 2>&1 || return 1
    package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: linux-image-\(.*\)/\1/p' | head -n1)
  fi
  [ -n "$package" ] && echo "$package"
}

# Sets LAB_KERNEL, LAB_GUEST (the cache folder of that kernel) and LAB_INITRD.
lab_guest_paths() {
  LAB_KERNEL=${KIT_USB_LAB_KERNEL:-$(lab_kernel_version)} || return 1
  [ -n "$LAB_KERNEL" ] || return 1
  LAB_GUEST=$LAB_CACHE/$LAB_KERNEL
  # The initramfs follows its own /init: a changed script makes a new one.
  LAB_INITRD=$LAB_GUEST/initrd-$(sha256sum "$LAB_SOURCE/tests/usb/initramfs-init" | cut -c1-12).gz
}

lab_guest_build() {
  lab_guest_paths || { echo "usb lab: no kernel package linux-image-amd64 is known to apt" >&2; return 1; }
  local kernel=$LAB_GUEST/root/boot/vmlinuz-$LAB_KERNEL
  if [ ! -f "$kernel" ]; then
    lab_say "fetching linux-image-$LAB_KERNEL into $LAB_GUEST (once)"
    local fetch
    mkdir -p "$LAB_CACHE"
    fetch=$(mktemp -d "$LAB_CACHE/fetch.XXXXXX")
    # apt's sandbox user may not write the cache folder: it downloads as the caller then.
    (cd "$fetch" && apt-get download -q "linux-image-$LAB_KERNEL" >/dev/null 2>&1) ||
      { rm -rf "$fetch"; echo "usb lab: apt-get download linux-image-$LAB_KERNEL failed" >&2; return 1; }
    dpkg-deb -x "$fetch"/linux-image-*.deb "$fetch/root"
    depmod -b "$fetch/root" "$LAB_KERNEL"
    rm -f "$fetch"/linux-image-*.deb
    rm -rf "$LAB_GUEST"
    mv "$fetch" "$LAB_GUEST"
  fi
  [ -f "$LAB_INITRD" ] && return 0
  lab_say "making the initramfs $(basename "$LAB_INITRD")"
  local tree module
  tree=$(mktemp -d)
  mkdir -p "$tree"/{bin,dev,proc,sys,newroot,modules}
  cp /bin/busybox "$tree/bin/busybox"
  cp "$LAB_SOURCE/tests/usb/initramfs-init" "$tree/init"
  for module in $(for name in "${LAB_ROOT_MODULES[@]}"; do
                    modprobe -d "$LAB_GUEST/root" -S "$LAB_KERNEL" --show-depends "$name"
                  done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }'); do
    cp "$module" "$tree/modules/"
    echo "insmod /modules/$(basename "$module")"
  done >"$tree/modules/load.sh"
  (cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet | gzip -1) >"$LAB_INITRD.part"
  mv "$LAB_INITRD.part" "$LAB_INITRD"
  rm -rf "$tree"
}

# Starts the guest in the background; the guest runs tests/usb/guest.sh with $LAB_OUT.
lab_boot() {
  lab_guest_paths || return 1
  rm -f "$LAB_OUT/monitor.in" "$LAB_OUT/monitor.out"
  mkfifo "$LAB_OUT/monitor.in" "$LAB_OUT/monitor.out"
  cat "$LAB_OUT/monitor.out" >"$LAB_OUT/monitor.log" &
  LAB_MONITOR_READER=$!
  # TCG: a KVM guest hangs at boot on a nested machine. One processor: beside other guests on a
  # busy host, a second one spends the host's time spinning on the first.
  qemu-system-x86_64 -accel tcg -m 1536 -smp 1 -nodefaults -no-reboot -display none -net none \
    -kernel "$LAB_GUEST/root/boot/vmlinuz-$LAB_KERNEL" -initrd "$LAB_INITRD" \
    -append "console=ttyS0 quiet panic=-1 kit.guest=$LAB_SOURCE/tests/usb/guest.sh kit.out=$LAB_OUT" \
    -virtfs local,path=/,mount_tag=host,security_model=passthrough,readonly=on,multidevs=remap \
    -virtfs "local,path=$LAB_OUT,mount_tag=out,security_model=passthrough,multidevs=remap" \
    -serial "file:$LAB_OUT/console.log" \
    -chardev "pipe,id=monitor,path=$LAB_OUT/monitor" -mon chardev=monitor,mode=readline \
    -device qemu-xhci,id=xhci "$@" >"$LAB_OUT/qemu.log" 2>&1 &
  LAB_QEMU=$!
}

lab_monitor() {
  lab_say "monitor: $*"
  echo "$*" >"$LAB_OUT/monitor.in"
}

lab_wait() {
  local file=$1 pattern=$2 deadline=$((SECONDS + $3))
  while [ $SECONDS -lt "$deadline" ]; do
    if [ -f "$file" ] && grep -Eq -- "$pattern" "$file"; then return 0; fi
    if ! kill -0 "$LAB_QEMU" 2>/dev/null; then
      [ -f "$file" ] && grep -Eq -- "$pattern" "$file"
      return
    fi
    sleep 0.05
  done
  return 1
}

# Waits for the guest to power off; a guest that does not is ended. 0 when it powered off.
lab_end() {
  local deadline=$((SECONDS + $1)) status=0
  while kill -0 "$LAB_QEMU" 2>/dev/null && [ $SECONDS -lt "$deadline" ]; do sleep 0.1; done
  if kill -0 "$LAB_QEMU" 2>/dev/null; then
    echo "usb lab: the guest did not power off within $1 s; it is ended" >&2
    kill "$LAB_QEMU" 2>/dev/null
    status=1
  fi
  wait "$LAB_QEMU" 2>/dev/null
  LAB_QEMU_STATUS=$?
  kill "$LAB_MONITOR_READER" 2>/dev/null
  wait "$LAB_MONITOR_READER" 2>/dev/null
  return $status
}

# lab_package SIZE [VERSION]: a firmware package in $LAB_OUT/kit (Bin/IMGQ317.BIN, Firmware.csv).
lab_package() {
  "$KIT_BUILD/tests/e2e/make-firmware-package" --size="$1" --version="${2:-1.1.0}" "$LAB_OUT/kit" >/dev/null
}

# lab_simulator NAME OPTION...: the simulated unit on a host pseudo-terminal, in the background;
# sets LAB_SIM_PTY (the path it serves) and LAB_SIM_PID. Its verdict goes to $LAB_OUT/NAME.out,
# its trace to NAME.trace.
lab_simulator() {
  local name=$1
  shift
  "$KIT_BUILD/sim/transponder-sim" --trace "$@" >"$LAB_OUT/$name.out" 2>"$LAB_OUT/$name.trace" &
  LAB_SIM_PID=$!
  helpers+=("$LAB_SIM_PID")
  local deadline=$((SECONDS + 10))
  until [ -s "$LAB_OUT/$name.out" ] || [ $SECONDS -ge $deadline ]; do sleep 0.02; done
  LAB_SIM_PTY=$(head -n1 "$LAB_OUT/$name.out")
  [[ $LAB_SIM_PTY == /dev/* ]]
}

# lab_unit_to_upgrade SIZE [OPTION...]: a package of SIZE bytes at version 1.1.0 and the unit
# (lab_simulator unit) at 1.0.0, which reports 1.1.0 once its flash holds that package's image.
lab_unit_to_upgrade() {
  lab_package "$1" 1.1.0 &&
    lab_simulator unit "${@:2}" --version=1.0.0 --version-after=1.1.0 \
      --expect="$LAB_OUT/kit/Bin/IMGQ317.BIN"
}

# Ends a simulator with SIGTERM and waits for its verdict line; 0 when its flash holds the image.
lab_simulator_verdict() {
  kill -TERM "$2" 2>/dev/null
  wait "$2"
  local status=$?
  echo "simulator $1: $(tail -n1 "$LAB_OUT/$1.out")"
  return $status
}

# The FTDI adapter of QEMU (ftdi_sio in the guest) whose line is the pseudo-terminal PTY.
lab_ftdi_devices() {
  devices+=(-chardev "serial,id=$1-line,path=$2" -device "usb-serial,id=$1,chardev=$1-line,bus=xhci.0${3:+,$3}")
}

# lab_unplug_when FILE REGEX DELAY DEVICE: once a line of FILE (the simulator's trace) matches,
# waits DELAY seconds and pulls the USB device DEVICE out (device_del); then notes "unplugged"
# for the guest.
lab_unplug_when() {
  lab_wait "$1" "$2" 120 || { echo "usb lab: no line of $(basename "$1") matched $2"; return 1; }
  sleep "$3"
  lab_monitor "device_del $4"
  note_guest unplugged
}

# Waits up to S seconds for the guest to note NAME (see note in guest.sh).
lab_await_guest() { lab_wait "$LAB_OUT/guest-notes" "^$1\$" "$2"; }
