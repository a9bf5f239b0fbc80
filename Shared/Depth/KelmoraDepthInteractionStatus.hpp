#pragma once

#include <cstdint>
#include <string>

namespace kelmora {

enum class KelmoraDepthStatusPhase { idle, received, processing, presenting, success, failed };
enum class KelmoraDepthStatusAction { focus, aperture, blurStrength, focusA, focusB, focusC };

// How the user's latest refocus action is going, as the viewer's status pill shows it. One record per
// operation; `generation` is the render generation the operation waits for (0 for a refused action).
struct KelmoraDepthInteractionStatus {
  KelmoraDepthStatusPhase phase = KelmoraDepthStatusPhase::idle;
  KelmoraDepthStatusAction action = KelmoraDepthStatusAction::focus;
  bool slow = false;
  std::uint64_t operationID = 0;
  std::string photoID;
  std::int64_t generation = 0;

  // received, processing or presenting.
  bool inProgress() const {
    return phase == KelmoraDepthStatusPhase::received || phase == KelmoraDepthStatusPhase::processing ||
           phase == KelmoraDepthStatusPhase::presenting;
  }
  bool operator==(const KelmoraDepthInteractionStatus&) const = default;
};

}  // namespace kelmora
