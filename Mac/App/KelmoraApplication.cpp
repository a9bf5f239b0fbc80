#include "Mac/App/KelmoraApplication.hpp"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "Mac/App/CommandLineOptions.hpp"
#include "Mac/App/MainQueuePump.hpp"
#include "Mac/App/MediaBackendMessages.hpp"
#include "Mac/App/SendToPhoneShellAdapters.hpp"
#include "Mac/App/SingleInstance.hpp"
#include "Mac/App/TerminationSignals.hpp"
#include "Mac/Conversion/ImageConvertFinderReveal.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"
#include "Mac/Foundation/KelmoraBuildInfo.hpp"
#include "Mac/Foundation/KelmoraEnvironmentLog.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/LeftoverTemporaries.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Security/TLSDiagnostics.hpp"
#include "Mac/Settings/Views/MacSettingsWindow.hpp"
#include "Mac/Shell/BackgroundNotice.hpp"
#include "Mac/Shell/LibraryDocumentOpener.hpp"
#include "Mac/Shell/MacAppDelegate.hpp"
#include "Mac/Shell/MacReceiverShellAdapter.hpp"
#include "Mac/Shell/MacSparkleController.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/ShellQuit.hpp"
#include "Mac/Shell/Views/ApplicationIcon.hpp"
#include "Mac/Shell/Views/MacMainWindow.hpp"
#include "Mac/Shell/Views/MainWindowDirector.hpp"
#include "Mac/Shell/Views/QuitQuestion.hpp"
#include "Mac/Shell/Views/SceneRegistry.hpp"
#include "Mac/Shell/Views/ShellTrayIcon.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"
#include "Mac/Shell/Views/ShootingPanels.hpp"
#include "Mac/Shell/Views/WindowKeyMonitor.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Viewer/Views/ShootingPresentationScene.hpp"
#include "Mac/Viewer/Views/ShootingPresentationWindow.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Platform/Updater/Updater.hpp"

namespace kelmora {

namespace {

const Logger& shellLog() {
  static const Logger log("app.kelmora", "shell");
  return log;
}

// A top-level window of a scene whose content is not part of this build yet.
std::unique_ptr<QWidget> placeholderWindow(const QString& title, const QString& what, QSize minimum,
                                           QSize size, bool centred, bool registersOpenMain) {
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(title);
  if (minimum.isValid()) window->setMinimumSize(minimum);
  if (size.isValid()) window->resize(size);
  if (centred && QGuiApplication::primaryScreen() != nullptr) {
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                            QGuiApplication::primaryScreen()->availableGeometry()));
  }
  auto* layout = new QVBoxLayout(window.get());
  layout->addWidget(makeShellPlaceholder(what, window.get()));
  if (registersOpenMain) {
    MainWindowDirector::setOpenMain([] { SceneRegistry::shared().open(SceneID::main); });
  }
  return window;
}

std::string shortDate(Date date) {
  QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.secondsSince1970() * 1000.0));
  return QLocale().toString(moment.date(), QLocale::ShortFormat).toStdString();
}

void registerScenes(KelmoraMacApp& application, const std::shared_ptr<Updater>& updater) {
  SceneRegistry& scenes = SceneRegistry::shared();
  // Every workspace view of the main window is built from the application's panes.
  auto workspaceParts = std::make_shared<const ShootingLiveViewPanes>();
  scenes.registerScene(SceneID::main, [&application, updater, workspaceParts]() -> std::unique_ptr<QWidget> {
    MacMainWindowModel::Environment environment;
    environment.reveal = [] { MainWindowDirector::reveal(); };
    environment.openSettings = [] { SceneRegistry::shared().open(SceneID::settings); };
    environment.formatShortDate = shortDate;
    environment.revealInFileManager = [](const std::filesystem::path& folder) {
      ImageConvertFinderReveal().reveal({folder}, std::nullopt);
    };
    ShootingPanels::install(environment);
    // Read in declaration order, so the services are made in that order.
    ShellReceiver& receiver = application.receiver();
    auto discovery = application.iPhoneDiscovery();
    auto send = application.iPhoneSend();
    return std::make_unique<MacMainWindow>(receiver, std::move(discovery), std::move(send),
                                           std::move(environment), updater, workspaceParts);
  });
  // The viewer names the model whose mirror the window shows; the scene builds and finds the window.
  ShootingPresentationScene::shared().open = [] {
    return SceneRegistry::shared().open(SceneID::shootingPresentation);
  };
  ShootingPresentationScene::shared().window = [] {
    return SceneRegistry::shared().window(SceneID::shootingPresentation);
  };
  scenes.registerScene(SceneID::shootingPresentation, [] { return makeShootingPresentationWindow(); });
  scenes.registerScene(SceneID::settings, [&application, updater]() -> std::unique_ptr<QWidget> {
    if (MacReceiverService* service = application.receiver().receiverService()) {
      auto window = std::make_unique<MacSettingsWindow>(*service, updater, Defaults::standard());
      MainWindowDirector::setOpenMain([] { SceneRegistry::shared().open(SceneID::main); });
      return window;
    }
    return placeholderWindow(toQString(L::text("tab.settings")),
                             toQString(L::text("mac.shell.placeholder.settings")), {}, {640, 460}, false,
                             true);
  });
}

