#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace dsp::gui {

namespace {
constexpr int kConnectMs = 1000;
constexpr int kRetryMs = 10;
// A message is a word and a path; anything longer is not from a console.
constexpr qsizetype kMaxMessage = 64 * 1024;
const QByteArray kRaise = "raise";
// Followed by the path in UTF-8, up to the end of the message.
const QByteArray kOpen = "\nopen ";

QString FileSafe(QString name) {
  for (QChar& c : name)
    if (!c.isLetterOrNumber() && c != '.' && c != '-') c = '_';
  return name;
}

bool SocketAddress(const QString& path, sockaddr_un& addr) {
  const QByteArray local = QFile::encodeName(path);
  addr = {};
  addr.sun_family = AF_UNIX;
  if (local.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) return false;
  std::memcpy(addr.sun_path, local.constData(), static_cast<size_t>(local.size()));
  return true;
}

// Hands the message to the console listening at path; false when none takes it in time.
bool Send(const QString& path, const QByteArray& message) {
  sockaddr_un addr;
  if (!SocketAddress(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectMs);
  const auto wait = [&](short events) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    return ready > 0 || (ready < 0 && errno == EINTR);
  };
  bool ok = false;
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      ok = true;
      break;
    }
    if (errno == EINTR) continue;
    // A console whose queue of callers is full takes us once it has read the others; an
    // unconnected socket cannot be waited on, so try again shortly.
    if (errno == EAGAIN && Clock::now() + std::chrono::milliseconds(kRetryMs) < deadline) {
      ::poll(nullptr, 0, kRetryMs);
      continue;
    }
    break;
  }
  for (qsizetype sent = 0; ok && sent < message.size();) {
    const ssize_t n = ::send(fd, message.constData() + sent,
                             static_cast<size_t>(message.size() - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && (errno == EINTR || ((errno == EAGAIN) && wait(POLLOUT)))) {
      continue;
    } else {
      ok = false;
    }
  }
  ::close(fd);  // the hang-up tells the console the message is whole
  return ok;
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
  for (Caller& c : callers_) {
    delete c.notifier;
    ::close(c.fd);
  }
  if (listenFd_ >= 0) {
    delete listener_;
    ::close(listenFd_);
    ::unlink(QFile::encodeName(socketPath_).constData());
  }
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
    return Send(socketPath, file.isEmpty() ? kRaise : kRaise + kOpen + file.toUtf8())
               ? Result::Raised
               : Result::NoWindow;
  }
  Listen(socketPath);
  return Result::Primary;
}

// Without a socket this console still runs; only later starts cannot reach it.
void SingleInstance::Listen(const QString& socketPath) {
  sockaddr_un addr;
  if (!SocketAddress(socketPath, addr)) return;
  ::unlink(addr.sun_path);  // left over by a console that crashed
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  // Other users may not knock: the socket keeps only its owner's rights. (The folder is the
  // user's own; the process-wide umask is left alone, other threads may be making files.)
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (!bound || ::chmod(addr.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    if (bound) ::unlink(addr.sun_path);
    return;
  }
  listenFd_ = fd;
  socketPath_ = socketPath;
  listener_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(listener_, &QSocketNotifier::activated, this, &SingleInstance::OnConnection);
}

void SingleInstance::OnConnection() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none waiting (or a caller that left already)
    }
    Caller c;
    c.fd = fd;
    c.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(c.notifier, &QSocketNotifier::activated, this, [this, fd] { OnReadable(fd); });
    callers_.push_back(c);
    OnReadable(fd);
  }
}

void SingleInstance::OnReadable(int fd) {
  const auto it =
      std::find_if(callers_.begin(), callers_.end(), [fd](const Caller& c) { return c.fd == fd; });
  if (it == callers_.end()) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      it->message.append(buffer, n);
      if (it->message.size() > kMaxMessage) {
        it->message.clear();  // not from a console: dropped unread
        Hangup(it);
        return;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more to come
    Hangup(it);  // the caller has gone (or failed): its message is whole
    return;
  }
}

void SingleInstance::Hangup(std::vector<Caller>::iterator caller) {
  const QByteArray message = caller->message;
  caller->notifier->setEnabled(false);
  caller->notifier->deleteLater();  // its signal may be on the way out
  ::close(caller->fd);
  callers_.erase(caller);
  Deliver(message);
}

void SingleInstance::Deliver(const QByteArray& message) {
  if (!message.startsWith(kRaise)) return;
  emit RaiseRequested();
  if (message.mid(kRaise.size()).startsWith(kOpen))
    emit OpenRequested(QString::fromUtf8(message.mid(kRaise.size() + kOpen.size())));
}

}  // namespace dsp::gui
