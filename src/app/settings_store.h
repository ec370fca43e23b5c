// Per-user settings of the console: language, window look, the output page's link options, the
// last network address and the recent files.
#pragma once

#include <QSettings>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

namespace dsp::gui {

using QtOptionBytes = std::array<uint8_t, 8>;
inline constexpr QtOptionBytes kDefaultQtOption{1, 1, 1, 0, 0, 0, 0, 0};
constexpr int kDefaultLook = 215;
constexpr int kDefaultIpPort = 30303;
constexpr int kRecentFilesMax = 10;

class SettingsStore {
 public:
  // The user's own store (organisation and application names of the program).
  SettingsStore();
  // A store in a given file (tests).
  explicit SettingsStore(const QString& iniPath);

  int Language() const;
  void SetLanguage(int language);
  int ApplicationLook() const;
  void SetApplicationLook(int look);
  bool HasQtOption() const;
  // The stored bytes, or the default when the key is absent or not 8 bytes long.
  QtOptionBytes QtOption() const;
  bool SetQtOption(const QtOptionBytes& bytes);
  QString IpAddr() const;
  void SetIpAddr(const QString& addr);
  int IpPort() const;
  void SetIpPort(int port);

  // Most recent first, at most kRecentFilesMax, no duplicates.
  QStringList RecentFiles() const;
  void AddRecentFile(const QString& path);

  QSettings& Raw() { return *settings_; }

 private:
  QVariant Get(const char* key) const;
  void Put(const char* key, const QVariant& value);
  std::unique_ptr<QSettings> settings_;
};

}  // namespace dsp::gui
