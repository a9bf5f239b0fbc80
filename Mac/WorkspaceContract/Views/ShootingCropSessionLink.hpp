#pragma once

#include <functional>
#include <map>

namespace kelmora {

class ShootingCropSession;

// How the crop canvas over the viewer and the viewer itself reach the crop session the inspector of the
// same workspace view owns. The view holds one and hands it to its panes through their context
// (`cropSessionLink`); the inspector sets `session` while it lives, the others listen for changes. Main
// queue only; it lives as long as the view, and every listener stops before its pane goes.
class ShootingCropSessionLink {
 public:
  ShootingCropSession* session() const { return session_; }
  void setSession(ShootingCropSession* session);
  // Called after every change of the session (and when it comes or goes). Returns a token for `stop`.
  int listen(std::function<void()> listener);
  void stop(int token);
  void notify() const;

 private:
  ShootingCropSession* session_ = nullptr;
  std::map<int, std::function<void()>> listeners_;
  int next_ = 0;
};

}  // namespace kelmora