// Removes, on a queue of its own, what atomic writes of a killed earlier run left in our folders.
void removeLeftoverTemporariesInBackground() {
  static const DispatchQueue queue = DispatchQueue::serial("app.kelmora.startup.temporaries");
  queue.async([] {
    if (const std::size_t removed = removeLeftoverTemporaries(); removed > 0) {
      shellLog().notice("SHELL removed temporary files left by an earlier run",
                        {logPublic("count", removed)});
    }
  });
}

// The launch's platform steps: the single-instance claim (a later start's documents go to the delegate,
// a start without documents brings the main window forward) and the process-wide set-ups.
class AppLaunchSteps final : public MacAppDelegate::Host {
 public:
  AppLaunchSteps(SingleInstance& instance, MacAppDelegate*& delegate)
      : instance_(instance), delegate_(delegate) {}

  bool handOverToRunningInstance(std::span<const std::string> launch) override {
    std::vector<std::string> forwarded(launch.begin(), launch.end());
    auto claim = instance_.claim(forwarded, [&delegate = delegate_](std::vector<std::string> later) {
      auto documents = MacAppDelegate::documentArguments(later);
      if (documents.empty()) {
        MainWindowDirector::reveal();
      } else if (delegate != nullptr) {
        delegate->openURLs(documents);
      }
    });
    // A start while another instance still holds the library never runs beside it.
    return claim == SingleInstance::Claim::handedOver || claim == SingleInstance::Claim::busy;
  }
  // Nothing to raise yet: the main window comes forward when it is first shown.
  void activate() override {}
  void installWebPBridge() override {
    // The conversion engine reaches WebP only through this bridge; without it WebP jobs report it
    // unavailable.
    ImageConvertWebPEncoder::installBridge();
  }
  void logEnvironmentOnce() override { KelmoraEnvironmentLog::logCurrentOnce(); }
  void revealMainWindow() override { MainWindowDirector::reveal(); }

 private:
  SingleInstance& instance_;
  MacAppDelegate*& delegate_;
};

}  // namespace

KelmoraMacApp::KelmoraMacApp(std::vector<std::string> launchArguments)
    : makeReceiver_([arguments = std::move(launchArguments)]() -> std::unique_ptr<ShellReceiver> {
        MacReceiverService::Options options;
        options.launchArguments = arguments;
        ReceiverLiveSide::Environment live;
        ShootingPanels::install(live);
        return std::make_unique<MacReceiverShellAdapter>(std::move(options), std::move(live));
      }) {}

KelmoraMacApp::KelmoraMacApp(ReceiverFactory makeReceiver) : makeReceiver_(std::move(makeReceiver)) {}

KelmoraMacApp::~KelmoraMacApp() = default;

ShellReceiver& KelmoraMacApp::receiver() {
  if (!receiver_) receiver_ = makeReceiver_();
  return *receiver_;
}

void KelmoraMacApp::endServices() {
  send_.reset();
  discovery_.reset();
  receiver_.reset();
}

std::shared_ptr<ShellIPhoneDiscovery> KelmoraMacApp::iPhoneDiscovery() {
  if (!discovery_) discovery_ = std::make_shared<IPhoneDiscoveryShellAdapter>();
  return discovery_;
}

std::shared_ptr<ShellIPhoneSend> KelmoraMacApp::iPhoneSend() {
  if (!send_)
    send_ = std::make_shared<IPhoneSendShellAdapter>(
        static_cast<IPhoneDiscoveryShellAdapter&>(*iPhoneDiscovery()));
  return send_;
}

