#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelmora {

enum class APIQRScanPhase { scanning, delivering, finished };
enum class APIQRScanAdmission { empty, noPayload, ignored, accept };

std::string_view rawValue(APIQRScanPhase phase);
std::string_view rawValue(APIQRScanAdmission admission);
std::optional<APIQRScanPhase> scanPhaseFromRawValue(std::string_view text);
std::optional<APIQRScanAdmission> scanAdmissionFromRawValue(std::string_view text);

// Hands a scanned code on at most once per pass of the scanner: the first readable code moves the phase
// to `delivering`, every later one is `ignored` until the caller starts a new pass. Pure; any thread.
namespace APIQRScanGate {

struct UnitRect {
  double x = 0, y = 0, width = 1, height = 1;
  bool operator==(const UnitRect&) const = default;
};
inline constexpr UnitRect fullFrame{0, 0, 1, 1};

struct Result {
  APIQRScanPhase phase;
  APIQRScanAdmission admission;
  bool operator==(const Result&) const = default;
};

Result admit(APIQRScanPhase phase, std::int64_t objectCount, bool hasPayload);
APIQRScanPhase finishDelivery(APIQRScanPhase phase);

}  // namespace APIQRScanGate

namespace APICaptureWorkspaceGate {
// The camera shows only on a ready connection with a job active or a capture still in flight.
bool showsCamera(bool connectionReady, bool jobActive, bool captureInFlight);
}  // namespace APICaptureWorkspaceGate

}  // namespace kelmora
