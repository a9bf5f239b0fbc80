/*
 * Decides from plain values which camera files are new captures, without keeping anything between
 * calls. The baseline and reconcile verdicts sort whole catalog passes, and `classify` settles a
 * single job through ordered checks in which the first match wins. `baselineCutoff` is shared by
 * the baseline pass and `classify`, so both draw the line at the same moment. The caller applies
 * the returned decision to its own sets and job table.
 */
#include "Mac/CameraTransfer/CameraCatalogRules.hpp"

#include <algorithm>

#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora::CameraCatalogRules {
namespace {

using Outcome = ClassifyDecision::Outcome;

ClassifyDecision decided(Outcome outcome, std::optional<std::string_view> reason = std::nullopt,
                         bool addToBaseline = false, bool recount = false) {
  ClassifyDecision d;
  d.outcome = outcome;
  d.skippedReason = reason;
  d.addToBaseline = addToBaseline;
  d.recount = recount;
  return d;
}

// An unset query counts as "no", so a caller may leave out the ones it cannot answer.
bool asks(const std::function<bool()>& query) {
  return query && query();
}

}  // namespace

std::string_view sourceName(Source source) {
  switch (source) {
    case Source::catalog:
      return "catalog";
    case Source::reconcile:
      return "reconcile";
    case Source::didAddItems:
      return "didAddItems";
    case Source::metadataRetry:
      return "metadataRetry";
  }
  return "catalog";
}

// A session started at second 100 has its cutoff at 98: a file dated 98 is still a candidate, one
// dated 97.9 is baseline.
Date baselineCutoff(Date sessionStartedAt) {
  return sessionStartedAt.addingSeconds(-kStartSlackSeconds);
}

BaselineVerdict baselineVerdict(std::string_view nameKey, bool inSessionFilenames,
                                std::optional<Date> creationDate, Date sessionStartedAt) {
  if (nameKey.empty()) return BaselineVerdict::skipped;
  // A name the session already knows outranks the date, so such a file stays a candidate even when
  // it is old or undated.
  if (inSessionFilenames) return BaselineVerdict::candidate;
  if (!creationDate) return BaselineVerdict::baseline;
  return *creationDate >= baselineCutoff(sessionStartedAt) ? BaselineVerdict::candidate
                                                           : BaselineVerdict::baseline;
}

ReconcileVerdict reconcileVerdict(std::string_view nameKey, bool inBaseline, bool hasJob,
                                  bool inSessionFilenames) {
  if (nameKey.empty() || inBaseline) return {true, false};
  if (!hasJob && !inSessionFilenames) return {false, true};
  // With a job the file is only known; a session name without a job is both known and new, so it
  // still gets classified.
  return {true, !hasJob};
}

bool isSupportedType(const CameraFileFacts& file) {
  // A type that matches neither word does not reject the file: "public.jpeg" contains no "image"
  // and is accepted through its .jpg extension instead.
  if (file.uti &&
      (file.uti->find("image") != std::string::npos || file.uti->find("movie") != std::string::npos))
    return true;
  if (!file.name) return false;
  const std::string extension = ShootingMediaRules::lowercasedExtension(*file.name);
  if (extension.empty()) return false;
  return std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) != kImageExtensions.end() ||
         std::find(ShootingMediaRules::kVideoExtensions.begin(), ShootingMediaRules::kVideoExtensions.end(),
                   extension) != ShootingMediaRules::kVideoExtensions.end();
}

// The waits add up to 3.5 seconds. Retry 0 or 4 gives nullopt; the cases have to stay in step with
// `kMaxMetadataRetries`.
std::optional<double> metadataRetryDelay(int retry) {
  switch (retry) {
    case 1:
      return 0.5;
    case 2:
      return 1.0;
    case 3:
      return 2.0;
    default:
      return std::nullopt;
  }
}

// The order of the checks is part of the rule: cheap facts come first, and each later step relies
// on what the earlier ones ruled out.
ClassifyDecision classify(const ClassifyInput& in) {
  using State = USBTransferState;
  bool reset = false;
  // Captures `reset` by reference, so a value set in step 2 reaches every decision made after it.
  auto withReset = [&reset](ClassifyDecision d) {
    d.resetFromFailed = reset;
    return d;
  };
  // 1. Already taken care of.
  if (in.state == State::queued || in.state == State::downloading || in.state == State::committed) {
    // Both full passes meet the same jobs again, so only the other sources give a reason for the
    // duplicate.
    const bool quiet = in.source == Source::reconcile || in.source == Source::catalog;
    return decided(Outcome::unchanged,
                   quiet ? std::nullopt : std::optional<std::string_view>("queueDuplicate"));
  }
  // 2. A failure is retried only when it failed for want of metadata that has now arrived.
  if (in.state == State::failed) {
    if (!(in.file.size >= 1 && in.missingMetadataFlag)) return decided(Outcome::unchanged);
    reset = true;
  }
  // 3. Only a running session takes captures.
  if (in.sessionState != ShootingSessionState::starting && in.sessionState != ShootingSessionState::active)
    return withReset(decided(Outcome::unchanged));
  // A reset job counts as unflagged, so if its metadata is still incomplete the reason is given
  // again; a job already flagged stays silent.
  const bool flag = in.missingMetadataFlag && !reset;
  auto missing = [&] {
    return withReset(decided(Outcome::missingMetadata,
                             flag ? std::nullopt : std::optional<std::string_view>("missingMetadata")));
  };
  // 4.
  if (!in.file.name || in.file.name->empty() || in.file.size <= 0) return missing();
  // 5.
  if (!isSupportedType(in.file))
    return withReset(decided(Outcome::unsupported, "unsupportedType", false, true));
  // 6. Files the companion shot itself, or a name this session already received, are left alone.
  if (asks(in.cameraOwned)) return withReset(decided(Outcome::committed, "kelmoraCameraCapture", true));
  // Stands before the baseline check, so a received name ends as committed even when the file is
  // also in the baseline.
  if (asks(in.sessionReceivedName))
    return withReset(decided(Outcome::committed, "sessionFilenameAlreadyReceived", true));
  // 7.
  if (in.inBaseline) return withReset(decided(Outcome::unchanged));
  // 8. Undated files belong to the baseline only in the baseline pass; later they wait for their date.
  if (!in.file.creationDate && !in.inSessionFilenames) {
    if (in.source == Source::catalog) return withReset(decided(Outcome::baseline, std::nullopt, true));
    return missing();
  }
  // 9.
  if (!in.inSessionFilenames &&
      in.file.creationDate.value_or(Date::distantPast()) < baselineCutoff(in.sessionStartedAt)) {
    // Past step 8 a file outside the session's names has a date, so the `distantPast` fallback is
    // not reached here.
    const bool logged = in.source == Source::didAddItems;
    return withReset(decided(Outcome::baseline,
                             logged ? std::optional<std::string_view>("beforeSessionStart") : std::nullopt,
                             true));
  }
  // 10.
  if (asks(in.ledgerReceived)) return withReset(decided(Outcome::committed, "alreadyReceived", false, true));
  // 11.
  return withReset(decided(Outcome::queued, std::nullopt, false, true));
}

}  // namespace kelmora::CameraCatalogRules
