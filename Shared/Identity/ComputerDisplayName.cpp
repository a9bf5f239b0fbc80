/*
 * Cleans this computer's display name, recognises names too common to tell computers apart, and
 * works out what to advertise after a rename. The functions keep no state: bonjourRefresh passes
 * the name through sanitized and leaves the composing of a new service name to AppBrand.
 */
#include "Shared/Identity/ComputerDisplayName.hpp"

#include <array>

#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Identity/DeviceDisplayName.hpp"
#include "Shared/Identity/DisplayNameText.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ComputerDisplayName {

namespace {

// Model names, and the host names Linux installers give when the user keeps their suggestion: names
// that many computers on one network share.
constexpr std::array<std::string_view, 15> genericExactNames = {
    "macbook", "macbook air", "macbook pro", "mac mini", "macmini",   "mac studio",
    "mac pro", "imac",        "imac pro",    "mac",      "localhost", "localhost.localdomain",
    "debian",  "ubuntu",      "fedora"};

}  // namespace

std::string sanitized(std::optional<std::string_view> name, std::string_view fallback) {
  std::string t =
      display_name_detail::trimmedAndCut(name.value_or(std::string_view()), DeviceDisplayName::maximumLength);
  if (!t.empty()) return t;
  return trimmingWhitespaceAndNewlines(fallback);
}

bool isGenericComputerName(std::string_view name) {
  // An instance name is unwrapped first, so a computer name in its parentheses is judged by
  // itself; other text is judged whole.
  const std::string c = trimmingWhitespaceAndNewlines(AppBrand::computerName(name));
  if (c.empty()) return false;
  const std::string lower = lowercased(c);
  for (auto generic : genericExactNames) {
    if (lower == generic) return true;
  }
  return false;
}

BonjourRefresh bonjourRefresh(bool listenerIsRunning, std::optional<std::string_view> registeredServiceName,
                              std::string_view displayName, std::string_view macInstanceID) {
  BonjourRefresh answer;
  // The name is its own fallback, so a blank one stays empty and no default is put in.
  answer.txtDisplayName = sanitized(displayName, displayName);
  const std::string registered =
      trimmingWhitespaceAndNewlines(registeredServiceName.value_or(std::string_view()));
  // A live registration keeps its instance name even when the display name differs; only the TXT
  // name changes. A stopped listener, or a blank registered name, leads to a newly composed name
  // below.
  if (listenerIsRunning && !registered.empty()) {
    answer.serviceName = registered;
    answer.updatesExistingRegistration = true;
    return answer;
  }
  std::string withoutHyphens;
  for (char c : macInstanceID) {
    if (c != '-') withoutHyphens.push_back(c);
  }
  const auto suffix = AppBrand::sanitizedBonjourInstanceSuffix(withoutHyphens);
  // The view refers to the local `suffix`, which outlives the call. An identifier without
  // hexadecimal digits gives a name without a suffix.
  answer.serviceName = AppBrand::advertisedServiceName(
      answer.txtDisplayName, suffix ? std::optional<std::string_view>(*suffix) : std::nullopt);
  return answer;
}

}  // namespace kelmora::ComputerDisplayName
