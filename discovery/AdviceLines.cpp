#include "discovery/AdviceLines.h"

namespace discovery {
namespace {

std::string PortAndDevice(int port, const std::string& device) {
  return "COM" + std::to_string(port) + " (" + device + ")";
}

std::string ModemManagerProbes() {
  return "it probes new CDC-ACM devices with AT commands for a while after they appear.";
}

std::string UdevRuleAgainstModemManager() {
  return std::string("install the kit's udev rule ") + kUdevRulesFile +
         " with the unit's adapter in its list, which keeps ModemManager away.";
}

}  // namespace

std::string PermissionAdviceLine(int port, const std::string& device, const std::string& group,
                                 bool groupMayUse) {
  const std::string rule = std::string("the kit's udev rule ") + kUdevRulesFile +
                           " with the unit's adapter in its list";
  std::string line = "device search: " + PortAndDevice(port, device) +
                     " is skipped: you may not open it";
  if (groupMayUse) {
    return line + ". Its group " + group + " may: join it with \"sudo usermod -aG " + group +
           " $USER\" and log out and in again, or install " + rule + ".";
  }
  return line + ", and neither may its group " + group + ". Install " + rule +
         ", then plug the adapter in again.";
}

std::string ModemManagerAdviceLine(int port, const std::string& device) {
  return "device search: " + PortAndDevice(port, device) +
         " did not answer while ModemManager is running, which may be the cause: " +
         ModemManagerProbes() + " Wait half a minute and press Start again, or " +
         UdevRuleAgainstModemManager();
}

std::string ModemManagerUpgradeAdviceLine(int port, const std::string& device) {
  return "upgrade: " + PortAndDevice(port, device) +
         " stopped answering while ModemManager is running, which may be the cause: " +
         ModemManagerProbes() +
         " Wait half a minute and upgrade again (the unit waits in its bootloader), or " +
         UdevRuleAgainstModemManager();
}

}  // namespace discovery
