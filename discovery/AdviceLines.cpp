#include "discovery/AdviceLines.h"

namespace discovery {
namespace {

std::string PortAndDevice(int port, const std::string& device) {
  return "device search: COM" + std::to_string(port) + " (" + device + ")";
}

std::string Skipped(int port, const std::string& device) {
  return PortAndDevice(port, device) + " is skipped: ";
}

// "process 1234 (minicom)", or without the name where it could not be read.
std::string Process(const win32::PortInUse& inUse) {
  std::string process = "process " + std::to_string(*inUse.pid);
  return inUse.program.empty() ? process : process + " (" + inUse.program + ")";
}

std::string ModemManagerProbes() {
  return "it probes new CDC-ACM devices with AT commands for a while after they appear.";
}

std::string UdevRuleAgainstModemManager() {
  return std::string("install the kit's udev rule ") + kUdevRulesFile +
         " with the unit's adapter in its list, which keeps ModemManager away.";
}

}  // namespace

std::string PermissionAdviceLine(int port, const win32::PermissionDenied& denied) {
  const std::string rule = std::string("the kit's udev rule ") + kUdevRulesFile +
                           " with the unit's adapter in its list";
  const std::string line = Skipped(port, denied.device) + "you may not open it";
  if (denied.groupMayUse) {
    const std::string join = ". Its group " + denied.group +
                             " may: join it with \"sudo usermod -aG " + denied.group +
                             " $USER\" and log out and in again";
    return line + join + (denied.usbDevice ? ", or install " + rule + "." : ".");
  }
  const std::string neither = line + ", and neither may its group " + denied.group + ". ";
  if (denied.usbDevice) return neither + "Install " + rule + ", then plug the adapter in again.";
  return neither +
         "Ask the administrator of this machine to give it to the group dialout with read and "
         "write access, as Debian does for serial ports, and to add you to that group.";
}

std::string PortInUseLine(int port, const win32::PortInUse& inUse) {
  const std::string line = Skipped(port, inUse.device);
  switch (inUse.how) {
    case win32::PortInUse::How::kLockFile:
      if (!inUse.pid) {
        return line + "its lock file " + inUse.lockFile +
               " names no process, so it counts as in use. If no program uses the port, remove "
               "that file.";
      }
      return line + Process(inUse) + " holds it, as its lock file " + inUse.lockFile +
             " says. Close that program and search again; if it does not use the port, remove "
             "the lock file.";
    case win32::PortInUse::How::kFlock:
      if (!inUse.pid) {
        return line + "another program holds it with an flock; which one is unknown.";
      }
      return line + Process(inUse) +
             " holds it with an flock. Close that program and search again.";
    case win32::PortInUse::How::kExclusiveMode:
      return line +
             "another program holds it in exclusive mode (TIOCEXCL); which one is unknown. Close "
             "it and search again.";
  }
  return line + "another program holds it.";
}

std::string ModemManagerAdviceLine(int port, const std::string& device) {
  return PortAndDevice(port, device) +
         " did not answer while ModemManager is running, which may be the cause: " +
         ModemManagerProbes() + " Wait half a minute and press Start again, or " +
         UdevRuleAgainstModemManager();
}

std::string ModemManagerUpgradeAdviceLine(int port, const std::string& device) {
  return "upgrade: COM" + std::to_string(port) + " (" + device + ")" +
         " stopped answering while ModemManager is running, which may be the cause: " +
         ModemManagerProbes() +
         " Wait half a minute and upgrade again (the unit waits in its bootloader), or " +
         UdevRuleAgainstModemManager();
}

}  // namespace discovery
