#pragma once
// Collects what one device's worker shows in the protocol viewer: the frames
// it sent and received (bytes as on the wire) and its connection events, each
// with the tick at which the worker showed it.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_log.h"
#include "platform/clock.h"

namespace kdw::test {

class FrameCapture {
 public:
  struct Entry {
    char kind;                  // 'T' sent, 'R' received, 'E' event
    std::vector<uint8_t> bytes; // frames
    std::string text;           // events
    uint32_t tick = 0;          // the tick when it was shown (its first line)
  };

  explicit FrameCapture(int device) {
    SetViewerSink([this](int, const std::string& text) { OnLine(text); });
    SetViewerDevice(device);
    SetViewerOpen(true);
    SetViewerDisplayRunning(true);
  }
  ~FrameCapture() {
    SetViewerDisplayRunning(false);
    SetViewerOpen(false);
    SetViewerDevice(-1);
    SetViewerSink(nullptr);
  }
  FrameCapture(const FrameCapture&) = delete;
  FrameCapture& operator=(const FrameCapture&) = delete;

  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  std::vector<std::vector<uint8_t>> Sent() {
    std::vector<std::vector<uint8_t>> out;
    for (auto& e : Entries())
      if (e.kind == 'T') out.push_back(e.bytes);
    return out;
  }
  int CountEvents(const std::string& text) {
    int n = 0;
    for (auto& e : Entries()) n += e.kind == 'E' && e.text == text;
    return n;
  }
  std::vector<uint32_t> EventTicks(const std::string& text) {
    std::vector<uint32_t> out;
    for (auto& e : Entries())
      if (e.kind == 'E' && e.text == text) out.push_back(e.tick);
    return out;
  }
  // Waits (real time, bounded) until pred() holds.
  template <class Pred>
  static bool WaitFor(Pred pred, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
  }

 private:
  void OnLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (text.empty()) {   // the blank line after a frame or an event
      open_ = false;
      return;
    }
    const bool tx = text.rfind("TX :", 0) == 0, rx = text.rfind("RX :", 0) == 0;
    if (!tx && !rx) {
      entries_.push_back({'E', {}, text, kdw::TickCount()});
      return;
    }
    if (!open_) {
      entries_.push_back({tx ? 'T' : 'R', {}, {}, kdw::TickCount()});
      open_ = true;
    }
    // "TX : " then " %02x" per byte.
    for (size_t i = 5; i + 2 < text.size(); i += 3) {
      if (text[i] != ' ') break;
      entries_.back().bytes.push_back(
          static_cast<uint8_t>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16)));
    }
  }

  std::mutex mutex_;
  std::vector<Entry> entries_;
  bool open_ = false;
};

}  // namespace kdw::test
