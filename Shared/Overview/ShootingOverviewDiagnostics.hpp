#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Where the store's copy of a shooting comes from. Raw values are the case names.
enum class ShootingStoreOrigin {
  none,
  activeLibraryContainer,
  legacyFallback,
  externalFolder,
  accessSnapshot
};
std::string_view rawValue(ShootingStoreOrigin origin);
// Exact and case-sensitive; none for any other text.
std::optional<ShootingStoreOrigin> shootingStoreOriginFromRaw(std::string_view text);

// What is known about one shooting, wherever it left traces.
struct ShootingOverviewFact {
  UUID sessionID;
  std::string displayName;
  bool inActiveStore = false;
  std::optional<std::int64_t> storePhotoCount;
  ShootingStoreOrigin storeOrigin = ShootingStoreOrigin::none;
  bool libraryContainerExists = false;
  std::optional<std::int64_t> libraryPhotoCount;
  bool indexRecord = false;
  std::int64_t ledgerRecordCount = 0;
  std::int64_t ledgerReceivedCount = 0;
  bool legacySessionJSON = false;
  bool usbSnapshot = false;
  bool tombstoned = false;
  std::optional<std::string> otherLibraryPath;
  std::optional<std::int64_t> otherLibraryPhotoCount;
  bool historyOpenBlocked = false;

  bool operator==(const ShootingOverviewFact&) const = default;
};

// Whether the overview lists a shooting, and why.
struct ShootingOverviewDiagnosis {
  UUID sessionID;
  std::string displayName;
  bool visible = false;
  std::string reasonVisible;
  std::string source;
  std::int64_t displayedPhotoCount = 0;
  std::string photoCountSource;
  bool libraryContainer = false;
  bool indexRecord = false;
  std::int64_t ledgerRecordCount = 0;
  std::int64_t ledgerReceivedCount = 0;
  bool legacy = false;
  bool usb = false;
  bool tombstoned = false;
  bool openable = false;
  std::string logLine;

  bool operator==(const ShootingOverviewDiagnosis&) const = default;
};

// Explains a shooting's place in the overview from its facts. Pure; nothing in the application calls it
// yet (a support tool may gather facts and log the verdict).
struct ShootingOverviewDiagnostics {
  // The first matching verdict: listed from the active library's container; else hidden because of the
  // store's other origin, a (tombstoned) index record, ledger rows, a USB snapshot, a legacy file,
  // another library, or no source at all.
  static ShootingOverviewDiagnosis diagnose(const ShootingOverviewFact& fact);
  // "SHOOTING OVERVIEW id=… name=… photos=… photoSource=… source=… libraryContainer=… index=…
  // ledgerRecords=… ledgerReceived=… legacy=… usb=… tombstoned=… openable=…". Every control or line
  // and paragraph separator in the name becomes a space, so a name cannot start a forged line.
  static std::string logLine(const ShootingOverviewDiagnosis& diagnosis);
};

}  // namespace kelmora
