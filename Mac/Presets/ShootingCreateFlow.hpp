#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"
#include "Shared/Presets/ShootingPreset.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// What the shooting creation sheet does, without its widgets: the form's values, the create flow
// (make the shooting, give it the chosen preset, open it, then the attribute editor and the live start
// with their two guards) and which question is shown. The sheet shows what `situation` says and calls
// back here for every answer; the shooting made by `create` stays in the library on every path.
//
// Main queue only. The host outlives the flow.
class ShootingCreateFlow {
 public:
  // What the flow asks of the live side and the preset store; the sheet implements it over them, the
  // tests over plain records. Main queue.
  class Host {
   public:
    virtual ~Host() = default;
    // Makes the shooting, not live, in the active library; none when refused.
    virtual std::optional<LiveShootingSession> createDormant(std::string_view name, Date date) = 0;
    virtual std::optional<ShootingPreset> preset(const UUID& presetID) = 0;
    virtual bool applyPreset(const UUID& sessionID, const ShootingPreset& preset) = 0;
    virtual std::optional<LiveShootingSession> session(const UUID& sessionID) = 0;
    // Shows the shooting in the workspace; true when shown.
    virtual bool presentOpened(const LiveShootingSession& session) = 0;
    // Marks the shooting as the opened one and asks for a status publication.
    virtual void markOpened(const UUID& sessionID) = 0;
    virtual std::optional<UUID> liveSessionID() = 0;
    virtual KelmoraLibraryVolumeKind libraryKind() = 0;
    virtual void activate(const UUID& sessionID, bool endingCurrent) = 0;
    virtual void useLocalLibrary() = 0;
  };

  enum class Situation { form, attributeEditor, externalConfirmation, replaceConfirmation, closed };
  enum class ExternalAnswer { startAnyway, useLocalLibrary, cancel };

  ShootingCreateFlow(Host& host, std::string defaultName, Date defaultDate, bool allowsLiveStart);

  // The form. `name` is kept as typed; the flow trims it where it uses it.
  std::string name;
  Date date;
  std::optional<UUID> selectedPresetID;
  bool editAttributes = false;
  bool startLive = false;

  bool allowsLiveStart() const { return allowsLiveStart_; }
  Situation situation() const { return situation_; }
  // The new shooting whose attribute editor is to be shown (while `attributeEditor`).
  const std::optional<UUID>& pendingAttributeSessionID() const { return pendingAttributeSessionID_; }
  const std::optional<UUID>& pendingLiveSessionID() const { return pendingLiveSessionID_; }
  // The create button's state: a name with a visible character.
  bool canCreate() const;

  // Each time the sheet is shown: an empty name becomes the default one (or `fallbackName` when that is
  // empty too), and the date becomes the default date whatever it held.
  void appear(const std::string& fallbackName);
  // The confirm button. A blank name or a refused creation leaves the form as it is.
  void create();
  void cancel();
  // The attribute editor closed (saved or not).
  void finishAfterAttributes();
  void answerReplace(bool reactivate);
  void answerExternal(ExternalAnswer answer);

  // The name of a shooting when neither the field nor the default has one: `now` in the medium date
  // and short time styles of `locale` (an ICU name), in the user's time zone.
  static std::string defaultSessionName(Date now, std::string_view locale);

 private:
  void guardLiveStart(const UUID& sessionID);
  void requestLiveStart(const UUID& sessionID);

  Host& host_;
  const std::string defaultName_;
  const Date defaultDate_;
  const bool allowsLiveStart_;
  Situation situation_ = Situation::form;
  std::optional<UUID> pendingAttributeSessionID_;
  std::optional<UUID> pendingLiveSessionID_;
  std::optional<UUID> pendingExternalLive_;
};

}  // namespace kelmora
