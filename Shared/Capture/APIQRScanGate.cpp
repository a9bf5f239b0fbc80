/*
 * Maps the scan phase and admission enums to and from fixed text names, and decides from the
 * current phase whether a detected code is taken. The gate keeps no state of its own: the caller
 * passes its phase in, stores the phase that comes back, and reports the end of a delivery through
 * finishDelivery.
 */
#include "Shared/Capture/APIQRScanGate.hpp"

#include <array>

namespace kelmora {

namespace {

// Order must match the enumerators: a value indexes its name, and fromName casts the index back.
constexpr std::array<std::string_view, 3> kPhaseNames = {"scanning", "delivering", "finished"};
constexpr std::array<std::string_view, 4> kAdmissionNames = {"empty", "noPayload", "ignored", "accept"};

template <typename E, std::size_t N>
std::optional<E> fromName(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::string_view rawValue(APIQRScanPhase phase) {
  return kPhaseNames[static_cast<std::size_t>(phase)];
}
std::string_view rawValue(APIQRScanAdmission admission) {
  return kAdmissionNames[static_cast<std::size_t>(admission)];
}
std::optional<APIQRScanPhase> scanPhaseFromRawValue(std::string_view text) {
  return fromName<APIQRScanPhase>(kPhaseNames, text);
}
std::optional<APIQRScanAdmission> scanAdmissionFromRawValue(std::string_view text) {
  return fromName<APIQRScanAdmission>(kAdmissionNames, text);
}

namespace APIQRScanGate {

Result admit(APIQRScanPhase phase, std::int64_t objectCount, bool hasPayload) {
  // Count and payload are judged before the phase, so an empty frame while delivering reports
  // empty, not ignored.
  if (objectCount <= 0) return {phase, APIQRScanAdmission::empty};
  if (!hasPayload) return {phase, APIQRScanAdmission::noPayload};
  if (phase == APIQRScanPhase::scanning) return {APIQRScanPhase::delivering, APIQRScanAdmission::accept};
  return {phase, APIQRScanAdmission::ignored};
}

// Only delivering moves on, so a repeated or early call changes nothing.
APIQRScanPhase finishDelivery(APIQRScanPhase phase) {
  return phase == APIQRScanPhase::delivering ? APIQRScanPhase::finished : phase;
}

}  // namespace APIQRScanGate

namespace APICaptureWorkspaceGate {
bool showsCamera(bool connectionReady, bool jobActive, bool captureInFlight) {
  return connectionReady && (jobActive || captureInFlight);
}
}  // namespace APICaptureWorkspaceGate

}  // namespace kelmora
