#include "frontends/qt/link_opener.h"

namespace tolvex::qt {

UrlOpener DesktopUserOpener(bool privileged, std::optional<startup::AddressPipe> pipe, UrlOpener desktop) {
  if (!privileged) return desktop;
  if (!pipe) return [](const QUrl&) { return false; };
  return [pipe = *pipe](const QUrl& address) {
    return pipe.Send(address.toString(QUrl::FullyEncoded).toStdString());
  };
}

}  // namespace tolvex::qt
