#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <memory>

namespace dsp::gui {

namespace {
constexpr int kConnectMs = 1000;
const QByteArray kRaise = "raise";
// Followed by the path in UTF-8, up to the end of the message.
const QByteArray kOpen = "\nopen ";

QString FileSafe(QString name) {
  for (QChar& c : name)
    if (!c.isLetterOrNumber() && c != '.' && c != '-') c = '_';
  return name;
}
}  // namespace

SingleInstance::SingleInstance(QString name, QString folder, QObject* parent)
    : QObject(parent), name_(std::move(name)), folder_(std::move(folder)) {
  if (folder_.isEmpty()) {
    folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder_.isEmpty()) folder_ = QDir::tempPath();
  }
  QDir().mkpath(folder_);
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

SingleInstance::Result SingleInstance::Acquire(const QString& file) {
  const QString base = QDir(folder_).filePath(FileSafe(name_));
  lock_ = std::make_unique<QLockFile>(base + ".lock");
  lock_->setStaleLockTime(0);  // only a dead owner makes the lock stale
  const QString socketPath = base + ".sock";
  if (!lock_->tryLock(0)) {
    // Only a lock held by another console means another console: a lock that cannot be made
    // at all must not send the user looking for a window that does not exist.
    if (lock_->error() != QLockFile::LockFailedError) return Result::Failed;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectMs)) return Result::NoWindow;
    socket.write(file.isEmpty() ? kRaise : kRaise + kOpen + file.toUtf8());
    socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    return Result::Raised;
  }
  QLocalServer::removeServer(socketPath);  // left over by a console that crashed
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
  server_->listen(socketPath);
  return Result::Primary;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // The message is whole when the sender has gone.
    auto message = std::make_shared<QByteArray>();
    const auto take = [socket, message] { *message += socket->readAll(); };
    connect(socket, &QLocalSocket::readyRead, this, take);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, message, take] {
      take();
      socket->deleteLater();
      if (!message->startsWith(kRaise)) return;
      emit RaiseRequested();
      if (message->mid(kRaise.size()).startsWith(kOpen))
        emit OpenRequested(QString::fromUtf8(message->mid(kRaise.size() + kOpen.size())));
    });
    take();
  }
}

}  // namespace dsp::gui
