#pragma once

#include <set>
#include <string>

namespace kelmora {

// The workspace view's own flows, which its parts and the pieces they show start: the view asks, confirms
// and reports; a part only names the photos. Implemented by the view; main queue only.
class ShootingLiveViewCommands {
 public:
  // Asks to move these photos to the trash, with the view's confirmation.
  virtual void requestTrash(const std::set<std::string>& photoIDs) = 0;
  // The rename alert of the shown shooting, opened with `draft`.
  virtual void beginRename(const std::string& draft) = 0;
  virtual void requestSessionDelete() = 0;
  virtual void beginOriginalExport(const std::set<std::string>& photoIDs) = 0;
  virtual void beginConvertExport(const std::set<std::string>& photoIDs) = 0;
  // Shows a message in the view's operation summary alert.
  virtual void showSummary(const std::string& message) = 0;
  // The attribute editor sheet of the reviewed (or opened live) shooting.
  virtual void presentAttributeEditor() = 0;
  // The sheet that names a new group and makes it the one the next photos go into.
  virtual void presentCaptureGroup() = 0;

 protected:
  ~ShootingLiveViewCommands() = default;
};

}  // namespace kelmora
