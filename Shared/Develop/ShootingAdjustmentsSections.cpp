/*
 * Decides for three inspector sections whether their settings differ from the identity, by a
 * tolerance for plain values and by the mixer's own test.
 */
#include "Shared/Develop/ShootingAdjustmentsSections.hpp"

#include <cmath>
#include <initializer_list>

namespace kelmora {

namespace {

bool anyChanged(std::initializer_list<double> values) {
  for (const double value : values) {
    // NaN fails the comparison, so the negation counts it as a change, as it does a value exactly
    // at the tolerance.
    if (!(std::abs(value) < ShootingDevelopSettings::identityTolerance)) return true;
  }
  return false;
}

}  // namespace

namespace ShootingAdjustmentsSectionMark {

bool light(const ShootingDevelopSettings& s) {
  return anyChanged({s.exposure, s.contrast, s.highlights, s.shadows, s.whites, s.blacks});
}

bool color(const ShootingDevelopSettings& s) {
  return anyChanged({s.vibrance, s.saturation});
}

bool mixer(const ShootingDevelopSettings& s) {
  return !s.hsl.isIdentity();
}

}  // namespace ShootingAdjustmentsSectionMark

}  // namespace kelmora
