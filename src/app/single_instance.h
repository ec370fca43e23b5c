// One console per user: the first start holds a lock file and listens on a local socket; a later
// start finds the lock taken, asks the first to raise its window (and to open the file it was
// started with), and exits.
#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace dsp::gui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Result {
    Primary,   // this process runs the console
    Raised,    // another console runs and was asked to raise its window
    NoWindow,  // another console holds the lock but does not answer
    Failed,    // the lock itself cannot be made (no folder, no permission)
  };

  // folder: where the lock and the socket live (the user's runtime folder by default).
  explicit SingleInstance(QString name, QString folder = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  // file: an absolute path a later start hands to the console that runs; empty for none.
  Result Acquire(const QString& file = {});

 signals:
  void RaiseRequested();
  void OpenRequested(const QString& file);

 private:
  // A later start's connection, read until it hangs up.
  struct Caller {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray message;
  };
  void Listen(const QString& socketPath);
  void OnConnection();
  void OnReadable(int fd);
  void Hangup(std::vector<Caller>::iterator caller);
  void Deliver(const QByteArray& message);

  QString name_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QString socketPath_;  // set while this console listens
  int listenFd_ = -1;
  QSocketNotifier* listener_ = nullptr;
  std::vector<Caller> callers_;
};

}  // namespace dsp::gui
