#pragma once

#include <memory>
#include <vector>

#include "Mac/Security/IPhonePeerKeyPins.hpp"
#include "Mac/SendToPhone/MacIPhoneDiscoveryService.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendService.hpp"
#include "Mac/Shell/ShellReceiver.hpp"

namespace kelmora {

// The main window's view of phone discovery, over the real service. Main queue only.
class IPhoneDiscoveryShellAdapter : public ShellIPhoneDiscovery {
 public:
  // Discovery through the system's mDNS daemon, skipping this computer's own advertisement.
  IPhoneDiscoveryShellAdapter();
  explicit IPhoneDiscoveryShellAdapter(std::unique_ptr<MacIPhoneDiscoveryService> service);

  const Signal<>& changes() const override { return service_->changes(); }
  std::vector<ShellAvailableIPhone> phones() const override;
  bool hasBrowser() const override { return service_->hasBrowser(); }
  void startBrowser() override { service_->start(); }
  void stop() override { service_->stop(); }
  void updateKnownIPhones(const std::vector<ShellPairedDevice>& paired) override;

  MacIPhoneDiscoveryService* service() override { return service_.get(); }

 private:
  std::unique_ptr<MacIPhoneDiscoveryService> service_;
};

// The main window's view of the send model. The phone list it is handed carries no endpoints, so the
// model takes the full rows from discovery. Main queue only; `discovery` outlives this object.
class IPhoneSendShellAdapter : public ShellIPhoneSend {
 public:
  explicit IPhoneSendShellAdapter(IPhoneDiscoveryShellAdapter& discovery);

  void setLastPhones(std::vector<ShellAvailableIPhone> phones) override;
  void refreshSelectionAvailability() override { model_.refreshSelectionAvailability(); }
  void cancel() override { model_.cancel(); }

  MacToIPhoneSendService* sendModel() override { return &model_; }

 private:
  IPhoneDiscoveryShellAdapter& discovery_;
  IPhonePeerKeyPins pins_ = IPhonePeerKeyPins::standard();
  MacToIPhoneSendService model_;
};

}  // namespace kelmora
