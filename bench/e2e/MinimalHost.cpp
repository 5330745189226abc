// minimal_host DEVICE IMAGE [--verify]
//
// The least a host can do to write an image through the unit's bootloader, as the measure the
// kit's front ends are held against: one thread, blocking reads and writes on the terminal
// device, no events, no loop, no log. Each step writes its packet and reads the answer it waits
// for; each data packet goes out as soon as the Ack of the one before has been read. The unit
// must be in its bootloader, with the default key (all 0xFF). With --verify the flash is read
// back (ReadMemory) and compared before the Reset. Exit status: 0 the image was written (and
// read back the same), 1 the unit refused, the line failed or the read-back differs, 2 usage or
// an image that cannot be read.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/BootPacket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kResponseSize = 18;
constexpr std::size_t kPingResponseSize = 10;
constexpr std::uint32_t kSectorSize = 4096;
constexpr std::uint32_t kStatusOffset = engine::kParametersOffset;

class Line {
 public:
  explicit Line(const char* path) : fd_(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error(std::string("cannot open ") + path);
    termios settings{};
    tcgetattr(fd_, &settings);
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200);
    tcsetattr(fd_, TCSANOW, &settings);
    tcflush(fd_, TCIFLUSH);
  }
  ~Line() { ::close(fd_); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  void Write(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t done = 0; done < count;) {
      const ssize_t written = ::write(fd_, bytes + done, count - done);
      if (written <= 0) throw std::runtime_error("the line failed on a write");
      done += static_cast<std::size_t>(written);
    }
  }
  // Blocks until all `count` bytes have come.
  Bytes Read(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t done = 0; done < count;) {
      const ssize_t got = ::read(fd_, bytes.data() + done, count - done);
      if (got <= 0) throw std::runtime_error("the line failed on a read");
      done += static_cast<std::size_t>(got);
    }
    return bytes;
  }
  void Ack() { Write(engine::ShortPacket(engine::Ack).data(), 2); }
  void ExpectAck() {
    if (Read(2) != Bytes{engine::kStartByte, engine::Ack}) {
      throw std::runtime_error("the unit did not acknowledge a packet");
    }
  }

 private:
  int fd_;
};

// Sends a command, takes the unit's Ack and its response, answers the response with an Ack and
// returns the response's status.
std::uint32_t Command(Line& line, std::uint8_t tag, std::uint32_t first, std::uint32_t second) {
  engine::BootPacket area = engine::NewCommandArea();
  const auto parameters = engine::ParameterBytes(first, second);
  const std::int32_t parameterBytes = tag == engine::Reset ? 0 : 8;
  const std::uint8_t flags = tag == engine::WriteMemory ? engine::kFlagDataPhase : 0;
  const auto size =
      engine::BuildCommandPacket(area, tag, flags, parameters.data(), parameterBytes);
  line.Write(area.data(), static_cast<std::size_t>(size));
  line.ExpectAck();
  const Bytes response = line.Read(kResponseSize);
  line.Ack();
  return engine::ReadLittleEndian32(&response[kStatusOffset]);
}

void Require(std::uint32_t status, const char* step) {
  if (status != 0) {
    throw std::runtime_error(std::string(step) + " failed with status " + std::to_string(status));
  }
}

void WriteImage(Line& line, const Bytes& image) {
  const auto size = static_cast<std::uint32_t>(image.size());
  const std::uint32_t erased = (size + kSectorSize - 1) / kSectorSize * kSectorSize;
  Require(Command(line, engine::FlashSecurityDisable, 0xFFFFFFFF, 0xFFFFFFFF), "unlock");
  Require(Command(line, engine::FlashEraseRegion, engine::kImageFlashAddress, erased), "erase");
  Require(Command(line, engine::WriteMemory, engine::kImageFlashAddress, size), "write");
  engine::BootPacket area{};
  for (std::size_t at = 0; at < image.size(); at += engine::kMaxDataPayload) {
    const auto count =
        static_cast<std::int32_t>(std::min<std::size_t>(engine::kMaxDataPayload, size - at));
    const auto packet = engine::BuildDataPacket(area, &image[at], count);
    line.Write(area.data(), static_cast<std::size_t>(packet));
    line.ExpectAck();
  }
  const Bytes final = line.Read(kResponseSize);
  line.Ack();
  Require(engine::ReadLittleEndian32(&final[kStatusOffset]), "the data phase");
}

// Reads the flash back packet by packet, each acknowledged; whether it holds the image.
bool ReadBack(Line& line, const Bytes& image) {
  const auto size = static_cast<std::uint32_t>(image.size());
  Require(Command(line, engine::ReadMemory, engine::kImageFlashAddress, size), "read-back");
  Bytes flash;
  while (flash.size() < image.size()) {
    const Bytes header = line.Read(engine::kFramedHeaderSize);
    const Bytes payload = line.Read(engine::ReadLittleEndian16(&header[engine::kLengthOffset]));
    line.Ack();
    flash.insert(flash.end(), payload.begin(), payload.end());
  }
  const Bytes final = line.Read(kResponseSize);
  line.Ack();
  Require(engine::ReadLittleEndian32(&final[kStatusOffset]), "the read-back");
  return flash == image;
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool verify = argc == 4 && std::strcmp(argv[3], "--verify") == 0;
  if (argc != 3 && !verify) {
    std::fprintf(stderr, "usage: minimal_host DEVICE IMAGE [--verify]\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  const Bytes image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!file.is_open()) {
    std::fprintf(stderr, "minimal_host: cannot read %s\n", argv[2]);
    return 2;
  }
  try {
    Line line(argv[1]);
    line.Write(engine::ShortPacket(engine::Ping).data(), 2);
    line.Read(kPingResponseSize);
    WriteImage(line, image);
    const bool same = !verify || ReadBack(line, image);
    Command(line, engine::Reset, 0, 0);
    if (!same) std::fprintf(stderr, "minimal_host: the flash differs from the image\n");
    return same ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "minimal_host: %s\n", error.what());
    return 1;
  }
}