namespace {

void logLaunchFinished(const std::vector<std::string>& arguments, const MacSparkleController& sparkle,
                       bool trayShown) {
  shellLog().notice(
      "SHELL launch finished",
      {logPublic("singleInstance", TLSDiagnostics::skipsSingleInstanceRule(arguments) ? "skipped" : "kept"),
       logPublic("updater", sparkle.didStart() ? "started" : "off"), logPublic("tray", trayShown)});
}

void endApplication(KelmoraMacApp& application) {
  shellLog().notice("SHELL ending", {});
  // Windows go before the services they observe, the services before the stores they write.
  SceneRegistry::shared().reset();
  application.endServices();
  LiveShootingStore::finishSharedWrites();
  // The last flush at exit: a setting it cannot write keeps the file's last complete content, which the next
  // start reads.
  (void)Defaults::standard()->flush();
  shellLog().notice("SHELL ended", {});
}

}  // namespace

int runApplication(int argc, char** argv) {
  // Answered before any Qt object exists, so they need no display and start nothing.
  if (auto answer = CommandLineOptions::informationalAnswer(std::vector<std::string>(argv, argv + argc))) {
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Still alone on this thread: the libraries' start may write the environment (see startLibraries).
  ImageReader::startLibraries();
  MediaBackendMessages::install();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kelmora");
  QApplication::setOrganizationDomain("kelmora.app");
  installApplicationIdentity();
  WindowKeyMonitor windowKeys;
  app.installEventFilter(&windowKeys);
  // Closing the last window leaves the application running; a later start or the menu brings it back.
  QApplication::setQuitOnLastWindowClosed(MacAppDelegate::shouldTerminateAfterLastWindowClosed());
  // Nothing on screen would tell that it still runs: the user is told once.
  BackgroundNotice backgroundNotice(Defaults::standard(), BackgroundNotice::desktop());
  MainQueuePump mainQueuePump;
  std::vector<std::string> arguments(argv, argv + argc);

  KelmoraMacApp application(arguments);
  auto updater = Updater::make(Defaults::standard(), KelmoraBuildInfo::marketingVersion());
  MacSparkleController sparkle(updater);
  LibraryDocumentOpener opener = LibraryDocumentOpener::forSharedStore([] { MainWindowDirector::reveal(); });
  SingleInstance instance;
  MacAppDelegate* delegateRef = nullptr;

  AppLaunchSteps launchSteps(instance, delegateRef);
  MacAppDelegate delegate(sparkle, opener, launchSteps);
  delegateRef = &delegate;

  registerScenes(application, updater);
  if (!delegate.applicationDidFinishLaunching(arguments)) {
    return 0;
  }
  // Only the one running instance: another's write in progress is never an earlier run's leftover.
  removeLeftoverTemporariesInBackground();
  // Every quit (menu, tray, log-out, a termination signal) ends the running work first; a later start is
  // then told that this instance is finishing.
  auto quit = std::make_unique<ShellQuit>(application.receiver(), ImageConvertSessionStore::shared().batch(),
                                          ShellQuit::Hooks{.ending = [&instance] { instance.setFinishing(); },
                                                           .finish = [] { QCoreApplication::exit(0); }});
  auto quitQuestion = std::make_unique<QuitQuestion>(*quit, [] {
    MainWindowDirector::reveal();
    return SceneRegistry::shared().window(SceneID::main);
  });
  app.installEventFilter(quitQuestion.get());
  if (!QApplication::quitOnLastWindowClosed()) {
    // The windows of a quit that is ending go with it: the application is not left running behind them.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [&backgroundNotice, &quit] {
      if (!quit || !quit->ending()) backgroundNotice.lastWindowClosed();
    });
  }
  TerminationSignals terminationSignals([&quit] {
    if (quit) quit->endWorkThenFinish();
  });
  // With the last window closed the application keeps running; the tray is the way back to it.
  // A quit that is ending has hidden the windows; the tray does not bring them back.
  ShellTrayIcon tray({.show =
                          [&delegate, &quit] {
                            if (!quit || !quit->ending()) delegate.shouldHandleReopen();
                          },
                      .quit = [] { QApplication::quit(); }});
  bool trayShown = tray.showIfAvailable();
  logLaunchFinished(arguments, sparkle, trayShown);
  SceneRegistry::shared().open(SceneID::main);
  if (auto documents = MacAppDelegate::documentArguments(arguments); !documents.empty()) {
    delegate.openURLs(documents);
  }
  int status = app.exec();
  // From here on a later start finds nobody to answer it and waits for this process to be gone.
  instance.stopListening();
  app.removeEventFilter(quitQuestion.get());
  // No check of the quit's may reach the services once they go.
  quitQuestion.reset();
  quit.reset();
  endApplication(application);
  return status;
}

}  // namespace kelmora
