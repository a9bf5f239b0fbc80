/*
 * Each setter checks its argument or brings it into stored form, then hands it to setEntry for a
 * per-photo map or setField for a shooting-wide value. Those two compare with what is stored and
 * write only on a difference, so a value that normalises to the current one reports unchanged. The
 * setters for whiteBalance and whiteBalanceOverrides read that outcome afterwards to decide
 * whether the last manual temperature and tint move too.
 */
#include "Shared/Session/LiveShootingSessionEdits.hpp"

namespace kelmora {

namespace {

template <class T>
ShootingEditOutcome setEntry(PhotoKeyedMap<T>& map, const std::string& photoID,
                             const std::optional<T>& value) {
  // Stays null both when the map is absent and when it lacks the photo, so the two cases are
  // treated alike below.
  const T* stored = nullptr;
  if (map) {
    const auto it = map->find(photoID);
    if (it != map->end()) stored = &it->second;
  }
  if (!value) {
    if (!stored) return ShootingEditOutcome::unchanged;
    // A non-null `stored` proves the map is present. Removing a map's only entry also resets the
    // map, so a second removal reports unchanged.
    map->erase(photoID);
    if (map->empty()) map.reset();
    return ShootingEditOutcome::changed;
  }
  if (stored && *stored == *value) return ShootingEditOutcome::unchanged;
  if (!map) map.emplace();
  map->insert_or_assign(photoID, *value);
  return ShootingEditOutcome::changed;
}

template <class T>
ShootingEditOutcome setField(std::optional<T>& field, const std::optional<T>& value) {
  // Two empty optionals compare equal, so clearing an absent field is no change.
  if (field == value) return ShootingEditOutcome::unchanged;
  field = value;
  return ShootingEditOutcome::changed;
}

void rememberManual(LiveShootingSession& session, const ShootingWhiteBalance& normalized) {
  session.lastManualTemperatureKelvin = normalized.temperatureKelvin;
  session.lastManualTint = normalized.tint;
}

}  // namespace

ShootingEditOutcome LiveShootingSessionEdits::setDepthEdit(LiveShootingSession& session,
                                                           const std::string& photoID,
                                                           const std::optional<PortableDepthEdit>& edit) {
  // No edit skips this check and removes the entry.
  if (edit && !edit->isFinite()) return ShootingEditOutcome::refused;
  return setEntry(session.edits, photoID, edit);
}

ShootingEditOutcome LiveShootingSessionEdits::setCrop(LiveShootingSession& session,
                                                      const std::string& photoID,
                                                      const std::optional<PhotoCropGeometry>& crop) {
  const auto stored = PhotoCropGeometry::stored(crop);
  if (stored && !stored->isFinite()) return ShootingEditOutcome::refused;  // a non-finite ratio lock
  return setEntry(session.crops, photoID, stored);
}

ShootingEditOutcome LiveShootingSessionEdits::setDevelopSettings(
    LiveShootingSession& session, const std::string& photoID,
    const std::optional<ShootingDevelopSettings>& settings) {
  return setEntry(session.developSettings, photoID, ShootingDevelopSettings::stored(settings));
}

ShootingEditOutcome LiveShootingSessionEdits::setShootingWhiteBalance(
    LiveShootingSession& session, const std::optional<ShootingWhiteBalance>& balance) {
  std::optional<ShootingWhiteBalance> stored;
  if (balance && balance->isManual()) stored = balance->normalized();
  const auto outcome = setField(session.whiteBalance, stored);
  // Only a change is remembered. With 5000 K stored here and a photo override of 4000 K set later,
  // setting 5000 K again is unchanged and the remembered value stays 4000 K. Clearing leaves it
  // alone as well.
  if (outcome == ShootingEditOutcome::changed && stored) rememberManual(session, *stored);
  return outcome;
}

ShootingEditOutcome LiveShootingSessionEdits::setPhotoWhiteBalance(
    LiveShootingSession& session, const std::string& photoID,
    const std::optional<ShootingWhiteBalance>& balance) {
  std::optional<ShootingWhiteBalance> stored;
  if (balance) stored = balance->normalized();
  const auto outcome = setEntry(session.whiteBalanceOverrides, photoID, stored);
  if (outcome == ShootingEditOutcome::changed && stored && stored->isManual())
    rememberManual(session, *stored);
  return outcome;
}

ShootingEditOutcome LiveShootingSessionEdits::setShootingRenderedWhiteBalance(
    LiveShootingSession& session, const std::optional<ShootingRenderedWhiteBalance>& balance) {
  std::optional<ShootingRenderedWhiteBalance> stored;
  if (balance) {
    stored = balance->normalized();
    // Neutrality is judged after normalising, so a shift that becomes neutral only then is cleared
    // too.
    if (stored->isNeutral()) stored.reset();
  }
  return setField(session.renderedWhiteBalance, stored);
}

ShootingEditOutcome LiveShootingSessionEdits::setPhotoRenderedWhiteBalance(
    LiveShootingSession& session, const std::string& photoID,
    const std::optional<ShootingRenderedWhiteBalance>& balance) {
  std::optional<ShootingRenderedWhiteBalance> stored;
  if (balance) stored = balance->normalized();
  return setEntry(session.renderedWhiteBalanceOverrides, photoID, stored);
}

ShootingEditOutcome LiveShootingSessionEdits::clearWhiteBalanceOverrides(LiveShootingSession& session) {
  // A map that is present but empty counts as holding nothing and is left as it is.
  const bool any = (session.whiteBalanceOverrides && !session.whiteBalanceOverrides->empty()) ||
                   (session.renderedWhiteBalanceOverrides && !session.renderedWhiteBalanceOverrides->empty());
  if (!any) return ShootingEditOutcome::unchanged;
  session.whiteBalanceOverrides.reset();
  session.renderedWhiteBalanceOverrides.reset();
  return ShootingEditOutcome::changed;
}

void LiveShootingSessionEdits::advanceActiveGroupGeneration(LiveShootingSession& session) {
  session.activeGroupGeneration = saturatingIncrement(session.activeGroupGeneration);
}

}  // namespace kelmora
