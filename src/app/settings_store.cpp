/*
 * Wraps a QSettings under the Workspace group: Get and Put build the group/key name, and Put syncs
 * after every write. Typed getters read through IntOr or a type check, and fall back to the
 * header's defaults when a value is absent or malformed.
 */
#include "app/settings_store.h"

#include <QFileInfo>

namespace dsp::gui {

namespace {
constexpr const char* kSection = "Workspace";
}

SettingsStore::SettingsStore() : settings_(std::make_unique<QSettings>()) {}

SettingsStore::SettingsStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

QVariant SettingsStore::Get(const char* key) const {
  return settings_->value(QStringLiteral("%1/%2").arg(kSection, key));
}

void SettingsStore::Put(const char* key, const QVariant& value) {
  settings_->setValue(QStringLiteral("%1/%2").arg(kSection, key), value);
  settings_->sync();
}

// toInt fails on an absent or non-numeric value, and the fallback is returned; "abc" with fallback
// 30303 gives 30303.
static int IntOr(const QVariant& v, int fallback) {
  bool ok = false;
  const int n = v.toInt(&ok);
  return ok ? n : fallback;
}

int SettingsStore::Language() const {
  // Any value other than 1 reads as 0, so a stored 7 gives 0.
  return IntOr(Get("language"), 0) == 1 ? 1 : 0;
}
void SettingsStore::SetLanguage(int language) {
  Put("language", language);
}
int SettingsStore::ApplicationLook() const {
  return IntOr(Get("ApplicationLook"), kDefaultLook);
}
void SettingsStore::SetApplicationLook(int look) {
  // Recorded on every start: rewriting the file when it already says so only costs time.
  const QVariant stored = Get("ApplicationLook");
  // The fallback look+1 can never equal look, so an unreadable value gets rewritten: with a stored
  // "x" and look 215, IntOr gives 216, and Put runs.
  if (stored.isValid() && IntOr(stored, look + 1) == look) return;
  Put("ApplicationLook", look);
}

bool SettingsStore::HasQtOption() const {
  return settings_->contains(QStringLiteral("%1/QtOption").arg(kSection));
}

QtOptionBytes SettingsStore::QtOption() const {
  const QVariant v = Get("QtOption");
  // A value stored under another type, such as a string, is rejected rather than converted.
  if (!v.isValid() || v.typeId() != QMetaType::QByteArray) return kDefaultQtOption;
  const QByteArray bytes = v.toByteArray();
  if (bytes.size() != 8) return kDefaultQtOption;
  QtOptionBytes out{};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bytes[i]);
  return out;
}

bool SettingsStore::SetQtOption(const QtOptionBytes& bytes) {
  Put("QtOption", QByteArray(reinterpret_cast<const char*>(bytes.data()), 8));
  return settings_->status() == QSettings::NoError;
}

QString SettingsStore::IpAddr() const {
  return Get("IPAddr").toString();
}
void SettingsStore::SetIpAddr(const QString& addr) {
  Put("IPAddr", addr);
}
int SettingsStore::IpPort() const {
  return IntOr(Get("IPPort"), kDefaultIpPort);
}
void SettingsStore::SetIpPort(int port) {
  Put("IPPort", port);
}

QStringList SettingsStore::RecentFiles() const {
  QStringList list = Get("RecentFiles").toStringList();
  // Applied on every read: blanks, repeats and entries beyond kRecentFilesMax are removed before
  // use.
  list.removeAll(QString());
  list.removeDuplicates();
  while (list.size() > kRecentFilesMax) list.removeLast();
  return list;
}

void SettingsStore::AddRecentFile(const QString& path) {
  if (path.isEmpty()) return;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList list = RecentFiles();
  // A path already in the list moves to the front instead of appearing twice.
  list.removeAll(absolute);
  list.prepend(absolute);
  while (list.size() > kRecentFilesMax) list.removeLast();
  Put("RecentFiles", list);
}

}  // namespace dsp::gui
