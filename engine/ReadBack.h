// The verification of a written image: after the data phase the unit reads its application
// area back (ReadMemory) and every data packet that it sends is compared with the image that
// went out. Only a front end that asks for it runs this step; the upgrader itself never does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/StallWatchdog.h"

namespace engine {

// How a read-back's final response leaves it.
enum class ReadBackEnd {
  Passed,  // the flash holds the image
  Failed,  // it does not, or the unit refused: Problem says why
  Again,   // the unit sent more or fewer bytes than it announced: ReadMemory is to go out again
};

// A read-back that brings another byte count than announced is tried this often in all: a unit
// that missed the host's Ack in time sends its packet twice, and the data phase carries no
// sequence numbers that would tell the copies apart.
constexpr int kReadBackAttempts = 3;

enum class ReadBackResult {
  NotRun,   // no read-back began
  Running,  // begun, not yet ended
  Passed,   // the flash holds the image
  Failed,   // refused, incomplete, or the flash differs from the image
};

class ReadBackCheck {
 public:
  // Keeps the image as it was sent, `size` bytes written from `address`, for the read-back.
  void Keep(std::unique_ptr<std::uint8_t[]> image, std::int32_t size, std::uint32_t address);
  // The read-back begins: Running, nothing answered or compared yet. Without a kept image it
  // fails at once.
  void Begin();
  // Back to NotRun, the kept image released.
  void Clear();

  // The unit's ReadMemoryResponse: whether it will send the image's bytes. A refusal, or any
  // other byte count, fails the read-back. A second answer starts the comparison again.
  bool Answer(std::uint32_t status, std::uint32_t count);
  // The payload of one data packet of the read-back, in order; bytes beyond the image count
  // but are not compared.
  void Take(std::span<const std::uint8_t> data);
  // The unit's final response: whether the flash holds the image, or whether the read-back is
  // to be tried again (it then waits for a new answer).
  ReadBackEnd Finish(std::uint32_t status);
  // Fails a running read-back for a reason found elsewhere (a refused packet, a stall).
  void Fail(std::string problem);

  ReadBackResult Result() const noexcept { return result_; }
  bool Answered() const noexcept { return answered_; }
  // The share of the image read back so far, 0 to 100.
  std::int32_t Percent() const;
  // Why the read-back failed, in one sentence; empty otherwise.
  const std::string& Problem() const noexcept { return problem_; }

  // The steps in a row at which the read-back made no progress.
  StallWatchdog Watchdog;

 private:
  void Compare(std::span<const std::uint8_t> data);
  void Failed(std::string problem);

  std::unique_ptr<std::uint8_t[]> image_;
  std::int32_t size_ = 0;
  std::uint32_t address_ = 0;
  ReadBackResult result_ = ReadBackResult::NotRun;
  bool answered_ = false;
  int attempts_ = 0;
  std::int64_t received_ = 0;
  // The first byte that differs: its offset in the image and both values.
  struct Difference {
    std::int32_t offset;
    std::uint8_t flash;
    std::uint8_t image;
  };
  std::optional<Difference> difference_;
  std::string problem_;
};

}  // namespace engine
