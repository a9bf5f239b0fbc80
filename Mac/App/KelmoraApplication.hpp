#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelmora {

class IPhoneDiscoveryShellAdapter;
class IPhoneSendShellAdapter;
class ShellReceiver;
class ShellIPhoneDiscovery;
class ShellIPhoneSend;

// The application's three long-lived services, each made the first time it is read and kept for the life
// of the process. The main window reads them in the order receiver, discovery, send, so they come into
// being in that order. The receiver is the real one unless a factory is given (tests); discovery browses
// the network and the send model sends to the phones it finds. Main thread.
class KelmoraMacApp {
 public:
  using ReceiverFactory = std::function<std::unique_ptr<ShellReceiver>()>;

  // The real receiver, built (not started) with the process's launch arguments.
  explicit KelmoraMacApp(std::vector<std::string> launchArguments);
  // The receiver `makeReceiver` returns, made on first read.
  explicit KelmoraMacApp(ReceiverFactory makeReceiver);
  ~KelmoraMacApp();
  KelmoraMacApp(const KelmoraMacApp&) = delete;
  KelmoraMacApp& operator=(const KelmoraMacApp&) = delete;

  ShellReceiver& receiver();
  std::shared_ptr<ShellIPhoneDiscovery> iPhoneDiscovery();
  std::shared_ptr<ShellIPhoneSend> iPhoneSend();
  // Ends the services made, the last made first, before the stores they write are finished.
  void endServices();

 private:
  ReceiverFactory makeReceiver_;
  std::unique_ptr<ShellReceiver> receiver_;
  std::shared_ptr<IPhoneDiscoveryShellAdapter> discovery_;
  std::shared_ptr<IPhoneSendShellAdapter> send_;
};

// Builds the Qt application, runs the launch sequence (one instance per user; a second start hands its
// arguments to the first and ends with status 0), opens the main window and runs the event loop on the
// calling thread. Closing the last window leaves the application running. A quit while work runs asks
// first (QuitQuestion) and ends that work before the event loop ends; the services then end and the stores
// write what is left, and only the end of the process gives up the single-instance claim. Returns the
// exit status.
int runApplication(int argc, char** argv);

}  // namespace kelmora
