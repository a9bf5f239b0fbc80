/*
 * Turns a destination configuration into one route and answers questions about that route, such as
 * its service token and whether falling back to a computer is refused. Incomplete settings become
 * an Unavailable route with a reason instead of an error. The remaining rules judge whether an
 * original can be prepared, choose overlay names and clean the input of a manual hand-off. Results
 * depend on the arguments alone.
 */
#include "Shared/TransferDestinations/TransferDestinationRouter.hpp"

#include <algorithm>
#include <array>

#include "Shared/Text/TrimmedText.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// The position is used as the enumerator's value in both directions, so the order must follow
// TransferDestinationKind and a new kind needs its name at the matching place.
constexpr std::array<std::string_view, 3> kKindNames{"mac", "iPhone", "files"};
// Indexed the same way by TransferDestinationRouteBlock, so both lists have to change together.
constexpr std::array<std::string_view, 3> kRouterBlockNames{"missingDestination", "incompleteIPhone",
                                                            "incompleteFiles"};

}  // namespace

std::string_view rawValue(TransferDestinationKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<TransferDestinationKind> transferDestinationKindFromRaw(std::string_view text) {
  // The match is exact and case-sensitive: "files" is found at index 2, "Files" gives nothing.
  const auto it = std::ranges::find(kKindNames, text);
  if (it == kKindNames.end()) return std::nullopt;
  return static_cast<TransferDestinationKind>(it - kKindNames.begin());
}

std::string_view rawValue(TransferDestinationRouteBlock block) {
  return kRouterBlockNames[static_cast<std::size_t>(block)];
}

std::string_view rawValue(CloudOriginalPrepPolicy policy) {
  return policy == CloudOriginalPrepPolicy::requireLocalOriginal ? "requireLocalOriginal"
                                                                 : "allowNetworkOriginal";
}

namespace TransferDestinationRouter {

TransferDestinationRoute resolve(DestinationConfigurationWorkflow workflow, bool isShootingActive,
                                 std::optional<TransferDestinationKind> kind, bool isConfigured,
                                 bool saveToFiles, const std::optional<std::string>& iPhoneInstallationID,
                                 const std::optional<UUID>& filesDestinationID) {
  using R = TransferDestinationRoute;
  using Block = TransferDestinationRouteBlock;
  // Tested before the configuration, so a manual send during an active shooting gets its route
  // even when no kind is set.
  if (isShootingActive && workflow == DestinationConfigurationWorkflow::manual) return {R::LiveShooting{}};
  if (!kind || !isConfigured) return {R::Unavailable{Block::missingDestination}};
  switch (*kind) {
    case TransferDestinationKind::mac:
      return {R::MacFolder{}};
    case TransferDestinationKind::iPhone:
      // An IPhone route built here holds an ID although its field is optional; without a usable
      // one the route is Unavailable.
      if (auto id = trimmedNonBlank(iPhoneInstallationID)) return {R::IPhone{std::move(id)}};
      return {R::Unavailable{Block::incompleteIPhone}};
    case TransferDestinationKind::files:
      // The export wins over a stored folder: with both set, the folder ID is ignored.
      if (saveToFiles) return {R::SaveToFiles{}};
      if (filesDestinationID) return {R::FilesFolder{filesDestinationID}};
      return {R::Unavailable{Block::incompleteFiles}};
  }
  return {R::Unavailable{Block::missingDestination}};
}

std::string serviceToken(const TransferDestinationRoute& route) {
  using R = TransferDestinationRoute;
  // There is no return after the branches, so an alternative added to the variant needs a branch
  // of its own.
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, R::LiveShooting>) return "liveShooting";
        if constexpr (std::is_same_v<C, R::MacFolder>) return "macFolder";
        if constexpr (std::is_same_v<C, R::IPhone>) return "iPhone";
        if constexpr (std::is_same_v<C, R::FilesFolder>) return "filesFolder";
        if constexpr (std::is_same_v<C, R::SaveToFiles>) return "saveToFiles";
        // A route blocked by incompleteFiles gives "unavailable.incompleteFiles".
        if constexpr (std::is_same_v<C, R::Unavailable>)
          return "unavailable." + std::string(rawValue(c.block));
      },
      route.value);
}

bool rejectsMacFallback(const TransferDestinationRoute& route) {
  using R = TransferDestinationRoute;
  // An Unavailable route gives false too, just like MacFolder and LiveShooting.
  return std::holds_alternative<R::IPhone>(route.value) ||
         std::holds_alternative<R::FilesFolder>(route.value) ||
         std::holds_alternative<R::SaveToFiles>(route.value);
}

}  // namespace TransferDestinationRouter

CloudOriginalPrepDecision CloudOriginalPrepRules::decision(std::optional<bool> reportedInCloud,
                                                           std::int64_t catalogByteCount,
                                                           CloudOriginalPrepPolicy policy) {
  // This policy skips both checks below, so even a cloud-only original with a byte count of 0
  // proceeds.
  if (policy == CloudOriginalPrepPolicy::allowNetworkOriginal) return CloudOriginalPrepDecision::proceed;
  // An unknown cloud state counts as local. This test precedes the size test, so a cloud original
  // of size 0 is reported as originalUnavailable, not sizeUnknown.
  if (reportedInCloud.value_or(false)) return CloudOriginalPrepDecision::originalUnavailable;
  if (catalogByteCount < 1) return CloudOriginalPrepDecision::sizeUnknown;
  return CloudOriginalPrepDecision::proceed;
}

std::optional<std::string> TransferOverlayIdentity::progressPeerName(
    const std::optional<std::string>& storedPeerName, const std::optional<TransferDestinationRoute>& route) {
  if (!route || !std::holds_alternative<TransferDestinationRoute::IPhone>(route->value)) return std::nullopt;
  return trimmedNonBlank(storedPeerName);
}

std::optional<std::string> TransferOverlayIdentity::successDeviceName(
    TransferDestinationKind kind, const std::optional<std::string>& completedName,
    const std::optional<std::string>&) {
  // A files transfer has no device to name, even if a completed name was passed.
  if (kind == TransferDestinationKind::files) return std::nullopt;
  return trimmedNonBlank(completedName);
}

std::optional<ManualMacTransferHandoff> ManualMacTransferRules::handoff(
    const std::set<std::string>& photoIDs, const std::optional<std::string>& macID,
    const std::optional<std::string>& folderID) {
  ManualMacTransferHandoff h;
  for (const auto& id : photoIDs) {
    if (std::string t = trimmingWhitespaceAndNewlines(id); !t.empty()) h.photoIDs.push_back(std::move(t));
  }
  // Trimming can break the order of the set: " b" comes before "a" there, but the trimmed list
  // "b", "a" has to be sorted again.
  std::ranges::sort(h.photoIDs);
  h.macID = trimmedOrEmpty(macID);
  h.folderID = trimmedOrEmpty(folderID);
  // A hand-off needs at least one photo and both IDs; blank photo IDs were dropped above without
  // failing the rest.
  if (h.photoIDs.empty() || h.macID.empty() || h.folderID.empty()) return std::nullopt;
  return h;
}

}  // namespace kelmora
