// Whether the user has asked the desktop for high contrast, as the desktop's settings portal
// tells its programs.
#pragma once

#include <QDBusConnection>

namespace tolvex::qt {

// The portal's "contrast" appearance setting (1: higher contrast), or where a desktop does not
// offer it, GNOME's accessibility switch. False when neither can be read: no portal on `bus`, or
// no session bus, as for a program that polkit started as another user.
bool PrefersHighContrast(const QDBusConnection& bus);

// The same on the session bus.
bool DesktopPrefersHighContrast();

}  // namespace tolvex::qt
