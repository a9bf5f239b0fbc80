/*
 * Decides what a destination screen offers and what a finished draft amounts to. A capabilities
 * value, made for a workflow or for the send dialog, feeds the visibility checks and `commit`,
 * which yields either a destination or a block reason; the token and router checks then read that
 * result. The folder functions towards the end compare trimmed ids and treat blank text as absent.
 * No state is kept between calls.
 */
#include "Shared/TransferDestinations/DestinationConfigurationRules.hpp"

#include <algorithm>

#include "Shared/Text/TrimmedText.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::DestinationConfigurationRules {

namespace {

using W = DestinationConfigurationWorkflow;
using K = TransferDestinationKind;
using C = DestinationConfigurationCommit;

// Shared starting values; the callers below change only what differs for their flow.
DestinationConfigurationCapabilities base(W workflow, std::vector<K> kinds) {
  DestinationConfigurationCapabilities c;
  c.workflow = workflow;
  c.supportedKinds = std::move(kinds);
  c.macFolderInSameView = true;
  c.existingShootingRequiresRunningSession = false;
  c.macFolderNavigator = std::string(macFolderNavigatorName);
  c.isolatesCommittedDestination = true;
  return c;
}

C blocked(DestinationConfigurationBlock block) {
  return {C::Blocked{block}};
}

}  // namespace

DestinationConfigurationCapabilities capabilities(W workflow) {
  switch (workflow) {
    case W::shooting:
      return base(W::shooting, {K::mac, K::iPhone, K::files});
    case W::manual: {
      auto c = base(W::manual, {K::mac, K::iPhone, K::files});
      c.existingMacShooting = true;
      c.adoptsStoredFilesSelection = true;
      return c;
    }
    case W::documentation: {
      auto c = base(W::documentation, {K::mac, K::files});
      c.adoptsStoredFilesSelection = true;
      return c;
    }
    case W::shareExtension: {
      auto c = base(W::shareExtension, {K::mac, K::iPhone, K::files});
      c.filesPicker = DestinationFilesPickerMode::shareExtensionExport;
      return c;
    }
  }
  // Reached only for a value outside the enumerators handled above. With no supported kinds,
  // `commit` refuses every such draft as unsupportedKind.
  return base(workflow, {});
}

DestinationConfigurationCapabilities sendDialog(bool documentation, bool allowsNonMacDestinations) {
  // `documentation` is tested first, so that dialog offers mac and files even when
  // `allowsNonMacDestinations` is false.
  auto c = documentation
               ? base(W::documentation, {K::mac, K::files})
               : base(W::shooting, allowsNonMacDestinations ? std::vector<K>{K::mac, K::iPhone, K::files}
                                                            : std::vector<K>{K::mac});
  c.adoptsStoredFilesSelection = true;
  return c;
}

bool showsMacFolderChooser(const DestinationConfigurationCapabilities& c, K kind,
                           MacDestinationVariant variant) {
  if (!c.macFolderInSameView || kind != K::mac) return false;
  // The existing-shooting variant hides the chooser only where the flow supports it. Elsewhere a
  // leftover variant still shows the chooser, matching `commit`, which then treats the draft as a
  // folder.
  return !(variant == MacDestinationVariant::existingShooting && c.existingMacShooting);
}

bool showsExistingShootingList(const DestinationConfigurationCapabilities& c, K kind,
                               MacDestinationVariant variant) {
  return kind == K::mac && variant == MacDestinationVariant::existingShooting && c.existingMacShooting;
}

DestinationConfigurationCommit commit(const DestinationConfigurationDraft& d,
                                      const DestinationConfigurationCapabilities& c) {
  using B = DestinationConfigurationBlock;
  // The kind is checked before any other field, so a draft left on iPhone is blocked in a Mac-only
  // send dialog even when its installation id is complete.
  if (std::ranges::find(c.supportedKinds, d.kind) == c.supportedKinds.end())
    return blocked(B::unsupportedKind);
  switch (d.kind) {
    case K::iPhone: {
      std::string id = trimmedOrEmpty(d.iPhoneInstallationID);
      if (!id.empty() && d.iPhoneSupportsTransfer) return {C::IPhone{std::move(id)}};
      return blocked(B::incomplete);
    }
    case K::files:
      // Saving to Files needs no stored folder, so it wins even when `filesDestinationID` is also
      // set.
      if (d.filesSaveToFiles) return {C::SaveToFiles{}};
      if (d.filesDestinationID && d.filesAvailable) return {C::FilesFolder{*d.filesDestinationID}};
      return blocked(B::incomplete);
    case K::mac:
      break;
  }
  // Must stand before the folder rules: an existing-shooting draft that is not ready ends here as
  // incomplete and does not fall through to become a folder commit.
  if (c.existingMacShooting && d.macVariant == MacDestinationVariant::existingShooting) {
    if (d.macLinkConnected && d.existingShootingSessionID && d.existingShootingInActiveLibrary) {
      return {C::ExistingMacShooting{*d.existingShootingSessionID}};
    }
    return blocked(B::incomplete);
  }
  if (!d.macLinkConnected) return blocked(B::incomplete);
  std::string folder = trimmedOrEmpty(d.macFolderID);
  // Without the persistence requirement a connected link is enough and the folder id may be empty,
  // so whoever reads a MacFolder has to expect that. With the requirement, the browser must be
  // ready and the id non-empty.
  if (!d.requiresPersistentMacFolder) return {C::MacFolder{std::move(folder)}};
  if (d.macBrowseReady && !folder.empty()) return {C::MacFolder{std::move(folder)}};
  return blocked(B::incomplete);
}

