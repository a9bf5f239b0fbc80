/*
 * Names the send destinations and decides whether one can be served directly. The raw text and the
 * JSON form share one table, while titles come from the string catalog. The mode depends on the
 * current selections alone and falls back to requiresMainApp.
 */
#include "Shared/ShareStaging/ShareDestinationReadiness.hpp"

#include "Shared/Json/JsonEnumCoding.hpp"
#include "Shared/Text/StringCatalog.hpp"

namespace kelmora {

namespace {
constexpr EnumName<SendDestinationKind> kSendKindNames[] = {
    {SendDestinationKind::mac, "mac"},
    {SendDestinationKind::iPhone, "iPhone"},
    {SendDestinationKind::files, "files"},
};
}  // namespace

std::string_view rawValue(SendDestinationKind kind) {
  // Dereferenced unchecked, so every enumerator must have a row in the table.
  return *enumName(kSendKindNames, kind);
}
std::optional<SendDestinationKind> sendDestinationKindFromRaw(std::string_view text) {
  return enumFromName(kSendKindNames, text);
}
KELMORA_JSON_ENUM(SendDestinationKind, kSendKindNames)

std::string title(SendDestinationKind kind, const StringCatalog& catalog) {
  switch (kind) {
    case SendDestinationKind::mac:
      return catalog.text("send.destination.mac");
    case SendDestinationKind::iPhone:
      return catalog.text("send.destination.iphone");
    case SendDestinationKind::files:
      return catalog.text("send.destination.files");
  }
  return {};
}

ShareDestinationExecutionMode ShareDestinationReadiness::mode(
    SendDestinationKind kind, const std::optional<DiscoveredIPhonePeer>& selectedIPhone,
    const std::optional<MacTransferDestination>& selectedMac, bool macFolderConfigured,
    const std::optional<FilesFolderDestination>& selectedFiles, bool filesAddInApp, bool filesSaveToFiles) {
  using M = ShareDestinationExecutionMode;
  switch (kind) {
    case SendDestinationKind::mac:
      // A selected Mac is not enough: its folder must be configured too.
      return selectedMac && macFolderConfigured ? M::direct : M::requiresMainApp;
    case SendDestinationKind::iPhone:
      return selectedIPhone && selectedIPhone->supportsIPhonePeerMedia() ? M::direct : M::requiresMainApp;
    case SendDestinationKind::files:
      // Order decides here: saving to Files wins over adding in the app, which wins over a chosen
      // folder. With filesAddInApp and selectedFiles both set, the result is requiresMainApp.
      if (filesSaveToFiles) return M::direct;
      if (filesAddInApp) return M::requiresMainApp;
      return selectedFiles ? M::direct : M::requiresMainApp;
  }
  return M::requiresMainApp;
}

}  // namespace kelmora
