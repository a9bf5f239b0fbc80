#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

// Header-only (needs kelmora_mac and the scripted phone): the receiver as the application builds it,
// behind the shell's adapter, on a loopback port, with the taking of each connection's pairing code
// held back until the test releases it. What the 80 ms code delay leaves to chance (a second phone's
// hello arriving before its own code exists) is then an order the test chooses. With
// `Codes::afterTheDelay` the codes are taken as in the application, `pairingCodeDelay` after each
// connection is ready, on the main queue's clock (a MainQueueTestClock made before the harness moves
// it). Phones wait by driving the main queue. Main thread only.
namespace kelmora::test {

class ShellPairingHarness {
 public:
  enum class Codes { heldUntilReleased, afterTheDelay };

  explicit ShellPairingHarness(Codes codes = Codes::heldUntilReleased) {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    if (codes == Codes::heldUntilReleased) {
      options.schedulePairingCode = [this](std::function<void()> take) {
        heldCodes_.push_back(std::move(take));
      };
    }
    adapter_ = std::make_unique<MacReceiverShellAdapter>(std::move(options));
  }
  // The user at the computer allows every pairing from now on (tests of the allowance go without).
  void allowEveryPairing() { allowance_ = std::make_unique<AllowEveryPairing>(adapter_->service()); }
  ~ShellPairingHarness() {
    for (auto& phone : phones_) phone->close();
    allowance_.reset();
    adapter_.reset();
    MainQueue::runUntilIdle();
  }
  ShellPairingHarness(const ShellPairingHarness&) = delete;
  ShellPairingHarness& operator=(const ShellPairingHarness&) = delete;

  MacReceiverShellAdapter& adapter() { return *adapter_; }

  bool listen() {
    adapter_->start();
    return MainQueue::runUntil([&] { return adapter_->isListening(); }, std::chrono::seconds(10));
  }

  // A phone connected and through its TLS handshake.
  std::shared_ptr<ScriptedPhone> connect(std::string deviceID, std::string name) {
    ScriptedPhone::Options options;
    options.deviceID = std::move(deviceID);
    options.deviceName = std::move(name);
    options.wait = [](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
      return MainQueue::runUntil(condition, timeout);
    };
    auto phone = ScriptedPhone::connect(
        {"127.0.0.1", adapter_->service().advertisedServicePort().value_or(0)}, std::move(options));
    EXPECT_TRUE(phone->waitUntilReady());
    phones_.push_back(phone);
    return phone;
  }

  // Waits until `count` codes are held (each ready connection holds one).
  bool waitForHeldCodes(std::size_t count) {
    return MainQueue::runUntil([&] { return heldCodes_.size() >= count; }, std::chrono::seconds(10));
  }
  // Takes every held code now, in the order the connections became ready.
  void releaseCodes() {
    while (!heldCodes_.empty()) {
      auto take = std::move(heldCodes_.front());
      heldCodes_.pop_front();
      take();
    }
    MainQueue::runUntilIdle();
  }
  std::size_t heldCodes() const { return heldCodes_.size(); }

  // Every pair result `phone` received and nobody took yet, decoded, oldest first.
  static std::vector<PairResultPayload> takePairResults(ScriptedPhone& phone) {
    std::vector<PairResultPayload> results;
    while (auto frame = phone.take(MessageType::pairResult)) {
      if (auto result = ScriptedPhone::decode<PairResultPayload>(*frame)) results.push_back(*result);
    }
    return results;
  }

 private:
  XdgSandbox sandbox_;
  std::deque<std::function<void()>> heldCodes_;
  std::unique_ptr<MacReceiverShellAdapter> adapter_;
  std::unique_ptr<AllowEveryPairing> allowance_;
  std::vector<std::shared_ptr<ScriptedPhone>> phones_;
};

}  // namespace kelmora::test