std::string serviceToken(const DestinationConfigurationCommit& commit) {
  // Each alternative of the variant needs its own branch: one added without it would run off the
  // end of a lambda that must return a string.
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, C::MacFolder>) return "macFolder";
        if constexpr (std::is_same_v<V, C::ExistingMacShooting>) return "manualExistingShooting";
        if constexpr (std::is_same_v<V, C::IPhone>) return "iPhone";
        if constexpr (std::is_same_v<V, C::FilesFolder>) return "filesFolder";
        if constexpr (std::is_same_v<V, C::SaveToFiles>) return "saveToFiles";
        if constexpr (std::is_same_v<V, C::Blocked>) return "blocked." + std::string(rawValue(v.reason));
      },
      commit.value);
}

bool usesTransferDestinationRouter(const DestinationConfigurationCommit& commit) {
  // Written as exclusions, so an alternative added to the variant goes through the router unless
  // it is named here.
  return !std::holds_alternative<C::ExistingMacShooting>(commit.value) &&
         !std::holds_alternative<C::Blocked>(commit.value);
}

bool persistsDestination(W workflow, std::string_view key) {
  switch (workflow) {
    case W::shooting:
      return key == DestinationMemoryKeys::shootingLastDestination;
    case W::manual:
      return key == DestinationMemoryKeys::manualDestination;
    // These flows return false for every key, so even another flow's memory key is refused.
    case W::documentation:
    case W::shareExtension:
      return false;
  }
  return false;
}

std::pair<std::set<std::string>, std::optional<std::string>> manualFolderBrowserResult(
    const std::set<std::string>& photoIDs, const std::optional<std::string>& previousFolderID,
    const std::optional<std::string>& pickedFolderID) {
  std::optional<std::string> folder;
  // A blank pick counts as no pick: a pick of two spaces with previous " F1 " gives "F1". When
  // both are blank the result has no folder.
  if (std::string picked = trimmedOrEmpty(pickedFolderID); !picked.empty()) {
    folder = std::move(picked);
  } else if (std::string previous = trimmedOrEmpty(previousFolderID); !previous.empty()) {
    folder = std::move(previous);
  }
  return {photoIDs, std::move(folder)};
}

std::optional<std::string> persistentMacFolderID(const std::optional<std::string>& text) {
  std::string t = trimmedOrEmpty(text);
  // The parse is only a test; its value is dropped so that the text keeps its letter case.
  if (!UUID::parse(t)) return std::nullopt;
  return t;
}

std::optional<std::string> visibleMacFolderID(const std::optional<std::string>& selectedMacID,
                                              const std::optional<std::string>& currentMacID,
                                              const std::optional<std::string>& currentDestinationID,
                                              const std::optional<std::string>& storedMacID,
                                              const std::optional<std::string>& storedDestinationID) {
  const std::string selected = trimmedOrEmpty(selectedMacID);
  if (selected.empty()) return std::nullopt;
  // The current folder counts only when it belongs to the selected Mac. If its id is not a UUID,
  // the stored pair gets its turn under the same Mac check, so a folder recorded for one computer
  // is not shown for another.
  if (trimmedOrEmpty(currentMacID) == selected) {
    if (auto current = persistentMacFolderID(currentDestinationID)) return current;
  }
  if (trimmedOrEmpty(storedMacID) == selected) return persistentMacFolderID(storedDestinationID);
  return std::nullopt;
}

bool acceptsMacFolderValidation(std::string_view destinationID, const std::optional<std::string>& macID,
                                const std::optional<std::string>& activeDestinationID,
                                const std::optional<std::string>& activeMacID,
                                const std::optional<std::string>& storedDestinationID) {
  const std::string destination = trimmingWhitespaceAndNewlines(destinationID);
  const std::string mac = trimmedOrEmpty(macID);
  if (destination.empty() || mac.empty()) return false;
  // A different active Mac refuses the answer before any folder is compared; a blank one refuses
  // nothing.
  if (const std::string active = trimmedOrEmpty(activeMacID); !active.empty() && active != mac) return false;
  // The active folder outranks the stored one: with active A and stored B, an answer for B is
  // refused. The stored id is consulted only when no folder is active, and with neither set any
  // folder passes.
  if (const std::string active = trimmedOrEmpty(activeDestinationID); !active.empty())
    return destination == active;
  if (const std::string stored = trimmedOrEmpty(storedDestinationID); !stored.empty())
    return destination == stored;
  return true;
}

}  // namespace kelmora::DestinationConfigurationRules
