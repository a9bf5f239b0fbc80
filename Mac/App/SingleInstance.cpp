#include "Mac/App/SingleInstance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QVariant>

#include <nlohmann/json.hpp>

#include "Platform/Log/Logger.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kReplyTimeoutMs = 3000;
constexpr qint64 kMessageLimit = 256 * 1024;
const QByteArray kReply = "ok\n";
const QByteArray kFinishingReply = "finishing\n";
constexpr auto kEndingPoll = std::chrono::milliseconds(50);

// The lock an instance holds for its whole life. Its descriptor is never closed: the kernel drops the
// lock when the process is gone, after everything it writes at exit. Not inherited by child processes.
int lifetimeLock = -1;

// Takes the lifetime lock, waiting up to `wait` for a holder to end; false when it is still held (or the
// lock file cannot be opened: then `unavailable`).
bool takeLifetimeLock(const QString& path, std::chrono::milliseconds wait, bool& unavailable) {
  unavailable = false;
  if (lifetimeLock >= 0) return true;
  const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    unavailable = true;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lifetimeLock = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      unavailable = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Before any window exists: nothing else waits on this thread.
    std::this_thread::sleep_for(kEndingPoll);
  }
  ::close(fd);
  return false;
}

const Logger& shellLog() {
  static const Logger log("app.kelmora", "shell");
  return log;
}

bool peerIsThisUser(const QLocalSocket* socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  int fd = static_cast<int>(socket->socketDescriptor());
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return false;
  }
  return credentials.uid == getuid();
}

}  // namespace

QString SingleInstance::defaultSocketPath() {
  auto folder = Paths::runtimeDirectory();
  if (!folder) {
    return {};
  }
  return QString::fromStdString((*folder / "instance.sock").string());
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const {
  return server_ && server_->isListening();
}

SingleInstance::Claim SingleInstance::claim(const std::vector<std::string>& arguments,
                                            ArgumentsHandler onArguments,
                                            std::chrono::milliseconds endingWait) {
  if (path_.isEmpty()) {
    return Claim::failed;
  }
  const QString lifetimePath = path_ + ".running";
  bool waited = false;
  for (;;) {
    {
      QLockFile lock(path_ + ".lock");
      if (!lock.tryLock(kConnectTimeoutMs + kReplyTimeoutMs)) {
        shellLog().error("SHELL instance lock unavailable", {});
        return Claim::failed;
      }
      const Answer answer = handOver(arguments);
      if (answer == Answer::taken) {
        return Claim::handedOver;
      }
      bool unavailable = false;
      // An instance that answers "finishing", or holds the library without answering, is ending.
      if (answer == Answer::none &&
          takeLifetimeLock(lifetimePath, std::chrono::milliseconds(0), unavailable)) {
        onArguments_ = std::move(onArguments);
        if (!listen()) {
          return Claim::failed;
        }
        shellLog().notice("SHELL instance listening", {logPublic("waited", waited)});
        return Claim::primary;
      }
      if (unavailable) {
        shellLog().error("SHELL instance lifetime lock unavailable", {});
        return Claim::failed;
      }
    }
    if (waited) {
      return Claim::busy;
    }
    // Waited for without the start lock, so the ending instance's own last steps never wait on us.
    shellLog().notice("SHELL instance waiting for the ending instance", {});
    bool unavailable = false;
    if (!takeLifetimeLock(lifetimePath, endingWait, unavailable)) {
      shellLog().error("SHELL instance still held by another instance", {});
      return unavailable ? Claim::failed : Claim::busy;
    }
    waited = true;
  }
}

void SingleInstance::setFinishing() {
  finishing_ = true;
}

void SingleInstance::stopListening() {
  if (server_) {
    server_->close();
    server_.reset();
  }
}

SingleInstance::Answer SingleInstance::handOver(const std::vector<std::string>& arguments) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    return Answer::none;
  }
  QByteArray message = QByteArray::fromStdString(nlohmann::json{{"arguments", arguments}}.dump()) + '\n';
  socket.write(message);
  if (!socket.waitForBytesWritten(kReplyTimeoutMs)) {
    return Answer::none;
  }
  QByteArray reply;
  while (!reply.contains('\n') && socket.waitForReadyRead(kReplyTimeoutMs)) {
    reply += socket.readAll();
  }
  if (reply == kFinishingReply) {
    shellLog().notice("SHELL instance handed over taken=false finishing=true", {});
    return Answer::finishing;
  }
  bool taken = reply == kReply;
  shellLog().notice("SHELL instance handed over", {logPublic("taken", taken)});
  return taken ? Answer::taken : Answer::none;
}

bool SingleInstance::listen() {
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by an instance that ended without cleaning up would block the name; under the lock
  // nobody answers on it, so it is safe to remove.
  QLocalServer::removeServer(path_);
  if (!server_->listen(path_)) {
    shellLog().error("SHELL instance listen failed",
                     {logPublic("error", server_->errorString().toStdString())});
    server_.reset();
    return false;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!peerIsThisUser(socket)) {
      shellLog().error("SHELL instance refused peer", {});
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    read(socket);
  }
}

void SingleInstance::read(QLocalSocket* socket) {
  QByteArray buffered = socket->property("buffer").toByteArray() + socket->readAll();
  if (buffered.size() > kMessageLimit) {
    socket->abort();
    return;
  }
  qsizetype end = buffered.indexOf('\n');
  if (end < 0) {
    socket->setProperty("buffer", buffered);
    return;
  }
  socket->setProperty("buffer", QByteArray());
  if (finishing_) {
    // The later start waits for this process to end and then opens the application itself.
    socket->write(kFinishingReply);
    socket->flush();
    shellLog().notice("SHELL instance asked while finishing", {});
    return;
  }
  nlohmann::json message = nlohmann::json::parse(buffered.left(end).toStdString(), nullptr, false);
  std::vector<std::string> arguments;
  if (message.is_object() && message.contains("arguments") && message["arguments"].is_array()) {
    for (const auto& argument : message["arguments"]) {
      if (argument.is_string()) arguments.push_back(argument.get<std::string>());
    }
  } else {
    socket->abort();
    return;
  }
  socket->write(kReply);
  socket->flush();
  shellLog().notice("SHELL instance forwarded", {logPublic("arguments", arguments.size())});
  if (onArguments_) {
    onArguments_(std::move(arguments));
  }
}

}  // namespace kelmora
