/*
 * Turns browser events into the sorted list of phones a send can go to. Each event updates a table
 * of resolved addresses, whose contents are ranked, filtered and reduced to one entry per phone;
 * rebuild then merges these with the paired phones and announces the new rows. Pairing changes
 * enter at rebuild directly, without a new browse. When the browser cannot be made or reports its
 * loss, a delayed retry on the main queue makes another until stop is called. The browser's
 * callbacks and the retries use the main queue, and the state has no lock of its own.
 */
#include "Mac/SendToPhone/MacIPhoneDiscoveryService.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>

#include "Mac/Foundation/L.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Link/KelmoraBonjourTXT.hpp"
#include "Shared/Text/TextCollator.hpp"

namespace kelmora {
namespace {

bool isIPv4(const NWEndpointBox& endpoint) {
  // A colon occurs in every numeric IPv6 address and in no IPv4 one.
  return endpoint.address.find(':') == std::string::npos;
}

// The order in which results of one phone compete: the advertisement resolved last first (where the
// phone is now), then within it IPv4 before IPv6, then the lowest interface index.
void sortByPreference(std::vector<MacIPhoneDiscoveryService::BrowseResult>& results) {
  std::map<std::string, std::uint64_t> newest;  // per advertisement: its latest resolution
  for (const auto& r : results) {
    // The latest resolution counts for the whole advertisement. If A has IPv4 at 3 and IPv6 at 5
    // and B has an address at 4, both of A's go before B's, and A's IPv4 comes first although it
    // was resolved earlier.
    auto& latest = newest[r.endpoint.serviceName];
    latest = std::max(latest, r.resolvedOrder);
  }
  const auto key = [&](const MacIPhoneDiscoveryService::BrowseResult& r) {
    // Tuples compare ascending, so the complement puts the highest count first: ~5 is less than
    // ~4. In the same way the negated test gives IPv4 false, which sorts before true. The
    // endpoint's text settles what is left, so the order does not depend on the input.
    return std::tuple(~newest[r.endpoint.serviceName], !isIPv4(r.endpoint), r.endpoint.interfaceIndex,
                      r.endpoint.text());
  };
  std::stable_sort(results.begin(), results.end(),
                   [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

}  // namespace

MacIPhoneDiscoveryService::MacIPhoneDiscoveryService(std::string localInstallationID, BrowserFactory factory,
                                                     std::chrono::milliseconds retryDelay)
    : localInstallationID_(std::move(localInstallationID)),
      factory_(std::move(factory)),
      retryDelay_(retryDelay) {
  // A given factory replaces the real browser; the default one delivers its events on the main
  // queue.
  if (!factory_) {
    factory_ = [](ServiceBrowser::EventHandler handler) {
      return ServiceBrowser::make(std::string(serviceType), callbacksOn(DispatchQueue::main()),
                                  std::move(handler));
    };
  }
}

MacIPhoneDiscoveryService::~MacIPhoneDiscoveryService() {
  *alive_ = false;
}

void MacIPhoneDiscoveryService::start() {
  if (browsing_) return;
  browsing_ = true;
  startBrowser();
}

void MacIPhoneDiscoveryService::startBrowser() {
  std::weak_ptr<bool> alive = alive_;
  auto made = factory_([this, alive](const ServiceBrowser::Event& event) {
    // The weak pointer expires with the service, so a late event does not touch a destroyed
    // object.
    if (alive.lock()) handle(event);
  });
  if (!made) {
    scheduleRetry();
    return;
  }
  browser_ = std::move(*made);
}

void MacIPhoneDiscoveryService::scheduleRetry() {
  browser_.reset();
  std::weak_ptr<bool> alive = alive_;
  // Remembered so that a stop voids this retry, even if start is called again before the delay is
  // over; otherwise the old retry could act for the new run.
  const auto generation = generation_;
  DispatchQueue::main().asyncAfter(retryDelay_, [this, alive, generation] {
    if (!alive.lock() || generation != generation_ || !browsing_ || browser_) return;
    startBrowser();
  });
}

void MacIPhoneDiscoveryService::stop() {
  // Voids pending retries. The final rebuild leaves only paired phones, shown as offline.
  ++generation_;
  browser_.reset();
  browsing_ = false;
  results_.clear();
  live_.clear();
  rebuild();
}

void MacIPhoneDiscoveryService::handle(const ServiceBrowser::Event& event) {
  if (const auto* resolved = std::get_if<ServiceBrowser::Resolved>(&event)) {
    const auto& s = resolved->service;
    // One advertisement has an entry for each interface and address, so IPv4 and IPv6 stay side by
    // side and a repeated resolution overwrites its own entry.
    ResultKey key{s.name, s.interfaceIndex, s.address};
    // At the limit new entries are refused, while known ones can still be updated.
    if (!results_.contains(key) && results_.size() >= maximumServices) return;
    // Only numeric addresses are kept: a link-local IPv6 address needs its interface to be reached.
    auto address = s.address;
    if (address.starts_with("fe80:") && address.find('%') == std::string::npos)
      address += "%" + std::to_string(s.interfaceIndex);
    results_[key] = {
        {s.name, s.type, s.domain, address, s.port, static_cast<std::uint32_t>(s.interfaceIndex)},
        s.txt,
        ++resolvedCount_};
  } else if (const auto* removed = std::get_if<ServiceBrowser::Removed>(&event)) {
    // The event names no address, so all addresses of that service on that interface go; the same
    // service on another interface stays.
    std::erase_if(results_, [&](const auto& entry) {
      return std::get<0>(entry.first) == removed->name && std::get<1>(entry.first) == removed->interfaceIndex;
    });
  } else {
    // The daemon went away: what it reported can no longer be trusted to be there.
    results_.clear();
    // The event still runs on to the end with an empty table, so the live phones leave the list
    // now and not only after the retry.
    scheduleRetry();
  }
  std::vector<BrowseResult> set;
  set.reserve(results_.size());
  for (const auto& [key, result] : results_) set.push_back(result);
  applyBrowseResults(std::move(set));
}

void MacIPhoneDiscoveryService::applyBrowseResults(std::vector<BrowseResult> results) {
  // Must come before the loop, which keeps the first result of each phone and skips the others.
  sortByPreference(results);
  std::vector<LiveIPhone> live;
  for (const auto& result : results) {
    // Without a TXT record nothing tells whose advertisement this is or what it supports.
    if (result.txt.empty()) continue;
    BonjourTxtRecord record;
    for (const auto& [key, value] : result.txt) record.push_back({key, value});
    const auto txt = KelmoraBonjourTXT::parse(record);
    if (KelmoraBonjourTXT::isLocalAdvertisement(txt.macInstanceID, localInstallationID_)) continue;
    if (!ProtocolCompatibility::shouldIncludeInMacToIPhoneDiscovery(txt.platform, txt.protocolMax)) continue;
    const auto bonjourName =
        result.endpoint.isService() ? result.endpoint.serviceName : result.endpoint.text();
    // The announced id is preferred because it can match a paired phone; the name is only a
    // fallback.
    const auto key = txt.macInstanceID.value_or(bonjourName);
    if (std::any_of(live.begin(), live.end(), [&](const LiveIPhone& p) { return p.installationID == key; }))
      continue;
    PeerAppInfo peer;
    peer.appVersion = txt.appVersion;
    peer.protocolMin = txt.protocolMin;
    peer.protocolMax = txt.protocolMax;
    // The highest announced version is used, then the lowest, then 5: a phone that announces only
    // a minimum of 7 is treated as 7.
    peer.protocolVersion = txt.protocolMax.value_or(txt.protocolMin.value_or(5));
    peer.platform = txt.platform;
    live.push_back({key, bonjourName, txt.displayName, result.endpoint, txt.protocolMin, txt.protocolMax,
                    ProtocolCompatibility::negotiate(PeerAppInfo::local(), peer)});
  }
  live_ = std::move(live);
  rebuild();
}

void MacIPhoneDiscoveryService::updateKnownIPhones(
    const std::vector<std::pair<std::string, std::string>>& paired) {
  std::map<std::string, std::string> known;
  for (const auto& [id, name] : paired)
    if (!id.empty()) known[id] = name;
  knownNames_ = std::move(known);
  rebuild();
}

void MacIPhoneDiscoveryService::rebuild() {
  std::vector<MacAvailableIPhone> rows;
  for (const auto& phone : live_) {
    // An empty announced name counts as none, and the name is then derived from the advertisement.
    const auto name = phone.displayName && !phone.displayName->empty()
                          ? *phone.displayName
                          : AppBrand::computerName(phone.bonjourName);
    rows.push_back({phone.installationID, name, phone.endpoint, phone.protocolMin, phone.protocolMax,
                    knownNames_.contains(phone.installationID) ? MacAvailableIPhone::Presence::known
                                                               : MacAvailableIPhone::Presence::nearby,
                    phone.compatibility});
  }
  for (const auto& [id, name] : knownNames_) {
    // A paired phone that is live already has its row; a second one would break the rule of one
    // row per id.
    if (std::any_of(live_.begin(), live_.end(), [&](const LiveIPhone& p) { return p.installationID == id; }))
      continue;
    // Without an endpoint canConnect is false, so this row is never offered as a destination.
    rows.push_back({id, name, std::nullopt, std::nullopt, std::nullopt,
                    MacAvailableIPhone::Presence::knownOffline, ProtocolCompatibility::Outcome{}});
  }
  // The POSIX locale's collation is byte order, which would sort "Bob" before "anna": use the root order.
  auto locale = L::locale();
  if (locale == "C" || locale.find("POSIX") != std::string::npos) locale.clear();
  const TextCollator collator(locale, {CollationStrength::accents, false});
  // Being stable, the sort keeps live phones before offline ones when their names compare equal.
  std::stable_sort(rows.begin(), rows.end(), [&](const MacAvailableIPhone& a, const MacAvailableIPhone& b) {
    return collator.less(a.displayName, b.displayName);
  });
  phones_ = std::move(rows);
  // Sent after the rows are in place, so a receiver that reads them at once sees the new list. It
  // is sent even when nothing changed.
  changes_.send();
}

// A paired phone that is on the network but incompatible is in neither this list nor the offline
// one; only the lookup by id finds it.
std::vector<MacAvailableIPhone> MacIPhoneDiscoveryService::availablePhones() const {
  std::vector<MacAvailableIPhone> out;
  std::copy_if(phones_.begin(), phones_.end(), std::back_inserter(out),
               [](const auto& p) { return p.canConnect(); });
  return out;
}

std::vector<MacAvailableIPhone> MacIPhoneDiscoveryService::offlineKnownPhones() const {
  std::vector<MacAvailableIPhone> out;
  std::copy_if(phones_.begin(), phones_.end(), std::back_inserter(out),
               [](const auto& p) { return p.presence == MacAvailableIPhone::Presence::knownOffline; });
  return out;
}

std::optional<MacAvailableIPhone> MacIPhoneDiscoveryService::phone(const std::string& installationID) const {
  for (const auto& p : phones_)
    if (p.installationID == installationID) return p;
  return std::nullopt;
}

}  // namespace kelmora
