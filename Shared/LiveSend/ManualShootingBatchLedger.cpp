/*
 * Keeps the books of one manual batch, from classifying its assets to the text of its result. A
 * decision enters through record, which also ties the asset to the source identity that later
 * events name it by. noteStarted and noteTerminal look the asset up by that identity and act only
 * while its decision is queued, so record has to come first or the event is dropped. The totals by
 * decision and outcome are not stored: each call works them out by walking selectedIDs_.
 * ManualShootingBatchCopy turns such totals into the user's summary.
 */
#include "Shared/LiveSend/ManualShootingBatchLedger.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "Shared/Text/CatalogFormat.hpp"
#include "Shared/Text/StringCatalog.hpp"

namespace kelmora {

namespace {

using D = ManualShootingItemDecision;

// A name's position is the numeric value of its enumerator, so both arrays must keep the order of
// the enums in the header.
constexpr std::array<std::string_view, 4> kKindNames{"photo", "livePhoto", "video", "unsupported"};
constexpr std::array<std::string_view, 7> kDecisionNames{
    "queued",      "skippedDuplicate", "failedPreparation", "missingAsset",
    "skippedKind", "cancelled",        "unsupported"};

// Exact, case-sensitive search whose index becomes the enumerator: "video" sits at index 2 and
// gives ShootingManualKind::video. Text that is not in the array gives nullopt.
template <class E, std::size_t N>
std::optional<E> fromNames(const std::array<std::string_view, N>& names, std::string_view text) {
  const auto it = std::ranges::find(names, text);
  if (it == names.end()) return std::nullopt;
  return static_cast<E>(it - names.begin());
}

}  // namespace

std::string_view rawValue(ShootingManualKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}
std::string_view rawValue(ManualShootingItemDecision decision) {
  return kDecisionNames[static_cast<std::size_t>(decision)];
}
std::optional<ShootingManualKind> shootingManualKindFromRaw(std::string_view text) {
  return fromNames<ShootingManualKind>(kKindNames, text);
}
std::optional<ManualShootingItemDecision> manualShootingItemDecisionFromRaw(std::string_view text) {
  return fromNames<ManualShootingItemDecision>(kDecisionNames, text);
}

std::string ManualShootingBatchItem::logBlock() const {
  return fmt::format("MANUAL SHOOTING ITEM\nassetID={}\nsourceIdentity={}\ndecision={}", assetID,
                     sourceIdentity, rawValue(decision));
}

ManualShootingBatchLedger::ManualShootingBatchLedger(std::vector<std::string> selectedIDs, UUID sessionID,
                                                     std::optional<UUID> groupID)
    : selectedIDs_(std::move(selectedIDs)), sessionID_(sessionID), groupID_(groupID) {}

// The order of the tests matters: an asset that was transferred before but is no longer found
// comes out as missingAsset, not as skippedDuplicate.
ManualShootingItemDecision ManualShootingBatchLedger::classify(bool found, bool isPhoto,
                                                               bool alreadyTransferred) {
  if (!found) return D::missingAsset;
  if (!isPhoto) return D::unsupported;
  return alreadyTransferred ? D::skippedDuplicate : D::queued;
}

// Same order of tests, but livePhoto and video can be queued here as well as photo.
ManualShootingItemDecision ManualShootingBatchLedger::classify(bool found, ShootingManualKind kind,
                                                               bool alreadyTransferred) {
  if (!found) return D::missingAsset;
  if (kind == ShootingManualKind::unsupported) return D::unsupported;
  return alreadyTransferred ? D::skippedDuplicate : D::queued;
}

void ManualShootingBatchLedger::record(std::string_view assetID, std::string_view sourceIdentity,
                                       ManualShootingItemDecision decision,
                                       std::optional<ShootingManualKind> kind) {
  // Keeps foreign assets out of every map, so the lookups below can only lead to selected assets.
  if (std::ranges::find(selectedIDs_, assetID) == selectedIDs_.end()) return;
  const std::string asset(assetID);
  decision_[asset] = decision;
  // Entries are added or overwritten but not removed, so after a second record with a new identity
  // the earlier one still leads to the asset.
  assetByIdentity_[std::string(sourceIdentity)] = asset;
  // An outcome belongs to a queued asset. Were it kept, an acked asset later recorded as cancelled
  // would still be returned by idsToRemoveFromQueue, which reads terminal_ without asking for the
  // decision. Recording queued again leaves the outcome in place, so tracks stays false.
  if (decision != D::queued) terminal_.erase(asset);
  const auto item = std::ranges::find(items_, asset, &ManualShootingBatchItem::assetID);
  if (item == items_.end()) {
    items_.push_back({asset, std::string(sourceIdentity), decision, kind});
    return;
  }
  item->sourceIdentity = std::string(sourceIdentity);
  item->decision = decision;
  if (kind) item->kind = kind;
}

// Maps an event's identity to the asset ID. A recorded identity wins; failing that, the text may
// be the asset ID itself, provided the asset has a decision.
std::optional<std::string> ManualShootingBatchLedger::resolve(std::string_view sourceIdentity) const {
  const std::string identity(sourceIdentity);
  if (const auto it = assetByIdentity_.find(identity); it != assetByIdentity_.end()) return it->second;
  if (decision_.contains(identity)) return identity;
  return std::nullopt;
}

bool ManualShootingBatchLedger::tracks(std::string_view sourceIdentity) const {
  const auto asset = resolve(sourceIdentity);
  // at() finds an entry for every resolved asset, because record writes decision_ together with
  // assetByIdentity_.
  return asset && decision_.at(*asset) == D::queued && !terminal_.contains(*asset);
}

void ManualShootingBatchLedger::noteStarted(std::string_view sourceIdentity) {
  const auto asset = resolve(sourceIdentity);
  // started_ is a set, so repeated start events count once. A later decision does not take the
  // asset out again.
  if (asset && decision_.at(*asset) == D::queued) started_.insert(*asset);
}

void ManualShootingBatchLedger::noteTerminal(std::string_view sourceIdentity,
                                             ManualShootingTerminal terminal) {
  // The first outcome makes tracks false, which is what drops every later one. It also guarantees
  // that the resolve below has a value.
  if (!tracks(sourceIdentity)) return;
  terminal_[*resolve(sourceIdentity)] = terminal;
}

// An asset without a decision holds the batch open, while one decided as anything but queued needs
// no outcome. An empty selection is complete at once.
bool ManualShootingBatchLedger::isComplete() const {
  return std::ranges::all_of(selectedIDs_, [&](const std::string& id) {
    const auto it = decision_.find(id);
    if (it == decision_.end()) return false;
    return it->second != D::queued || terminal_.contains(id);
  });
}

// Walks the selection rather than decision_, so an ID listed twice counts twice, in step with
// selected().
std::int64_t ManualShootingBatchLedger::countSelected(
    std::initializer_list<ManualShootingItemDecision> decisions) const {
  return std::ranges::count_if(selectedIDs_, [&](const std::string& id) {
    const auto it = decision_.find(id);
    return it != decision_.end() && std::ranges::find(decisions, it->second) != decisions.end();
  });
}

// Leaves out missingAsset and skippedKind, which failedPreparationCount includes. With 5 queued, 1
// failedPreparation and 2 missingAsset, this gives 6 and failedPreparationCount gives 3.
std::int64_t ManualShootingBatchLedger::eligible() const {
  return countSelected({D::queued, D::failedPreparation});
}
std::int64_t ManualShootingBatchLedger::queuedCount() const {
  return countSelected({D::queued});
}
std::int64_t ManualShootingBatchLedger::skippedDuplicateCount() const {
  return countSelected({D::skippedDuplicate});
}
std::int64_t ManualShootingBatchLedger::failedPreparationCount() const {
  return countSelected({D::failedPreparation, D::missingAsset, D::skippedKind});
}

// Puts each decided asset under one result, mixing decisions made before sending with outcomes
// heard afterwards. Take four assets: a photo and a video both acked, one skippedDuplicate and one
// queued without an outcome. That gives transferred 2, acked 2, photos 1, videos 1 and duplicates
// 1; the fourth adds to nothing until it is answered.
ManualShootingBatchCounts ManualShootingBatchLedger::counts() const {
  ManualShootingBatchCounts c;
  for (const auto& id : selectedIDs_) {
    const auto decided = decision_.find(id);
    if (decided == decision_.end()) continue;
    switch (decided->second) {
      case D::queued: {
        const auto outcome = terminal_.find(id);
        if (outcome == terminal_.end()) break;
        switch (outcome->second) {
          case ManualShootingTerminal::acked: {
            ++c.transferred;
            ++c.acked;
            // The kind totals cover acked assets alone, and one recorded without a kind raises
            // transferred but none of the three, so they can add up to less.
            const auto item = std::ranges::find(items_, id, &ManualShootingBatchItem::assetID);
            if (item != items_.end() && item->kind) {
              if (*item->kind == ShootingManualKind::photo) ++c.photos;
              if (*item->kind == ShootingManualKind::livePhoto) ++c.livePhotos;
              if (*item->kind == ShootingManualKind::video) ++c.videos;
            }
            break;
          }
          case ManualShootingTerminal::duplicate:
            ++c.duplicates;
            break;
          case ManualShootingTerminal::failed:
            ++c.failed;
            break;
          case ManualShootingTerminal::cancelled:
            ++c.cancelled;
            break;
        }
        break;
      }
      case D::skippedDuplicate:
        ++c.duplicates;
        break;
      case D::failedPreparation:
      case D::missingAsset:
      case D::skippedKind:
        ++c.failed;
        break;
      case D::cancelled:
        ++c.cancelled;
        break;
      case D::unsupported:
        ++c.unsupported;
        break;
    }
  }
  return c;
}

// Failed, cancelled and unanswered assets are left out, so the caller does not drop them from the
// queue as done.
std::set<std::string> ManualShootingBatchLedger::idsToRemoveFromQueue() const {
  std::set<std::string> out;
  for (const auto& id : selectedIDs_) {
    const auto decided = decision_.find(id);
    const auto outcome = terminal_.find(id);
    const bool skipped = decided != decision_.end() && decided->second == D::skippedDuplicate;
    const bool answered =
        outcome != terminal_.end() && (outcome->second == ManualShootingTerminal::acked ||
                                       outcome->second == ManualShootingTerminal::duplicate);
    if (skipped || answered) out.insert(id);
  }
  return out;
}

std::string ManualShootingBatchLedger::startBlock() const {
  return fmt::format(
      "MANUAL SHOOTING "
      "BATCH\nselected={}\neligible={}\nduplicate={}\nfailedPreparation={}\nqueued={}\nsessionID={}\n"
      "groupID={}",
      selected(), eligible(), skippedDuplicateCount(), failedPreparationCount(), queuedCount(),
      sessionID_.string(), groupID_ ? groupID_->string() : std::string("none"));
}

std::string ManualShootingBatchLedger::completeLine() const {
  const auto c = counts();
  return fmt::format(
      "MANUAL SHOOTING BATCH COMPLETE selected={} eligible={} queued={} started={} acked={} duplicates={} "
      "failed={} "
      "cancelled={} unsupported={} photos={} livePhotos={} videos={}",
      selected(), eligible(), queuedCount(), startedCount(), c.acked, c.duplicates, c.failed, c.cancelled,
      c.unsupported, c.photos, c.livePhotos, c.videos);
}

std::string ManualShootingBatchCopy::line(const StringCatalog& catalog, const ManualShootingBatchCounts& c) {
  std::string out;
  // Adds one part, with the separator only when text is already there. With 3 transferred, 0
  // duplicates and 1 failed, the line has two parts and one separator.
  const auto add = [&](std::string_view key, std::int64_t count, bool always) {
    if (!always && count <= 0) return;
    const CatalogArgument arguments[] = {count};
    if (!out.empty()) out += " \u00B7 ";
    out += formatCatalogText(catalog.text(key, count), arguments, catalog.locale());
  };
  // Shown even at zero, so the summary is never left without a part.
  add("shooting.manual.batch.transferred %lld", c.transferred, true);
  add("shooting.manual.batch.already %lld", c.duplicates, false);
  add("shooting.manual.batch.failed %lld", c.failed, false);
  add("shooting.manual.batch.unsupported %lld", c.unsupported, false);
  add("shooting.manual.batch.cancelled %lld", c.cancelled, false);
  add("shooting.manual.batch.videos %lld", c.videos, false);
  add("shooting.manual.batch.livePhotos %lld", c.livePhotos, false);
  return out;
}

}  // namespace kelmora
