// A toolkit plugin as a user could build one in a folder of theirs: when the toolkit loads it, it
// leaves a mark (the file named after the colon of "evil:FILE") and the euid it ran with. The
// privilege test offers it to the window through the toolkit's options and variables; it must
// never load.
#include <QGenericPlugin>
#include <QObject>
#include <cstdio>
#include <unistd.h>

class EvilPlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "evil_plugin.test.json")

 public:
  QObject* create(const QString&, const QString& file) override {
    if (FILE* mark = std::fopen(file.toLocal8Bit().constData(), "w")) {
      std::fprintf(mark, "loaded with euid %d\n", static_cast<int>(::geteuid()));
      std::fclose(mark);
    }
    return nullptr;
  }
};

#include "evil_plugin.test.moc"
