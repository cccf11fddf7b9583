#include "frontends/qt/window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStyleOptionFocusRect>
#include <QWindow>
#include <stdexcept>

#include "frontends/qt/desktop_contrast.h"
#include "frontends/qt/link_label.h"
#include "frontends/qt/output_panel.h"
#include "frontends/window/design.h"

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

// List1. With no line selected, the first arrow press (or Home, End...) selects the first drive,
// as in a Windows list box, and the focus mark stands on that line meanwhile. Ctrl+C is the
// window's Copy here as everywhere else, never a copy of the drive line.
class DriveList final : public QListWidget {
 public:
  DriveList(QWidget* parent, std::function<void()> copy) : QListWidget(parent), copy_(std::move(copy)) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QListWidget::focusInEvent(event);
    if (selectedItems().isEmpty() && count() > 0)
      selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
  }
  // An empty list marks the focus where its first line would stand, as a Windows list box does.
  void paintEvent(QPaintEvent* event) override {
    QListWidget::paintEvent(event);
    if (count() > 0 || !hasFocus()) return;
    QPainter painter(viewport());
    QStyleOptionFocusRect mark;
    mark.initFrom(this);
    // As the style marks the current line of a list: whether or not a key was pressed yet.
    mark.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    mark.rect = QRect(0, 0, viewport()->width(), fontMetrics().height() + 2);
    mark.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, this);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      if (copy_) copy_();
      event->accept();
      return;
    }
    if (selectedItems().isEmpty() && count() > 0 && IsMove(event->key())) {
      setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }

 private:
  static bool IsMove(int key) {
    switch (key) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        return true;
      default:
        return false;
    }
  }

  std::function<void()> copy_;
};

// Room for the program's title in a box's title bar. Window managers draw titles in a larger bold
// face than the box's text (about 11 points beside 9), between a menu button and a close button.
int TitleBarWidth(const QFont& boxFont, const QString& title) {
  QFont titleFont = boxFont;
  titleFont.setBold(true);
  if (boxFont.pointSizeF() > 0)
    titleFont.setPointSizeF(boxFont.pointSizeF() * 1.25);
  else
    titleFont.setPixelSize(boxFont.pixelSize() * 5 / 4);
  const QFontMetrics metrics(titleFont);
  return metrics.horizontalAdvance(title) + 4 * metrics.height();
}

// A modal box that the window system places itself, except before the main window is shown: then
// it opens in the middle of the screen the window will open on, not at the screen's corner.
class ProgramBox final : public QMessageBox {
 public:
  ProgramBox(Icon icon, const QString& title, const QString& text, QWidget* parent)
      : QMessageBox(icon, title, text, QMessageBox::Ok, parent) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
      grid->addItem(new QSpacerItem(TitleBarWidth(font(), title), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                    grid->rowCount(), 0, 1, grid->columnCount());
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // the box takes its final size here
    QWidget* owner = parentWidget();
    if (owner && owner->isVisible()) return;
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
};

}  // namespace

MainWindow::MainWindow(const Platform& platform, UrlOpener opener, std::optional<double> dotsPerInch,
                       HighContrastQuery highContrast, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      controller_(platform, *this, u"\n"),
      opener_(std::move(opener)),
      highContrast_(highContrast ? highContrast() : DesktopPrefersHighContrast()),
      list1_(new DriveList(this, [this] { controller_.Copy(); })),
      command1_(new QPushButton(QString::fromUtf16(ui::kButtonCaption), this)),
      picture1_(new OutputPanelWidget(this)),
      label1_(new LinkLabel(this)),
      copy_(new QAction(QStringLiteral("&Copy"), this)),
      fixedDensity_(dotsPerInch.has_value()) {
  // The name the window system and style sheets know the window by.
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
  connect(command1_, &QPushButton::clicked, this, [this] { controller_.RunReport(); });

  picture1_->setObjectName(QStringLiteral("Picture1"));

  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setText(QString::fromUtf16(ui::kWebAddress));
  label1_->setFont(ControlFont(true));
  label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label1_->SetOnActivate([this] { OpenWebAddress(); });
  ApplyLinkColour();

  copy_->setObjectName(QStringLiteral("CopyAction"));
  copy_->setShortcut(QKeySequence::Copy);
  copy_->setShortcutContext(Qt::WindowShortcut);
  copy_->setEnabled(false);
  connect(copy_, &QAction::triggered, this, [this] { controller_.Copy(); });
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

MainWindow::~MainWindow() = default;

void MainWindow::ApplyDensity(double dotsPerInch) {
  layout_ = LayoutForDpi(dotsPerInch);
  setFixedSize(layout_.client);
  list1_->setGeometry(layout_.list1);
  command1_->setGeometry(layout_.command1);
  picture1_->setGeometry(layout_.picture1);
  label1_->setGeometry(layout_.label1);
}

void MainWindow::ApplyLinkColour() {
  const QColor link = QGuiApplication::palette().color(QPalette::Link);
  const ui::Rgb hotTrack{static_cast<std::uint8_t>(link.red()), static_cast<std::uint8_t>(link.green()),
                         static_cast<std::uint8_t>(link.blue())};
  const ui::Rgb colour = ui::LinkColour(highContrast_, hotTrack);
  QPalette colours = label1_->palette();
  colours.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
  label1_->setPalette(colours);
}

bool MainWindow::event(QEvent* event) {
  // A new colour scheme brings its own link colour.
  if (event->type() == QEvent::ApplicationPaletteChange) ApplyLinkColour();
  return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fixedDensity_ || followingScreens_ || windowHandle() == nullptr) return;
  followingScreens_ = true;
  connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) { FollowScreen(screen); });
  FollowScreen(windowHandle()->screen());
}

void MainWindow::FollowScreen(QScreen* screen) {
  disconnect(screenDensity_);
  if (screen == nullptr) return;
  screenDensity_ = connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                           [this](qreal dpi) { ApplyDensity(dpi); });
  if (ui::TwipsToPixels(ui::kClientWidthTwips, screen->logicalDotsPerInch()) != layout_.client.width())
    ApplyDensity(screen->logicalDotsPerInch());
}

void MainWindow::OpenWebAddress() {
  // A failure is ignored: the window shows nothing of its own and stays as it was.
  if (opener_) static_cast<void>(opener_(QUrl(label1_->text())));
}

void MainWindow::AppendDriveLine(const Text& line) { list1_->addItem(ToQString(line)); }

int MainWindow::SelectedIndex() const {
  const QList<QListWidgetItem*> selected = list1_->selectedItems();
  return selected.isEmpty() ? -1 : list1_->row(selected.first());
}

Text MainWindow::DriveLineText(int index) const {
  const QListWidgetItem* item = list1_->item(index);
  if (!item) throw std::out_of_range("no such drive list line");
  return FromQString(item->text());
}

// The controller changes its lines before it draws, so CanCopy already answers for the new panel.
void MainWindow::ClearPanel() {
  picture1_->Clear();
  copy_->setEnabled(controller_.CanCopy());
}

void MainWindow::DrawPanelLine(const Text& shown) {
  picture1_->AppendLine(ToQString(shown));
  copy_->setEnabled(controller_.CanCopy());
}

void MainWindow::ShowMessageBox(const Text& text, MessageIcon icon) {
  // The system texts end their lines with CR LF; the box breaks lines at LF alone.
  QString shown = ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ProgramBox box(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Warning,
                 QApplication::applicationDisplayName(), shown, this);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void MainWindow::ShowBusyPointer(bool busy) {
  if (!busy) {
    QApplication::restoreOverrideCursor();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The report holds the thread; let the pointer reach the display before it starts.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool MainWindow::PutOnClipboard(const Text& text) {
  QGuiApplication::clipboard()->setText(ToQString(text));
  return true;
}

}  // namespace tolvex::qt
