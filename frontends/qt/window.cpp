#include "frontends/qt/window.h"

#include "frontends/window/design.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QIcon>
#include <QFocusEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <exception>
#include <stdexcept>

#include "report/report.h"
#include "frontends/qt/link_label.h"
#include "frontends/qt/output_panel.h"
#include "text/utf8.h"

namespace tolvex::qt {

bool OpenWithDesktop(const QUrl& address) { return QDesktopServices::openUrl(address); }

QString ToQString(const Text& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

Text FromQString(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

namespace {

constexpr double kFontPoints = 8.25;

// The wanted family where it is installed, otherwise the desktop's own sans-serif.
QString FamilyOrDesktopSans(const QString& wanted) {
  if (QFontDatabase::hasFamily(wanted)) return wanted;
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont WindowFont() {
  // Windows names the semibold face as a family of its own; elsewhere it is a weight of the family.
  QFont font(QFontDatabase::hasFamily(QStringLiteral("Segoe UI Semibold"))
                 ? QStringLiteral("Segoe UI Semibold")
                 : FamilyOrDesktopSans(QStringLiteral("Segoe UI")));
  font.setPointSizeF(kFontPoints);
  font.setWeight(QFont::DemiBold);
  font.setItalic(false);
  font.setUnderline(false);
  return font;
}

QFont ControlFont(bool underline) {
  QFont font(FamilyOrDesktopSans(QStringLiteral("Segoe UI")));
  font.setPointSizeF(kFontPoints);
  font.setWeight(QFont::Bold);
  font.setUnderline(underline);
  return font;
}

double ScreenDotsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInch() : 96.0;
}

// The wait pointer over the whole program while a report runs.
class BusyPointer {
 public:
  explicit BusyPointer(bool& busy) : busy_(busy) {
    busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The report holds the thread; let the pointer reach the display before it starts.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ~BusyPointer() {
    QApplication::restoreOverrideCursor();
    busy_ = false;
  }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  bool& busy_;
};

// List1. Qt gives a list that gains the focus a current line without selecting it, so the first
// arrow press would skip that line. Without a selection there is no current line here: the first
// Down or Home selects the first drive, as in a Windows list box.
class DriveList final : public QListWidget {
 public:
  explicit DriveList(QWidget* parent) : QListWidget(parent) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QListWidget::focusInEvent(event);
    if (selectedItems().isEmpty()) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
};

}  // namespace

tolvex2::tolvex2(const Platform& platform, UrlOpener opener, std::optional<double> dotsPerInch,
                 QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      opener_(std::move(opener)),
      list1_(new DriveList(this)),
      command1_(new QPushButton(QString::fromUtf16(ui::kButtonCaption), this)),
      picture1_(new OutputPanelWidget(this)),
      label1_(new LinkLabel(this)),
      copy_(new QAction(QStringLiteral("&Copy"), this)),
      fixedDensity_(dotsPerInch.has_value()) {
  setObjectName(QStringLiteral("tolvex2"));
  setWindowTitle(QString::fromUtf16(ui::kCaption));
  setWindowIcon(QIcon(QStringLiteral(":/tolvex/tolvex.png")));
  setFont(WindowFont());

  list1_->setObjectName(QStringLiteral("List1"));
  list1_->setFont(ControlFont(false));
  list1_->setSelectionMode(QAbstractItemView::SingleSelection);
  list1_->setSortingEnabled(false);

  command1_->setObjectName(QStringLiteral("Command1"));
  command1_->setFont(ControlFont(false));
  // Enter presses the button while it has the focus, as Space does.
  command1_->setAutoDefault(true);
  connect(command1_, &QPushButton::clicked, this, [this] { RunReport(); });

  picture1_->setObjectName(QStringLiteral("Picture1"));

  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setText(QString::fromUtf16(ui::kWebAddress));
  label1_->setFont(ControlFont(true));
  QPalette linkColours = label1_->palette();
  linkColours.setColor(QPalette::WindowText, QColor(0, 0, 128));
  label1_->setPalette(linkColours);
  label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label1_->SetOnActivate([this] { OpenWebAddress(); });

  copy_->setObjectName(QStringLiteral("CopyAction"));
  copy_->setShortcut(QKeySequence::Copy);
  copy_->setShortcutContext(Qt::WindowShortcut);
  copy_->setEnabled(false);
  connect(copy_, &QAction::triggered, this, [this] { CopyOutput(); });
  picture1_->addAction(copy_);
  picture1_->setContextMenuPolicy(Qt::ActionsContextMenu);

  // A thin frame the user cannot drag: the size is fixed to the layout's client area. Picture1
  // draws in the window's font, inherited.
  ApplyDensity(dotsPerInch.value_or(ScreenDotsPerInch()));

  setTabOrder(list1_, picture1_);
  setTabOrder(picture1_, command1_);
  setTabOrder(command1_, label1_);
  list1_->setFocus(Qt::OtherFocusReason);
}

tolvex2::~tolvex2() = default;

void tolvex2::ApplyDensity(double dotsPerInch) {
  layout_ = LayoutForDpi(dotsPerInch);
  setFixedSize(layout_.client);
  list1_->setGeometry(layout_.list1);
  command1_->setGeometry(layout_.command1);
  picture1_->setGeometry(layout_.picture1);
  label1_->setGeometry(layout_.label1);
}

void tolvex2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fixedDensity_ || followingScreens_ || windowHandle() == nullptr) return;
  followingScreens_ = true;
  connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) { FollowScreen(screen); });
  FollowScreen(windowHandle()->screen());
}

void tolvex2::FollowScreen(QScreen* screen) {
  disconnect(screenDensity_);
  if (screen == nullptr) return;
  screenDensity_ = connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                           [this](qreal dpi) { ApplyDensity(dpi); });
  if (TwipsToPixels(kClientWidthTwips, screen->logicalDotsPerInch()) != layout_.client.width())
    ApplyDensity(screen->logicalDotsPerInch());
}

