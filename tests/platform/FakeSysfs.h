// A sysfs tree of serial devices in a temporary folder, laid out as the kernel lays out /sys, for
// the layer to scan through KIT_SYSFS_ROOT. Device nodes go into the "dev" folder beside it.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kit_test {

struct UsbPort {
  std::string tty;                         // "ttyUSB0", "ttyACM0"
  std::string busPath;                     // "1-2": the socket the device is in
  std::string vendor;                      // "0403"
  std::string product;                     // "6001"
  std::optional<std::string> serial;
  std::optional<std::string> productName;  // the USB product string
  std::string driver = "ftdi_sio";
  int interface = 0;
  int interfaces = 1;
  int portNumber = 0;
};

class FakeSysfs {
 public:
  FakeSysfs() {
    std::string pattern = ::testing::TempDir() + "kit-sysfs-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    base_ = pattern;
    std::filesystem::create_directories(base_ / "sys" / "class" / "tty");
    std::filesystem::create_directories(base_ / "dev");
  }
  ~FakeSysfs() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  std::string root() const { return (base_ / "sys").string(); }
  std::string node(const std::string& tty) const { return (base_ / "dev" / tty).string(); }

  // Makes this tree the one the layer scans.
  void Use() const { ASSERT_EQ(setenv("KIT_SYSFS_ROOT", root().c_str(), 1), 0); }

  // A usb-serial adapter (ttyUSB): the tty's device is the usb-serial port below the interface.
  void AddUsbSerial(const UsbPort& port) {
    auto interface = UsbInterface(port);
    auto serialPort = interface / port.tty;
    Bind(serialPort, "usb-serial", port.driver);
    Write(serialPort / "port_number", std::to_string(port.portNumber));
    AddTty(serialPort, port.tty);
  }

  // A CDC-ACM device (ttyACM): the tty's device is the USB interface itself.
  void AddAcm(const UsbPort& port) { AddTty(UsbInterface(port), port.tty); }

  // A UART of the PC's serial driver behind the serial core's port layer, as Linux 6 shows it.
  void AddUart(const std::string& tty, int type) {
    const std::string pnp = "00:0" + std::to_string(uarts_++);
    auto controller = Devices() / "pnp0" / pnp;
    Bind(controller, "pnp", "serial");
    Bind(controller / (pnp + ":0"), "serial-base", "ctrl");
    auto port = controller / (pnp + ":0") / (pnp + ":0.0");
    Bind(port, "serial-base", "port");
    AddTty(port, tty);
    Write(TtyDir(port, tty) / "type", std::to_string(type));
  }

  // A terminal without hardware (a virtual console): no device link.
  void AddVirtual(const std::string& tty) {
    auto dir = Devices() / "virtual" / "tty" / tty;
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink(dir, Class() / tty);
  }

  // The device goes away, as when its cable is pulled: its tty and its node disappear.
  void Unplug(const std::string& tty) const {
    std::filesystem::remove(Class() / tty);
    std::filesystem::remove(base_ / "dev" / tty);
  }

  // The device node, a link to the device that carries the bytes (a pseudo-terminal).
  void LinkNode(const std::string& tty, const std::string& target) const {
    std::filesystem::create_symlink(target, base_ / "dev" / tty);
  }

 private:
  std::filesystem::path Devices() const { return base_ / "sys" / "devices"; }
  std::filesystem::path Class() const { return base_ / "sys" / "class" / "tty"; }

  static std::filesystem::path TtyDir(const std::filesystem::path& device, const std::string& tty) {
    return device / "tty" / tty;
  }

  std::filesystem::path UsbInterface(const UsbPort& port) {
    auto device = Devices() / "pci0000:00" / "0000:00:14.0" / "usb1" / port.busPath;
    Bind(device, "usb", "usb");
    Write(device / "idVendor", port.vendor);
    Write(device / "idProduct", port.product);
    Write(device / "bNumInterfaces", " " + std::to_string(port.interfaces));
    if (port.serial) Write(device / "serial", *port.serial);
    if (port.productName) Write(device / "product", *port.productName);
    char number[3];
    std::snprintf(number, sizeof number, "%02x", port.interface);
    auto interface = device / (port.busPath + ":1." + std::to_string(port.interface));
    Bind(interface, "usb", port.driver);
    Write(interface / "bInterfaceNumber", number);
    return interface;
  }

  void AddTty(const std::filesystem::path& device, const std::string& tty) {
    auto dir = TtyDir(device, tty);
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink(device, dir / "device");
    Write(dir / "dev", "188:0");
    std::filesystem::create_symlink(dir, Class() / tty);
  }

  // A device folder with its subsystem and driver links.
  void Bind(const std::filesystem::path& dir, const std::string& bus, const std::string& driver) {
    std::filesystem::create_directories(dir);
    auto drivers = base_ / "sys" / "bus" / bus / "drivers" / driver;
    std::filesystem::create_directories(drivers);
    if (!std::filesystem::is_symlink(dir / "subsystem")) {
      std::filesystem::create_symlink(base_ / "sys" / "bus" / bus, dir / "subsystem");
      std::filesystem::create_symlink(drivers, dir / "driver");
    }
  }

  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text << "\n";
  }

  std::filesystem::path base_;
  int uarts_ = 0;
};

}  // namespace kit_test
