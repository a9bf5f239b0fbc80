#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Mac/SendToPhone/MacAvailableIPhone.hpp"
#include "Platform/Observation/Signal.hpp"
#include "Platform/ServiceDiscovery/ServiceBrowser.hpp"

namespace kelmora {

// Finds the phones on the local network that can receive files from this computer and merges them
// with the paired phones into one sorted list. Reads advertisements only: it opens no connection.
//
// Threads: main queue only; the browser's events are delivered there. Each change of the result set
// rebuilds and republishes the list (`changes`). One phone seen in several advertisements is one row:
// its most recently resolved advertisement wins, and of that one's results IPv4 first, then the lowest
// interface index. When the
// daemon is missing or goes away, the browser is made again after `retryDelay`. At most
// `maximumServices` results are tracked; further ones are ignored until some go.
class MacIPhoneDiscoveryService {
 public:
  static constexpr std::size_t maximumServices = 256;
  static constexpr std::string_view serviceType = "_kelmora._tcp";

  // One resolved advertisement, as the browser reports it.
  struct BrowseResult {
    NWEndpointBox endpoint;
    TxtRecord txt;
    // When the browser last resolved it, counted up: of two advertisements under one id the newer is
    // where the phone is now (a phone that restarted its app may advertise under another name and port
    // while the old advertisement lingers without its goodbye).
    std::uint64_t resolvedOrder = 0;
  };
  // Makes a browser whose events go to the handler on the main queue; the real one over Avahi by default.
  using BrowserFactory = std::function<std::expected<std::unique_ptr<ServiceBrowser>, ServiceDiscoveryError>(
      ServiceBrowser::EventHandler)>;

  // `localInstallationID` is this computer's own, whose advertisements are never listed.
  explicit MacIPhoneDiscoveryService(std::string localInstallationID, BrowserFactory factory = {},
                                     std::chrono::milliseconds retryDelay = std::chrono::seconds(5));
  ~MacIPhoneDiscoveryService();
  MacIPhoneDiscoveryService(const MacIPhoneDiscoveryService&) = delete;
  MacIPhoneDiscoveryService& operator=(const MacIPhoneDiscoveryService&) = delete;

  // Starts the browser unless one runs (or a retry is pending).
  void start();
  // Stops browsing and forgets every advertisement: paired phones stay, as offline.
  void stop();
  bool hasBrowser() const { return browsing_; }
  // Replaces the paired phones (device id -> name); a later duplicate id wins, empty ids are ignored.
  void updateKnownIPhones(const std::vector<std::pair<std::string, std::string>>& paired);

  const std::vector<MacAvailableIPhone>& phones() const { return phones_; }
  std::vector<MacAvailableIPhone> availablePhones() const;
  std::vector<MacAvailableIPhone> offlineKnownPhones() const;
  std::optional<MacAvailableIPhone> phone(const std::string& installationID) const;
  const Signal<>& changes() const { return changes_; }

  // Applies a complete result set (the browser's, or a test's) and republishes.
  void applyBrowseResults(std::vector<BrowseResult> results);

 private:
  struct LiveIPhone {
    std::string installationID;
    std::string bonjourName;
    std::optional<std::string> displayName;
    NWEndpointBox endpoint;
    std::optional<std::uint16_t> protocolMin;
    std::optional<std::uint16_t> protocolMax;
    ProtocolCompatibility::Outcome compatibility;
  };
  using ResultKey = std::tuple<std::string, int, std::string>;  // instance name, interface, address

  void startBrowser();
  void handle(const ServiceBrowser::Event& event);
  void scheduleRetry();
  void rebuild();

  std::string localInstallationID_;
  BrowserFactory factory_;
  std::chrono::milliseconds retryDelay_;
  std::unique_ptr<ServiceBrowser> browser_;
  bool browsing_ = false;
  std::uint64_t generation_ = 0;  // drops a retry scheduled before a stop
  std::uint64_t resolvedCount_ = 0;
  std::map<ResultKey, BrowseResult> results_;
  std::vector<LiveIPhone> live_;
  std::map<std::string, std::string> knownNames_;
  std::vector<MacAvailableIPhone> phones_;
  Signal<> changes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelmora
