#pragma once

namespace kelmora {

// How urgently a RAW development is wanted, lowest first. The raw values order the render scheduler's
// queue; higher runs sooner.
enum class ShootingRawDevelopPriority : int {
  background = 10,
  backgroundFit = 15,
  speculativeNative = 20,
  interactiveFit = 30,
  interactiveNative = 40,
};

}  // namespace kelmora