void tolvex2::Load() {
  try {
    GetPhysicalDrives(platform_, *this);
  } catch (const std::exception& error) {
    ShowMessageBox(u"GetPhysicalDrives error:\r\n" + FromUtf8(error.what()), MessageIcon::Critical);
  }
}

void tolvex2::RunReport() {
  try {
    BusyPointer busy(busy_);
    ReportSelectedDrive(platform_, *this);
  } catch (const std::exception& error) {
    // The report guards its own steps; this only keeps an unforeseen failure from ending the program.
    ShowMessageBox(FromUtf8(error.what()), MessageIcon::Critical);
  }
}

void tolvex2::OpenWebAddress() {
  // A failure is ignored: the window shows nothing of its own and stays as it was.
  if (opener_) static_cast<void>(opener_(QUrl(label1_->text())));
}

void tolvex2::CopyOutput() {
  const QString text = picture1_->CopyText();
  if (text.isEmpty()) return;
  QGuiApplication::clipboard()->setText(text);
}

void tolvex2::AppendDriveLine(const Text& line) { list1_->addItem(ToQString(line)); }

void tolvex2::ShowMessageBox(const Text& text, MessageIcon icon) {
  // The system texts end their lines with CR LF; the box breaks lines at LF alone.
  QString shown = ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Warning,
                  QApplication::applicationDisplayName(), shown, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  // The user answers the box with the ordinary pointer, even in the middle of a report.
  if (busy_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (busy_) QApplication::restoreOverrideCursor();
}

int tolvex2::SelectedIndex() const {
  const QList<QListWidgetItem*> selected = list1_->selectedItems();
  return selected.isEmpty() ? -1 : list1_->row(selected.first());
}

Text tolvex2::DriveLineText(int index) const {
  const QListWidgetItem* item = list1_->item(index);
  if (!item) throw std::out_of_range("no such drive list line");
  return FromQString(item->text());
}

void tolvex2::SetPersistentDrawing(bool on) { persistentDrawing_ = on; }

void tolvex2::ClearOutput() {
  picture1_->Clear();
  copy_->setEnabled(false);
}

void tolvex2::AppendOutputLine(const Text& line) {
  picture1_->AppendLine(ToQString(line));
  copy_->setEnabled(true);
}

}  // namespace tolvex::qt
