/*
 * Binds the main window's discovery and send interfaces to the real services. Phone rows flow out
 * of discovery in reduced form for the window, while the send adapter fetches the full rows from
 * the same discovery object. Both adapters work on that one service, so the discovery adapter has
 * to be built first.
 */
#include "Mac/App/SendToPhoneShellAdapters.hpp"

#include "Mac/Security/MacIdentity.hpp"
#include "Mac/Security/TLSIdentityManager.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"

namespace kelmora {

IPhoneDiscoveryShellAdapter::IPhoneDiscoveryShellAdapter()
    : IPhoneDiscoveryShellAdapter(
          std::make_unique<MacIPhoneDiscoveryService>(MacIdentity::installationID())) {}

// `service` must not be null, since the methods dereference it unchecked.
IPhoneDiscoveryShellAdapter::IPhoneDiscoveryShellAdapter(std::unique_ptr<MacIPhoneDiscoveryService> service)
    : service_(std::move(service)) {}

std::vector<ShellAvailableIPhone> IPhoneDiscoveryShellAdapter::phones() const {
  std::vector<ShellAvailableIPhone> out;
  for (const auto& phone : service_->phones())
    out.push_back({phone.installationID, phone.displayName, phone.canConnect()});
  return out;
}

void IPhoneDiscoveryShellAdapter::updateKnownIPhones(const std::vector<ShellPairedDevice>& paired) {
  std::vector<std::pair<std::string, std::string>> known;
  for (const auto& device : paired) known.emplace_back(device.deviceID, device.name);
  service_->updateKnownIPhones(known);
}

IPhoneSendShellAdapter::IPhoneSendShellAdapter(IPhoneDiscoveryShellAdapter& discovery)
    : discovery_(discovery), model_([this] {
        // `pins_` is declared before `model_`, so the address handed out here stays valid for the
        // model's whole life.
        MacToIPhoneSendSession::Environment environment;
        environment.installationID = MacIdentity::installationID();
        environment.displayName = MacIdentity::displayName();
        environment.appVersion = PeerAppInfo::local().appVersion;
        // A failed load becomes nullopt, which leaves the session without an identity.
        environment.identity = [] {
          auto loaded = TLSIdentityManager::loadOrCreate();
          return loaded ? std::optional<TlsIdentity>(loaded->identity) : std::nullopt;
        };
        environment.pins = &pins_;
        return environment;
      }) {}

void IPhoneSendShellAdapter::setLastPhones(std::vector<ShellAvailableIPhone>) {
  model_.updatePhones(discovery_.service()->phones());
}

}  // namespace kelmora
