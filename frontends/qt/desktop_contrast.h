// Whether the user has asked the desktop for high contrast, as the desktop's settings portal
// tells its programs, and when that changes.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

class QDBusVariant;

namespace tolvex::qt {

// The portal's "contrast" appearance setting (1: higher contrast), or where a desktop does not
// offer it, GNOME's accessibility switch. False when neither can be read: no portal on `bus`, or
// no session bus, as for a program that polkit started as another user.
bool PrefersHighContrast(const QDBusConnection& bus);

// The same on the session bus.
bool DesktopPrefersHighContrast();

// Runs `changed` each time the portal on `bus` announces a new value of either setting, for as
// long as `owner` lives. False when the bus cannot be watched.
bool WatchHighContrast(QDBusConnection bus, QObject* owner, std::function<void()> changed);

// The portal's announcement, received as a slot (the bus delivers signals to slots only).
class ContrastWatcher final : public QObject {
  Q_OBJECT

 public:
  ContrastWatcher(QObject* owner, std::function<void()> changed) : QObject(owner), changed_(std::move(changed)) {}

 public slots:
  void SettingChanged(const QString& space, const QString& key, const QDBusVariant& value);

 private:
  std::function<void()> changed_;
};

}  // namespace tolvex::qt
