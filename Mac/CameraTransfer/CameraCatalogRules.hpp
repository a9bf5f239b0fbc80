#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Mac/CameraTransfer/USBTransferState.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

namespace kelmora {

// The pure rules by which the camera catalog tells a USB session's new captures from the files that were
// on the device before it (the baseline), the companion's own camera files and photos already received.
// No state and no threads: the camera service holds the sets and the job table and asks these rules.
namespace CameraCatalogRules {

// Files dated this long before the session's start still count as its captures (camera and computer
// clocks differ a little).
inline constexpr double kStartSlackSeconds = 2;
// Image extensions the type test accepts besides the movie extensions of the media rules.
inline constexpr std::array<std::string_view, 7> kImageExtensions{"heic", "jpg",  "jpeg", "png",
                                                                  "tif",  "tiff", "dng"};
inline constexpr int kMaxMetadataRetries = 3;

// Where a classification came from; the log and two rules tell them apart.
enum class Source { catalog, reconcile, didAddItems, metadataRetry };
std::string_view sourceName(Source source);

// What the camera reports of one file.
struct CameraFileFacts {
  std::optional<std::string> name;
  std::int64_t size = 0;
  std::optional<std::string> uti;  // the type identifier, or a MIME type where that is all there is
  std::optional<Date> creationDate;
};

// The earliest capture date of the session's captures.
Date baselineCutoff(Date sessionStartedAt);

// The baseline pass (the first complete catalog of the session): a file is skipped (empty name key), a
// session candidate, or part of the baseline.
enum class BaselineVerdict { skipped, candidate, baseline };
BaselineVerdict baselineVerdict(std::string_view nameKey, bool inSessionFilenames,
                                std::optional<Date> creationDate, Date sessionStartedAt);

// A later pass: whether a file counts as known, as new (noted and classified), or both (a name of the
// restored session without a job yet).
struct ReconcileVerdict {
  bool known = false;
  bool isNew = false;
  bool operator==(const ReconcileVerdict&) const = default;
};
ReconcileVerdict reconcileVerdict(std::string_view nameKey, bool inBaseline, bool hasJob,
                                  bool inSessionFilenames);

// An image or a movie: by type identifier, or by the name's extension.
bool isSupportedType(const CameraFileFacts& file);

// Seconds before metadata retry `retry` (1, 2, 3); none beyond the last.
std::optional<double> metadataRetryDelay(int retry);

struct ClassifyInput {
  Source source = Source::catalog;
  USBTransferState state = USBTransferState::discovered;
  bool missingMetadataFlag = false;
  ShootingSessionState sessionState = ShootingSessionState::active;
  Date sessionStartedAt;
  CameraFileFacts file;
  bool inBaseline = false;
  bool inSessionFilenames = false;
  // Asked only when the rules get that far (each may scan a file or the ledger).
  std::function<bool()> cameraOwned;          // the companion's own camera shot it
  std::function<bool()> sessionReceivedName;  // a received row of the session has this name key
  std::function<bool()> ledgerReceived;       // the identity is received for the session's destination
};

// What classification decided for one job.
struct ClassifyDecision {
  enum class Outcome {
    unchanged,        // the state stays
    missingMetadata,  // stays discovered; retry later
    unsupported,      // failed
    baseline,         // joins the baseline; the state stays
    committed,        // known to be here, or left to the companion
    queued,           // a capture of the session
  };
  Outcome outcome = Outcome::unchanged;
  // The job came back from a failure after missing metadata: discovered, retries 0, flag clear first.
  bool resetFromFailed = false;
  // The reason of the "file skipped" line, when one is written.
  std::optional<std::string_view> skippedReason;
  bool addToBaseline = false;
  bool recount = false;
  bool operator==(const ClassifyDecision&) const = default;
};

ClassifyDecision classify(const ClassifyInput& input);

}  // namespace CameraCatalogRules

}  // namespace kelmora
