#pragma once

#include <functional>
#include <map>

namespace kelmora {

class ShootingCropSession;
class ShootingLiveViewContext;

// How the crop canvas over the viewer reaches the crop session the inspector of the same workspace view
// owns: one link per view context. The inspector sets `session` while it lives; the canvas listens for
// changes. Main queue only; the link lives as long as the process (one small object per view built).
class ShootingCropSessionLink {
 public:
  static ShootingCropSessionLink& forContext(const ShootingLiveViewContext& context);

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
