/*
 * Turns the known facts about one shooting into a verdict on whether the overview lists it, with a
 * reason, a source, a photo count and a log line. `diagnose` copies the facts, then takes the
 * first branch that matches, so the order of the branches is the priority among sources. It ends
 * by handing the filled result to `logLine`, which flattens the display name so the entry stays on
 * one line. No state is kept between calls.
 */
#include "Shared/Overview/ShootingOverviewDiagnostics.hpp"

#include <array>

#include "Shared/Overview/ActiveLibraryShooting.hpp"

namespace kelmora {

namespace {

// Both conversions read this table, so a new origin needs an entry here; without one `rawValue`
// would answer "none" for it.
constexpr std::array<std::pair<ShootingStoreOrigin, std::string_view>, 5> kOrigins{{
    {ShootingStoreOrigin::none, "none"},
    {ShootingStoreOrigin::activeLibraryContainer, "activeLibraryContainer"},
    {ShootingStoreOrigin::legacyFallback, "legacyFallback"},
    {ShootingStoreOrigin::externalFolder, "externalFolder"},
    {ShootingStoreOrigin::accessSnapshot, "accessSnapshot"},
}};

std::string_view storeSource(ShootingStoreOrigin origin) {
  switch (origin) {
    case ShootingStoreOrigin::none:
    case ShootingStoreOrigin::activeLibraryContainer:
      return "store";
    case ShootingStoreOrigin::legacyFallback:
      return "legacy";
    case ShootingStoreOrigin::externalFolder:
      return "external";
    case ShootingStoreOrigin::accessSnapshot:
      return "accessSnapshot";
  }
  // Reached only by a value outside the enumerators, since each named case returns above.
  return "store";
}

// Decodes one UTF-8 sequence at `i` (advancing it); broken bytes come back one at a time as themselves.
char32_t nextScalar(std::string_view text, std::size_t& i, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[i]);
  // The lead byte's high bits give the length: 0xE2 >> 4 is 0xE, so 3 bytes. A stray continuation
  // byte matches no pattern and counts as 1.
  length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
  if (i + length > text.size()) length = 1;
  // The mask keeps the lead byte's payload bits. For E2 80 A8, 0x7F >> 3 is 0x0F, leaving 2; the
  // two following bytes add 6 bits each and give 0x2028.
  char32_t scalar = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    // Falling back to one byte makes the next call start right after the lead byte, so a newline
    // that cut the sequence short is still seen.
    if ((next & 0xC0) != 0x80) {
      length = 1;
      scalar = byte;
      break;
    }
    scalar = (scalar << 6) | (next & 0x3F);
  }
  i += length;
  return scalar;
}

bool breaksLogLine(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

std::string oneLine(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    std::size_t length = 0;
    const char32_t c = nextScalar(name, i, length);
    if (breaksLogLine(c)) {
      // One space replaces the whole sequence, whatever its length, so the output never outgrows
      // the reserved size.
      out += ' ';
    } else {
      out.append(name.substr(start, length));
    }
  }
  return out;
}

const char* flag(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::string_view rawValue(ShootingStoreOrigin origin) {
  for (const auto& [value, raw] : kOrigins) {
    if (value == origin) return raw;
  }
  return "none";
}

std::optional<ShootingStoreOrigin> shootingStoreOriginFromRaw(std::string_view text) {
  for (const auto& [value, raw] : kOrigins) {
    if (raw == text) return value;
  }
  return std::nullopt;
}

ShootingOverviewDiagnosis ShootingOverviewDiagnostics::diagnose(const ShootingOverviewFact& fact) {
  ShootingOverviewDiagnosis d;
  d.sessionID = fact.sessionID;
  d.displayName = fact.displayName;
  d.libraryContainer = fact.libraryContainerExists;
  d.indexRecord = fact.indexRecord;
  d.ledgerRecordCount = fact.ledgerRecordCount;
  d.ledgerReceivedCount = fact.ledgerReceivedCount;
  d.legacy = fact.legacySessionJSON;
  d.usb = fact.usbSnapshot;
  d.tombstoned = fact.tombstoned;
  d.photoCountSource = "none";
  const std::string missing(ActiveLibraryShooting::missingContainerReason);

  // All three must hold: a store entry of another origin, or one whose container is gone, falls to
  // the next branch and stays hidden.
  if (fact.inActiveStore && fact.libraryContainerExists &&
      fact.storeOrigin == ShootingStoreOrigin::activeLibraryContainer) {
    d.visible = true;
    d.reasonVisible = "valid shooting.json in the active library";
    d.source = "library";
    // The container's own count wins: 12 in the library and 10 in the store shows 12, a missing
    // library count shows 10, and neither shows 0.
    d.displayedPhotoCount = fact.libraryPhotoCount.value_or(fact.storePhotoCount.value_or(0));
    d.photoCountSource = "libraryPhotos";
    d.openable = !fact.historyOpenBlocked;
  } else if (fact.inActiveStore) {
    d.reasonVisible = missing;
    d.source = storeSource(fact.storeOrigin);
  } else if (fact.indexRecord && fact.tombstoned) {
    // Tested before the plain index case, which would otherwise match first and leave the
    // tombstone out of the reason.
    d.reasonVisible = "index record is tombstoned";
    d.source = "index";
  } else if (fact.indexRecord) {
    d.reasonVisible = missing;
    d.source = "index";
  } else if (fact.ledgerRecordCount >= 1) {
    d.reasonVisible = "ledger rows do not create an overview row";
    d.source = "ledger";
    d.displayedPhotoCount = fact.ledgerReceivedCount;
    d.photoCountSource = "ledgerReceived";
  } else if (fact.usbSnapshot) {
    d.reasonVisible = "usb snapshot does not create an overview row";
    d.source = "usb";
  } else if (fact.legacySessionJSON) {
    d.reasonVisible = missing;
    d.source = "legacy";
  } else if (fact.otherLibraryPath) {
    d.reasonVisible = "container is in another known library";
    d.source = "otherLibrary";
    d.displayedPhotoCount = fact.otherLibraryPhotoCount.value_or(0);
    d.photoCountSource = "otherLibraryPhotos";
  } else {
    d.reasonVisible = "no overview source";
    d.source = "none";
  }
  // Must come last, because the line is built from the fields set above.
  d.logLine = logLine(d);
  return d;
}

std::string ShootingOverviewDiagnostics::logLine(const ShootingOverviewDiagnosis& d) {
  std::string line = "SHOOTING OVERVIEW";
  line += " id=" + d.sessionID.string();
  line += " name=" + oneLine(d.displayName);
  line += " photos=" + std::to_string(d.displayedPhotoCount);
  line += " photoSource=" + d.photoCountSource;
  line += " source=" + d.source;
  line += std::string(" libraryContainer=") + flag(d.libraryContainer);
  line += std::string(" index=") + flag(d.indexRecord);
  line += " ledgerRecords=" + std::to_string(d.ledgerRecordCount);
  line += " ledgerReceived=" + std::to_string(d.ledgerReceivedCount);
  line += std::string(" legacy=") + flag(d.legacy);
  line += std::string(" usb=") + flag(d.usb);
  line += std::string(" tombstoned=") + flag(d.tombstoned);
  line += std::string(" openable=") + flag(d.openable);
  return line;
}

}  // namespace kelmora
