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

// The wanted family where it is installed, otherwise the desktop's own sans-serif.
QString FamilyOrDesktopSans(const QString& wanted) {
  if (QFontDatabase::hasFamily(wanted)) return wanted;
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// A font of the design: its face where the system names it as a family (Windows names the
// semibold face so), otherwise its family at the face's weight; otherwise the desktop's own
// sans-serif at that weight.
QFont DesignFont(const ui::FontDesign& design) {
  const QString face = QString::fromUtf16(design.face);
  QFont font(QFontDatabase::hasFamily(face) ? face : FamilyOrDesktopSans(QString::fromUtf16(design.family)));
  font.setPointSizeF(ui::kFontCentipoints / 100.0);
  // Qt's weights are the design's scale (400 regular, 600 semibold, 700 bold).
  font.setWeight(static_cast<QFont::Weight>(design.weight));
  font.setItalic(false);
  font.setUnderline(design.underline);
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
  DriveList(QWidget* parent, std::function<void()> copy, std::function<void()> activate)
      : QListWidget(parent), copy_(std::move(copy)), activate_(std::move(activate)) {}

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
    // Enter on a line runs the report, as a double-click does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (activate_) activate_();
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
  std::function<void()> activate_;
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
    // The frame, not the box within it, is what stands in the middle.
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
  }
};

}  // namespace

MainWindow::MainWindow(const Platform& platform, UrlOpener opener, std::optional<double> dotsPerInch,
                       HighContrastQuery highContrast, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      controller_(platform, *this, u"\n"),
      opener_(std::move(opener)),
      highContrast_(highContrast ? highContrast : HighContrastQuery(DesktopPrefersHighContrast)),
      list1_(new DriveList(
          this, [this] { controller_.Copy(); }, [this] { controller_.DriveLineActivated(); })),
      command1_(new QPushButton(QString::fromUtf16(ui::kButtonCaption), this)),
      picture1_(new OutputPanelWidget(this)),
      label1_(new LinkLabel(this)),
      copy_(new QAction(QStringLiteral("&Copy"), this)),
      escape_(new QAction(QStringLiteral("Close"), this)),
      fixedDensity_(dotsPerInch.has_value()) {
  // The name the window system and style sheets know the window by.
  setObjectName(QStringLiteral("tolvex2"));
  setWindowTitle(QString::fromUtf16(ui::kCaption));
  setWindowIcon(QIcon(QStringLiteral(":/tolvex/tolvex.png")));
  setFont(DesignFont(ui::kWindowFont));

  list1_->setObjectName(QStringLiteral("List1"));
  list1_->setFont(DesignFont(ui::kControlFont));
  list1_->setSelectionMode(QAbstractItemView::SingleSelection);
  list1_->setSortingEnabled(false);
  connect(list1_, &QListWidget::itemDoubleClicked, this, [this] { controller_.DriveLineActivated(); });

  command1_->setObjectName(QStringLiteral("Command1"));
  command1_->setFont(DesignFont(ui::kControlFont));
  // Enter presses the button while it has the focus, as Space does.
  command1_->setAutoDefault(true);
  connect(command1_, &QPushButton::clicked, this, [this] { controller_.RunReport(); });

  picture1_->setObjectName(QStringLiteral("Picture1"));

  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setText(QString::fromUtf16(ui::kWebAddress));
  label1_->setFont(DesignFont(ui::kLinkFont));
  label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label1_->SetOnActivate([this] { controller_.OpenWebAddress(); });

  copy_->setObjectName(QStringLiteral("CopyAction"));
  copy_->setShortcut(QKeySequence::Copy);
  copy_->setShortcutContext(Qt::WindowShortcut);
  copy_->setEnabled(false);
  connect(copy_, &QAction::triggered, this, [this] { controller_.Copy(); });
  picture1_->addAction(copy_);
  picture1_->setContextMenuPolicy(Qt::ActionsContextMenu);

  escape_->setObjectName(QStringLiteral("EscapeAction"));
  escape_->setShortcut(QKeySequence(Qt::Key_Escape));
  escape_->setShortcutContext(Qt::WindowShortcut);
  connect(escape_, &QAction::triggered, this, [this] { controller_.Escape(); });
  addAction(escape_);

  // A thin frame the user cannot drag: the size is fixed to the layout's client area. Picture1
  // draws in the window's font, inherited.
  ApplyDensity(dotsPerInch.value_or(ScreenDotsPerInch()));

  setTabOrder(list1_, picture1_);
  setTabOrder(picture1_, command1_);
  setTabOrder(command1_, label1_);
  list1_->setFocus(Qt::OtherFocusReason);

  // The desktop's settings portal announces a change of its high-contrast switch. A window given
  // its own question (a test, or a program without the user's session bus) is told by events.
  if (!highContrast)
    WatchHighContrast(QDBusConnection::sessionBus(), this, [this] { controller_.SchemeChanged(); });
  controller_.SchemeChanged();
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

bool MainWindow::event(QEvent* event) {
  // A new colour scheme or theme: the controller asks again for high contrast, the scheme's link
  // colour and the background, once the window has taken the new palette.
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)
    controller_.SchemeChanged();
  return handled;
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

void MainWindow::ShowWindow() { show(); }

void MainWindow::CloseWindow() { close(); }

void MainWindow::DrawLinkColour(ui::Rgb colour) {
  QPalette colours = label1_->palette();
  colours.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
  label1_->setPalette(colours);
}

bool MainWindow::DesktopHighContrast() const { return highContrast_ && highContrast_(); }

namespace {

ui::Rgb FromQColor(const QColor& colour) {
  return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
          static_cast<std::uint8_t>(colour.blue())};
}

}  // namespace

ui::Rgb MainWindow::SchemeLinkColour() const { return FromQColor(palette().color(QPalette::Link)); }

// Label1 fills no background of its own: it stands on the window's.
ui::Rgb MainWindow::LinkBackground() const { return FromQColor(palette().color(QPalette::Window)); }

bool MainWindow::OpenAddress(const Text& address) { return opener_ && opener_(QUrl(ToQString(address))); }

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

void MainWindow::ShowMessageBox(const Text& title, const Text& text, MessageIcon icon) {
  // The system texts end their lines with CR LF; the box breaks lines at LF alone.
  QString shown = ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ProgramBox box(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Warning,
                 ToQString(title), shown, this);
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
