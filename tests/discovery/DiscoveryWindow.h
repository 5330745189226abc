// The upgrader's window built for discovery tests: a fresh application on a headless backend
// that records every value the progress label shows, a program folder with a firmware package,
// and the window made from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/headless/HeadlessBackend.h"
#include "wizard/MainForm.h"

namespace kit_test {

inline constexpr const char* kPackageVersion = "V2.0.1";

// Notes the value ShowProgress was given each time it repaints the progress label at once, as it
// does for every value it puts on the screen (read from LastProgressValue, which it has just set).
class ProgressRecorder : public THeadlessBackend {
 public:
  std::unique_ptr<TControlPeer> CreatePeer(TControl& control) override {
    if (&control != label_) return nullptr;
    return std::make_unique<Peer>(*value_, *this);
  }
  void Watch(TControl* label, const std::int32_t* value) {
    label_ = label;
    value_ = value;
  }
  const std::vector<int>& Shown() const { return shown_; }
  // Runs at each value shown, right after it is noted.
  void OnShown(std::function<void()> observer) { observer_ = std::move(observer); }

 private:
  class Peer : public TControlPeer {
   public:
    Peer(const std::int32_t& value, ProgressRecorder& recorder)
        : value_(value), recorder_(recorder) {}
    void PropertyChanged(std::string_view) override {}
    void Repaint() override {
      recorder_.shown_.push_back(value_);
      if (recorder_.observer_) recorder_.observer_();
    }

   private:
    const std::int32_t& value_;
    ProgressRecorder& recorder_;
  };

  TControl* label_ = nullptr;
  const std::int32_t* value_ = nullptr;
  std::vector<int> shown_;
  std::function<void()> observer_;
};

class DiscoveryWindow : public ::testing::Test {
 protected:
  DiscoveryWindow() {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("kit-discovery-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(folder_ / "Bin");
    std::ofstream(folder_ / "Bin" / "IMGQ317.BIN", std::ios::binary) << std::string(100, '\x11');
    std::ofstream(folder_ / "Bin" / "Firmware.csv", std::ios::binary)
        << "Bin\\IMGQ317.BIN," << kPackageVersion << "\r\n";
    auto backend = std::make_unique<ProgressRecorder>();
    recorder = backend.get();
    app = std::make_unique<TApplication>(std::move(backend));
    form = TObject::Create<TFormMain>(app.get(), folder_.string() + "/");
    recorder->Watch(form->LabelProgressPersent, &form->Process.LastProgressValue);
    form->Visible = true;  // the recorder's peer exists from now on
  }
  ~DiscoveryWindow() override {
    app.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The values ShowProgress put on the screen, in order.
  const std::vector<int>& ProgressShown() const { return recorder->Shown(); }

  std::filesystem::path folder_;
  ProgressRecorder* recorder = nullptr;
  std::unique_ptr<TApplication> app;
  TFormMain* form = nullptr;
};

}  // namespace kit_test
