#include "Mac/App/SingleInstance.hpp"

#include <sys/socket.h>
#include <unistd.h>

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
                                            ArgumentsHandler onArguments) {
  if (path_.isEmpty()) {
    return Claim::failed;
  }
  QLockFile lock(path_ + ".lock");
  if (!lock.tryLock(kConnectTimeoutMs + kReplyTimeoutMs)) {
    shellLog().error("SHELL instance lock unavailable", {});
    return Claim::failed;
  }
  if (handOver(arguments)) {
    return Claim::handedOver;
  }
  onArguments_ = std::move(onArguments);
  if (!listen()) {
    return Claim::failed;
  }
  shellLog().notice("SHELL instance listening", {});
  return Claim::primary;
}

bool SingleInstance::handOver(const std::vector<std::string>& arguments) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    return false;
  }
  QByteArray message = QByteArray::fromStdString(nlohmann::json{{"arguments", arguments}}.dump()) + '\n';
  socket.write(message);
  if (!socket.waitForBytesWritten(kReplyTimeoutMs)) {
    return false;
  }
  QByteArray reply;
  while (!reply.contains('\n') && socket.waitForReadyRead(kReplyTimeoutMs)) {
    reply += socket.readAll();
  }
  bool taken = reply == kReply;
  shellLog().notice("SHELL instance handed over", {logPublic("taken", taken)});
  return taken;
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
