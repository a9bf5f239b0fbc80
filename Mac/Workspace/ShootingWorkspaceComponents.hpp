#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelmora {

// The callbacks whose target varies with who joins the model: the camera service's counters and
// queue, the filmstrip view's scroll position. An unset one is skipped.
struct ShootingWorkspaceComponents {
  // Recomputes and publishes the session counters; without it the model counts the ledger's rows.
  std::function<void(const std::optional<std::string>& commitIdentity)> publishProgress;
  // The camera service recounts its queue; the viewer's large previews in preparation go with it.
  std::function<void(std::int64_t previewsPending)> refreshQueueCounts;
  // The filmstrip's scroll view: its offset along the strip and its row stride; none when it is gone.
  struct ScrollProbe {
    double offset = 0;
    double rowStride = 0;
  };
  std::function<std::optional<ScrollProbe>()> readScrollProbe;
};

}  // namespace kelmora
