// A stand-in for the desktop's settings portal, for the window's tests: answers Read for the
// contrast setting and GNOME's high-contrast switch as its arguments say, on the bus it is given.
// Usage: fake_settings_portal BUS_ADDRESS CONTRAST|- HIGH_CONTRAST|-   ("-": not known)
// A line "contrast V", "gnome V" or "other V" on standard input changes that setting and announces
// it with SettingChanged, as a portal does when the user flips the switch.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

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

  // One line of standard input: the setting changes, and the portal says so.
  void Change(const QDBusConnection& connection, const QString& line) {
    const QString what = line.section(u' ', 0, 0);
    const QString value = line.section(u' ', 1, 1);
    QString space = QStringLiteral("org.example.other");
    QString key = QStringLiteral("other");
    QVariant announced = value;
    if (what == QStringLiteral("contrast")) {
      contrast_ = value;
      space = QStringLiteral("org.freedesktop.appearance");
      key = QStringLiteral("contrast");
      announced = QVariant::fromValue(value.toUInt());
    } else if (what == QStringLiteral("gnome")) {
      highContrast_ = value;
      space = QStringLiteral("org.gnome.desktop.a11y.interface");
      key = QStringLiteral("high-contrast");
      announced = QVariant::fromValue(value == QStringLiteral("true"));
    }
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << space << key << QVariant::fromValue(QDBusVariant(announced));
    connection.send(signal);
  }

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
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char line[256] = {};
    const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    for (const QString& one : QString::fromUtf8(line, n).split(u'\n', Qt::SkipEmptyParts)) portal.Change(bus, one);
  });
  std::puts("ready");
  std::fflush(stdout);
  return app.exec();
}
