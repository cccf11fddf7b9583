// A stand-in for the desktop's settings portal, for the window's tests: answers Read for the
// contrast setting and GNOME's high-contrast switch as its arguments say, on the bus it is given.
// Usage: fake_settings_portal BUS_ADDRESS CONTRAST|- HIGH_CONTRAST|-   ("-": not known)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <cstdio>

namespace {

class SettingsPortal final : public QDBusVirtualObject {
 public:
  SettingsPortal(QString contrast, QString highContrast)
      : contrast_(std::move(contrast)), highContrast_(std::move(highContrast)) {}

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QStringLiteral("org.freedesktop.portal.Settings") ||
        message.member() != QStringLiteral("Read") || message.arguments().size() != 2)
      return false;
    const QString space = message.arguments()[0].toString();
    const QString key = message.arguments()[1].toString();
    QVariant value;
    if (space == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("contrast") && contrast_ != "-")
      value = QVariant::fromValue(contrast_.toUInt());
    else if (space == QStringLiteral("org.gnome.desktop.a11y.interface") && key == QStringLiteral("high-contrast") &&
             highContrast_ != "-")
      value = QVariant::fromValue(highContrast_ == QStringLiteral("true"));
    if (!value.isValid()) {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                               QStringLiteral("Requested setting not found")));
      return true;
    }
    // Read answers a variant inside a variant.
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

 private:
  QString contrast_, highContrast_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) return 2;
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(argv[1]), QStringLiteral("portal"));
  SettingsPortal portal(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
    return 1;
  std::puts("ready");
  std::fflush(stdout);
  return app.exec();
}
