#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Why a change did not reach the disk. The change is kept in memory and the shooting is marked unsaved.
enum class PersistFailure {
  placeUnavailable,  // the shooting's folder cannot be reached now
  writeFailed,       // the write failed; the previous shooting.json is untouched
};

// A shooting whose last change is only in memory, as the interface names it.
struct UnsavedShooting {
  UUID sessionID;
  std::string name;
  PersistFailure failure = PersistFailure::writeFailed;
  bool operator==(const UnsavedShooting&) const = default;
};

// The store's unsaved shootings for the interface, by name (then UUID). The store posts every change of
// its set to the main queue, in the order the changes happened; the value is set there only, so it may
// lag the store by one main-queue turn. Views subscribe on the main queue.
class UnsavedShootingsModel : public ObservableObject {
 public:
  Published<std::vector<UnsavedShooting>> shootings{*this};
};

// When the store writes its unsaved shootings again on its own: `kFirstDelay` after a write first
// fails, then twice as long after every retry that left one unsaved, at most `kLongestDelay`. A volume
// that comes back, or a successful write of another shooting, retries at once.
namespace UnsavedRetry {

inline constexpr std::chrono::milliseconds kFirstDelay{2'000};
inline constexpr std::chrono::milliseconds kLongestDelay{5 * 60'000};

// The wait before retry `attempt` (0 for the first): `first` doubled `attempt` times, at most `longest`.
std::chrono::milliseconds delayBefore(int attempt, std::chrono::milliseconds first,
                                      std::chrono::milliseconds longest);

}  // namespace UnsavedRetry

}  // namespace kelmora
