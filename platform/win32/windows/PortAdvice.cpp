#include "platform/win32/PortAdvice.h"

namespace win32 {

std::optional<PermissionDenied> LastOpenPermissionDenied() { return std::nullopt; }

std::optional<PortInUse> LastOpenPortInUse() { return std::nullopt; }

std::optional<std::string> ModemManagerProbedDevice(const char*) { return std::nullopt; }

}  // namespace win32
