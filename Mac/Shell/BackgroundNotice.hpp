#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelmora {

class Defaults;

// Closing the main window leaves the application running, so phones can still send; on a desktop
// without a tray nothing would show that it runs. The first time the last window closes, the user is
// told once, by a desktop notification, that it keeps receiving and how to quit. A notification that
// could not be sent (no session bus) is tried again at the next close. Main thread.
class BackgroundNotice {
 public:
  // Sends the notification's title and text; false when it could not be sent.
  using Send = std::function<bool(const std::string& summary, const std::string& body)>;

  // Set once the notification went out; it is never sent again for this user.
  static constexpr std::string_view shownKey = "backgroundNoticeShown";

  BackgroundNotice(std::shared_ptr<Defaults> defaults, Send send);

  // The last window closed while the application keeps running.
  void lastWindowClosed();

  // The desktop notification service of the session.
  static Send desktop();

 private:
  std::shared_ptr<Defaults> defaults_;
  Send send_;
};

}  // namespace kelmora
