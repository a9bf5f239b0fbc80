#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/Subscription.hpp"

// Header-only (needs kelmora_mac): the user at the computer who allows every pairing whose code is
// shown, for tests of what comes after pairing. Tests of the allowance itself go without it. Main
// thread only; the allowance follows a moment after the code shows, as a click would.
namespace kelmora::test {

class AllowEveryPairing {
 public:
  explicit AllowEveryPairing(MacReceiverService& receiver) {
    std::weak_ptr<MacReceiverService> weak = receiver.weak_from_this();
    subscription_ = receiver.pairingSAS.subscribe([weak](const std::optional<std::string>& code) {
      if (!code || code->empty()) return;
      DispatchQueue::main().async([weak, shown = *code] {
        if (auto receiver = weak.lock()) (void)receiver->allowPendingPairing(shown);
      });
    });
  }

 private:
  Subscription subscription_;
};

}  // namespace kelmora::test
