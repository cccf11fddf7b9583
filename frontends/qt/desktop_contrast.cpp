#include "frontends/qt/desktop_contrast.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <optional>

namespace tolvex::qt {

namespace {

// Read answers a variant that older portals wrap in a second variant.
QVariant Unwrapped(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}

std::optional<QVariant> ReadSetting(const QDBusConnection& bus, const QString& space, const QString& key) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << space << key;
  // A portal that is slow to start must not hold the window back for long.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return Unwrapped(reply.arguments().constFirst());
}

}  // namespace

bool PrefersHighContrast(const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  if (auto contrast = ReadSetting(bus, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast")))
    return contrast->toUInt() == 1;
  if (auto gnome = ReadSetting(bus, QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast")))
    return gnome->toBool();
  return false;
}

bool DesktopPrefersHighContrast() { return PrefersHighContrast(QDBusConnection::sessionBus()); }

bool WatchHighContrast(QDBusConnection bus, QObject* owner, std::function<void()> changed) {
  if (!bus.isConnected()) return false;
  auto* watcher = new ContrastWatcher(owner, std::move(changed));
  return bus.connect(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
                     QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), watcher,
                     SLOT(SettingChanged(QString, QString, QDBusVariant)));
}

void ContrastWatcher::SettingChanged(const QString& space, const QString& key, const QDBusVariant&) {
  const bool contrast = space == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("contrast");
  const bool gnome =
      space == QStringLiteral("org.gnome.desktop.a11y.interface") && key == QStringLiteral("high-contrast");
  if ((contrast || gnome) && changed_) changed_();
}

}  // namespace tolvex::qt
