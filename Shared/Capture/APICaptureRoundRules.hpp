#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonEnum.hpp"

namespace kelmora {

// The pure rules a capture round and its upload queue rest on: phases, retry verdicts, the collapse
// of duplicate queue entries into one record per upload, progress counts and the retry list. An upload
// record's status is the text of APICaptureUploadStats::RecordStatus; any other text counts as neither
// successful nor in progress. Values and pure functions; any thread.

enum class APICaptureRoundPhase { collecting, submitting, attention, completed };
inline constexpr EnumName<APICaptureRoundPhase> kAPICaptureRoundPhaseNames[] = {
    {APICaptureRoundPhase::collecting, "collecting"},
    {APICaptureRoundPhase::submitting, "submitting"},
    {APICaptureRoundPhase::attention, "attention"},
    {APICaptureRoundPhase::completed, "completed"}};
KELMORA_JSON_ENUM_DECLARE(APICaptureRoundPhase)

enum class APIUploadRetryDisposition { succeeded, retryable, permanent, unknown };
inline constexpr EnumName<APIUploadRetryDisposition> kAPIUploadRetryDispositionNames[] = {
    {APIUploadRetryDisposition::succeeded, "succeeded"},
    {APIUploadRetryDisposition::retryable, "retryable"},
    {APIUploadRetryDisposition::permanent, "permanent"},
    {APIUploadRetryDisposition::unknown, "unknown"}};
KELMORA_JSON_ENUM_DECLARE(APIUploadRetryDisposition)

struct APICaptureUploadSnapshot {
  UUID id;
  std::string status;
  std::optional<APIUploadRetryDisposition> disposition;
  std::optional<std::string> serverMessage;
  std::optional<std::int64_t> httpStatus;
  bool operator==(const APICaptureUploadSnapshot&) const = default;
};

struct APICaptureRoundImageRef {
  UUID id;
  std::optional<UUID> uploadRecordID;
  bool operator==(const APICaptureRoundImageRef&) const = default;
};

struct APICaptureRoundProgress {
  std::int64_t confirmed = 0;
  std::int64_t failed = 0;
  std::int64_t unknown = 0;
  std::int64_t pending = 0;
  std::int64_t total = 0;
  bool allConfirmed = false;
  std::optional<std::string> serverMessage;

  static APICaptureRoundProgress make(const std::vector<APICaptureRoundImageRef>& images,
                                      const std::vector<APICaptureUploadSnapshot>& records);
  bool operator==(const APICaptureRoundProgress&) const = default;
};

struct APIUploadCollapseKeep {
  std::int64_t index = 0;
  bool conflict = false;
  bool operator==(const APIUploadCollapseKeep&) const = default;
};

enum class APICaptureSubmitDecision { start, ignored };

namespace APIUploadFailurePolicy {
inline constexpr std::int64_t maxAutomaticAttempts = 3;
APIUploadRetryDisposition disposition(std::int64_t httpStatus);
// From the localisation key of a transport error: a timeout or an unreachable server is `unknown`.
APIUploadRetryDisposition dispositionForTransportKey(std::string_view transportKey);
bool shouldAutoRetry(APIUploadRetryDisposition disposition, std::int64_t attemptCount);
}  // namespace APIUploadFailurePolicy

namespace APIUploadQueueCollapse {
struct Result {
  std::vector<APIUploadCollapseKeep> kept;
  std::int64_t suppressed = 0;
  bool operator==(const Result&) const = default;
};
// Over parallel lists; lists of different length give nothing.
Result collapse(const std::vector<UUID>& ids, const std::vector<std::string>& statuses);
// One authoritative record per upload: a success wins, disagreeing entries become one failed record of
// unknown outcome.
std::map<UUID, APICaptureUploadSnapshot> indexed(const std::vector<APICaptureUploadSnapshot>& records);
}  // namespace APIUploadQueueCollapse

namespace APICaptureRoundRules {
bool allowsAnotherCapture(std::int64_t taken, std::optional<std::int64_t> maxPhotos);
APICaptureSubmitDecision decideSubmit(APICaptureRoundPhase phase, std::int64_t imageCount);
std::vector<UUID> retryImageIDs(const std::vector<APICaptureRoundImageRef>& images,
                                const std::vector<APICaptureUploadSnapshot>& records);
}  // namespace APICaptureRoundRules

}  // namespace kelmora
