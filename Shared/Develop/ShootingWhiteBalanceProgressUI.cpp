/*
 * Matches the run's reason exactly, letter case included; any other text keeps the bar hidden.
 */
#include "Shared/Develop/ShootingWhiteBalanceProgressUI.hpp"

namespace kelmora::ShootingWhiteBalanceProgressUI {

bool shouldRevealProgressBar(std::string_view reason, std::int64_t /*affectedCount*/) {
  return reason == "applyAll" || reason == "shootingEdit";
}

}  // namespace kelmora::ShootingWhiteBalanceProgressUI
