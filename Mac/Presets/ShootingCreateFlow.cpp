/*
 * Runs the creation sheet as a small state machine over situation_. Creating leads from the form
 * to the attribute editor, to a live start or straight to closed. Every live start passes
 * guardLiveStart and then requestLiveStart, and either may stop at a question and park the
 * shooting's id in a pending member. The answer methods act only in the situation that asked, so a
 * late or repeated answer does nothing.
 */
#include "Mac/Presets/ShootingCreateFlow.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

ShootingCreateFlow::ShootingCreateFlow(Host& host, std::string defaultName, Date defaultDate,
                                       bool allowsLiveStart)
    : date(defaultDate),
      host_(host),
      defaultName_(std::move(defaultName)),
      defaultDate_(defaultDate),
      allowsLiveStart_(allowsLiveStart) {}

// Trims as create does, so the button is enabled exactly for the names create accepts.
bool ShootingCreateFlow::canCreate() const {
  return !trimmingWhitespaceAndNewlines(name).empty();
}

void ShootingCreateFlow::appear(const std::string& fallbackName) {
  // Exactly empty: a name of blanks the presenter proposed stays, so the user sees what was proposed.
  if (name.empty()) name = defaultName_.empty() ? fallbackName : defaultName_;
  date = defaultDate_;
}

void ShootingCreateFlow::create() {
  // A second confirmation after the flow has moved on would otherwise make a second shooting.
  if (situation_ != Situation::form) return;
  const std::string trimmed = trimmingWhitespaceAndNewlines(name);
  if (trimmed.empty()) return;
  std::optional<LiveShootingSession> made = host_.createDormant(trimmed, date);
  if (!made) return;
  const UUID sessionID = made->sessionID;
  if (selectedPresetID) {
    // A preset deleted since it was chosen is skipped: the shooting is made without it.
    if (auto preset = host_.preset(*selectedPresetID)) (void)host_.applyPreset(sessionID, *preset);
  }
  // Read again because the preset may have changed the stored shooting; if it is not found, the
  // value from the creation is used.
  if (auto fresh = host_.session(sessionID)) made = std::move(fresh);
  // Marked as opened only when the workspace really shows it.
  if (host_.presentOpened(*made)) host_.markOpened(sessionID);
  // The editor comes before the live start, which waits for finishAfterAttributes; startLive is
  // read again there.
  if (editAttributes) {
    pendingAttributeSessionID_ = sessionID;
    situation_ = Situation::attributeEditor;
    return;
  }
  if (allowsLiveStart_ && startLive) {
    guardLiveStart(sessionID);
    return;
  }
  situation_ = Situation::closed;
}

void ShootingCreateFlow::cancel() {
  pendingAttributeSessionID_.reset();
  pendingLiveSessionID_.reset();
  pendingExternalLive_.reset();
  situation_ = Situation::closed;
}

void ShootingCreateFlow::finishAfterAttributes() {
  if (situation_ != Situation::attributeEditor || !pendingAttributeSessionID_) return;
  // Copied out first, because the reset on the next line destroys the stored id.
  const UUID sessionID = *pendingAttributeSessionID_;
  pendingAttributeSessionID_.reset();
  if (allowsLiveStart_ && startLive) {
    guardLiveStart(sessionID);
    return;
  }
  situation_ = Situation::closed;
}

void ShootingCreateFlow::guardLiveStart(const UUID& sessionID) {
  const KelmoraLibraryVolumeKind kind = host_.libraryKind();
  if (kind == KelmoraLibraryVolumeKind::external || kind == KelmoraLibraryVolumeKind::network) {
    pendingExternalLive_ = sessionID;
    situation_ = Situation::externalConfirmation;
    return;
  }
  requestLiveStart(sessionID);
}

void ShootingCreateFlow::requestLiveStart(const UUID& sessionID) {
  const std::optional<UUID> live = host_.liveSessionID();
  // A shooting that is itself live already is no replacement, so it goes on to activate without a
  // question.
  if (live && *live != sessionID) {
    pendingLiveSessionID_ = sessionID;
    situation_ = Situation::replaceConfirmation;
    return;
  }
  host_.activate(sessionID, false);
  situation_ = Situation::closed;
}

void ShootingCreateFlow::answerReplace(bool reactivate) {
  if (situation_ != Situation::replaceConfirmation) return;
  const std::optional<UUID> pending = pendingLiveSessionID_;
  pendingLiveSessionID_.reset();
  if (reactivate && pending) host_.activate(*pending, true);
  situation_ = Situation::closed;
}

void ShootingCreateFlow::answerExternal(ExternalAnswer answer) {
  if (situation_ != Situation::externalConfirmation) return;
  const std::optional<UUID> pending = pendingExternalLive_;
  pendingExternalLive_.reset();
  switch (answer) {
    case ExternalAnswer::startAnyway:
      if (pending) {
        // May lead to a second question: on an external volume with another shooting live, the
        // replace confirmation follows this answer.
        requestLiveStart(*pending);
      } else {
        situation_ = Situation::closed;
      }
      return;
    case ExternalAnswer::useLocalLibrary:
      // The sheet stays open on its form; a refused switch shows the receiver's own notice.
      situation_ = Situation::form;
      // The situation is set before this call, so code the host runs during it already reads the
      // form.
      host_.useLocalLibrary();
      return;
    case ExternalAnswer::cancel:
      situation_ = Situation::closed;
      return;
  }
}

std::string ShootingCreateFlow::defaultSessionName(Date now, std::string_view locale) {
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(std::string(locale).c_str())));
  if (!formatter) return {};
  icu::UnicodeString text;
  // ICU counts in milliseconds: 12.5 seconds become 12500.
  formatter->format(static_cast<UDate>(now.secondsSince1970() * 1000.0), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace kelmora
