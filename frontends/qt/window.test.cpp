// The window driven as a user drives it, over scripted drives, on the offscreen platform.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <unistd.h>
#include <vector>

#include "backends/capture/session.h"
#include "report/report.h"
#include "testing/test_rig.h"
#include "frontends/qt/desktop_contrast.h"
#include "frontends/qt/layout.h"
#include "frontends/qt/link_label.h"
#include "frontends/qt/link_opener.h"
#include "frontends/qt/output_panel.h"
#include "frontends/qt/window.h"

using namespace tolvex;
using tolvex::qt::OutputPanelWidget;
using tolvex::qt::MainWindow;

namespace {

// The boxes' title is the design's, whatever the application calls itself.
const QString kTitle = QString::fromUtf16(ui::kProgramTitle);

// What a modal box showed, captured while it was up.
struct SeenBox {
  QMessageBox::Icon icon;
  QString title, text;
  QMessageBox::StandardButtons buttons;
  qsizetype buttonCount;
  Qt::WindowModality modality;
  int overrideCursor;  // -1: none
  QStringList panelLines;
  QRect frame;
  QFont font;
};

// Answers every modal message box that comes up with its OK button and records it, so no test
// can leave one hanging.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(const MainWindow* window = nullptr) : window_(window) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }
  std::vector<SeenBox> seen;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    const QCursor* cursor = QApplication::overrideCursor();
    seen.push_back({box->icon(), box->windowTitle(), box->text(), box->standardButtons(),
                    box->buttons().size(), box->windowModality(), cursor ? cursor->shape() : -1,
                    window_ ? window_->Picture1()->Lines() : QStringList(), box->frameGeometry(),
                    box->font()});
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
    else
      box->done(0);
  }
  const MainWindow* window_;
  QTimer timer_;
};

void ScriptDrives(SimulatedDrives& storage) {
  storage.SetDrive(0, sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 0,
                                    sim::Geometry(121601, 255, 63, 512)));
  storage.SetDrive(1, sim::UsbDrive(true, "Kingston", "DataTraveler 3.0", "PMAP", "0123456789AB",
                                    sim::Geometry(1869, 255, 63, 512)));
  storage.SetDrive(2, sim::UsbDrive(false, "WD", "Elements 25A2", "1021", "575834", sim::Geometry(243201, 255, 63, 512)));
}

// A window over its own scripted drives, with an opener that records what it was handed.
struct Rig : TestRig {
  // The pointer while each drive is opened for a report (the wide open).
  std::vector<int> cursorsAtReportOpen;
  std::vector<QUrl> opened;
  bool openerSucceeds = true;
  bool highContrast = false;
  std::unique_ptr<MainWindow> window;

  explicit Rig(bool script = true, std::optional<double> dpi = 96.0, bool highContrastOn = false)
      : highContrast(highContrastOn) {
    storage.duringOpen = [this](OpenPurpose purpose) {
      if (purpose != OpenPurpose::Report) return;
      const QCursor* cursor = QApplication::overrideCursor();
      cursorsAtReportOpen.push_back(cursor ? cursor->shape() : -1);
    };
    if (script) ScriptDrives(storage);
    window = std::make_unique<MainWindow>(
        platform,
        [this](const QUrl& url) {
          opened.push_back(url);
          return openerSucceeds;
        },
        dpi, [this] { return highContrast; });
  }
};

// The lines the core prints for a drive list line, for comparison with what the window shows.
QStringList CoreReport(int line) {
  TestRig rig;
  ScriptDrives(rig.storage);
  GetPhysicalDrives(rig.platform, rig.view);
  rig.view.selected = line;
  ReportSelectedDrive(rig.platform, rig.view);
  QStringList lines;
  for (const Text& text : rig.view.outputLines) lines << qt::ToQString(text);
  return lines;
}

QStringList ListLines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

void ClickSelect(QListWidget* list, int row) {
  const QRect where = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where.center());
}

// Pixels of `image` inside `area` that are not `background`.
int InkIn(const QImage& image, const QRect& area, QColor background) {
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y).rgb() != background.rgb()) ++ink;
  return ink;
}

// A title bar holds the title in a bold face a size larger than the box's text, and buttons.
int TitleRoom(const SeenBox& box) {
  QFont title = box.font;
  title.setBold(true);
  title.setPointSizeF(box.font.pointSizeF() * 1.25);
  const QFontMetrics metrics(title);
  return metrics.horizontalAdvance(box.title) + 2 * metrics.height();
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Another Display Name")); }
  void cleanup() { QVERIFY(QApplication::activeModalWidget() == nullptr); }

  void layoutAtDensity_data() {
    QTest::addColumn<double>("dpi");
    QTest::newRow("96 dpi, the designer's pixels") << 96.0;
    QTest::newRow("144 dpi") << 144.0;
    QTest::newRow("192 dpi") << 192.0;
  }
  // The controls stand where the shared design's conversion puts them, and the window cannot be
  // resized.
  void layoutAtDensity() {
    QFETCH(double, dpi);
    const qt::WindowLayout layout = qt::LayoutForDpi(dpi);
    const ui::PixelRect list1 = ui::ToPixels(ui::kList1Twips, dpi);
    QCOMPARE(layout.list1, QRect(list1.left, list1.top, list1.width, list1.height));
    const ui::PixelRect label1 = ui::ToPixels(ui::kLabel1Twips, dpi);
    QCOMPARE(layout.label1, QRect(label1.left, label1.top, label1.width, label1.height));
    QCOMPARE(layout.client, QSize(ui::TwipsToPixels(ui::kClientWidthTwips, dpi),
                                  ui::TwipsToPixels(ui::kClientHeightTwips, dpi)));

    Rig rig(true, dpi);
    MainWindow& w = *rig.window;
    QCOMPARE(w.List1()->geometry(), layout.list1);
    QCOMPARE(w.Command1()->geometry(), layout.command1);
    QCOMPARE(w.Picture1()->geometry(), layout.picture1);
    QCOMPARE(w.Label1()->geometry(), layout.label1);
    QCOMPARE(w.size(), layout.client);
    QCOMPARE(w.minimumSize(), layout.client);
    QCOMPARE(w.maximumSize(), layout.client);

    // A window made at 96 dpi and moved to a screen of this density is laid out again.
    Rig moved(true, 96.0);
    moved.window->ApplyDensity(dpi);
    QCOMPARE(moved.window->List1()->geometry(), layout.list1);
    QCOMPARE(moved.window->Label1()->geometry(), layout.label1);
    QCOMPARE(moved.window->size(), layout.client);
    QCOMPARE(moved.window->maximumSize(), layout.client);
  }

  void windowLooksAsDesigned() {
    Rig rig;
    MainWindow& w = *rig.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Drive Tolvex Utility"));
    QCOMPARE(w.objectName(), QStringLiteral("tolvex2"));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.Command1()->text(), QStringLiteral("Get Drive Tolvex"));
    QCOMPARE(w.List1()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!w.List1()->isSortingEnabled());

    // Fonts: the named families where installed, otherwise the desktop's sans-serif, at the
    // same size and weight.
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    struct Expected {
      const QWidget* widget;
      QFont::Weight weight;
      bool underline;
    };
    for (const Expected& e : {Expected{&w, QFont::DemiBold, false}, Expected{w.List1(), QFont::Bold, false},
                              Expected{w.Command1(), QFont::Bold, false},
                              Expected{w.Picture1(), QFont::DemiBold, false},
                              Expected{w.Label1(), QFont::Bold, true}}) {
      const QFont font = e.widget->font();
      QCOMPARE(font.pointSizeF(), 8.25);
      QCOMPARE(font.weight(), e.weight);
      QCOMPARE(font.underline(), e.underline);
      QVERIFY(!font.italic());
      if (!QFontDatabase::hasFamily(QStringLiteral("Segoe UI")))
        QCOMPARE(QFontInfo(font).family(), QFontInfo(desktop).family());
    }

    // The link: dark blue, centred, the ordinary pointer.
    const qt::LinkLabel* label = w.Label1();
    QCOMPARE(label->text(), QStringLiteral(TOLVEX_LINK_ADDRESS));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
  }

  void focusStartsOnTheListAndTabsInOrder() {
    Rig rig;
    MainWindow& w = *rig.window;
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.List1());
    // The list draws a focus mark from the start, before any key was pressed.
    const QImage focused = w.List1()->grab().toImage();
    w.Command1()->setFocus(Qt::OtherFocusReason);
    QVERIFY(focused != w.List1()->grab().toImage());
    w.List1()->setFocus(Qt::OtherFocusReason);
    QCOMPARE(w.SelectedIndex(), -1);
    const std::vector<QWidget*> order{w.Picture1(), w.Command1(), w.Label1(), w.List1()};
    for (QWidget* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    w.hide();
    {
      // An empty list shows it too.
      Rig empty(false);
      empty.window->Load();
      empty.window->show();
      QVERIFY(QTest::qWaitForWindowActive(empty.window.get()));
      QCOMPARE(QApplication::focusWidget(), empty.window->List1());
      const QImage mark = empty.window->List1()->grab().toImage();
      empty.window->Command1()->setFocus(Qt::OtherFocusReason);
      QVERIFY(mark != empty.window->List1()->grab().toImage());
    }
  }

  void loadFillsTheListInIndexOrder() {
    Rig rig;
    BoxAnswerer boxes;
    rig.window->Load();
    QCOMPARE(ListLines(rig.window->List1()),
             (QStringList{QStringLiteral("\\\\.\\PHYSICALDRIVE0 : 931.51GB"),
                          QStringLiteral("\\\\.\\PHYSICALDRIVE1 : 14.32GB"),
                          QStringLiteral("\\\\.\\PHYSICALDRIVE2 : 1,863.01GB")}));
    QVERIFY(boxes.seen.empty());
    QCOMPARE(rig.window->SelectedIndex(), -1);
    QVERIFY(rig.window->Picture1()->Lines().isEmpty());
    // Sixteen numbers past the last drive are tried for a drive after a gap.
    std::vector<int> opened;
    for (int i = 0; i < 3 + tolvex::kMostFailedOpensInARow; ++i) opened.push_back(i);
    QCOMPARE(rig.storage.OpenedIndexes(), opened);
  }

  // The enumeration's error: a critical box with the system text, the program's title, one OK.
  void enumerationErrorShowsACriticalBox() {
    Rig rig(false);
    rig.storage.SetDrive(0, sim::SataDisk("Disk", "S1", "F1", 0, sim::Geometry(1000, 255, 63, 512)));
    sim::Drive denied;
    denied.openError = ERROR_ACCESS_DENIED;
    rig.storage.SetDrive(1, denied);
    rig.storage.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
    BoxAnswerer boxes;
    rig.window->Load();
    QCOMPARE(boxes.seen.size(), std::size_t{1});
    const SeenBox& box = boxes.seen[0];
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.text, QStringLiteral("GetPhysicalDrives error:\nAccess is denied.\n\\\\.\\PHYSICALDRIVE1: error 0x5"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.buttonCount, qsizetype{1});
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QVERIFY2(box.frame.width() >= TitleRoom(box), qPrintable(QString::number(box.frame.width())));
    // The window is not shown yet: the box opens in the middle of the screen, not at its corner.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2((box.frame.center() - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box at %1,%2").arg(box.frame.x()).arg(box.frame.y())));
    // The refused drive has its line, and the walk went on past it.
    QCOMPARE(rig.window->List1()->count(), 2);
    QCOMPARE(rig.window->List1()->item(1)->text(),
             QStringLiteral("\\\\.\\PHYSICALDRIVE1 : cannot open: Access is denied."));
    QCOMPARE(rig.storage.OpenedIndexes().size(), std::size_t{2} + tolvex::kMostFailedOpensInARow - 1);
  }

  // A user without rights: the box keeps the system's text and adds how to get them.
  void aRefusedDriveBoxSaysHowToGetTheRights() {
    Rig rig(false);
    sim::Drive denied;
    denied.openError = ERROR_ACCESS_DENIED;
    rig.storage.SetDrive(0, denied);
    rig.storage.SetMessageText(ERROR_ACCESS_DENIED, "Permission to use the drive was refused.\r\n");
    rig.window->Controller().SetRightsHint(u"Administrator rights are needed to read the drives: run tolvex2-pkexec.");
    BoxAnswerer boxes;
    rig.window->Load();
    QCOMPARE(boxes.seen.size(), std::size_t{1});
    QCOMPARE(boxes.seen[0].text, QStringLiteral("GetPhysicalDrives error:\nPermission to use the drive was refused.\n"
                                                "\\\\.\\PHYSICALDRIVE0: error 0x5\n"
                                                "Administrator rights are needed to read the drives: run tolvex2-pkexec."));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
  }

  void clickWithoutSelectionWarnsAndLeavesThePanelEmpty() {
    Rig rig;
    MainWindow& w = *rig.window;
    BoxAnswerer boxes(&w);
    w.Load();
    w.show();
    // An earlier report in the panel, then no line selected any more.
    ClickSelect(w.List1(), 0);
    QTest::mouseClick(w.Command1(), Qt::LeftButton);
    QVERIFY(!w.Picture1()->Lines().isEmpty());
    w.List1()->clearSelection();
    rig.storage.ClearRecords();

    QTest::mouseClick(w.Command1(), Qt::LeftButton);
    QCOMPARE(boxes.seen.size(), std::size_t{1});
    const SeenBox& box = boxes.seen[0];
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.text, QStringLiteral("No drive selected."));
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.buttonCount, qsizetype{1});
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QVERIFY(box.panelLines.isEmpty());           // cleared before the box came up
    QVERIFY(box.overrideCursor != int(Qt::WaitCursor));  // not the busy pointer over the box
    QVERIFY2(box.frame.width() >= TitleRoom(box), qPrintable(QString::number(box.frame.width())));
    QVERIFY(w.Picture1()->Lines().isEmpty());
    QVERIFY(rig.storage.Opens().empty());
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void reportsPrintInOrderAndTheSecondReplacesTheFirst() {
    Rig rig;
    MainWindow& w = *rig.window;
    BoxAnswerer boxes;
    w.Load();
    w.show();

    ClickSelect(w.List1(), 0);
    QCOMPARE(w.SelectedIndex(), 0);
    QTest::mouseClick(w.Command1(), Qt::LeftButton);
    const QStringList first = w.Picture1()->Lines();
    QCOMPARE(first, CoreReport(0));
    QCOMPARE(first.value(0), QStringLiteral("Capacity : 931.51 GB"));
    QCOMPARE(first.value(1), QStringLiteral("Bus Type: Sata"));
    QVERIFY(w.Controller().PersistentDrawing());

    ClickSelect(w.List1(), 1);
    QTest::mouseClick(w.Command1(), Qt::LeftButton);
    const QStringList second = w.Picture1()->Lines();
    QCOMPARE(second, CoreReport(1));
    QCOMPARE(second.value(4), QStringLiteral("Product Revision: PMAP"));
    QVERIFY(!second.contains(QStringLiteral("Bus Type: Sata")));

    QVERIFY(boxes.seen.empty());
    // The busy pointer was up while each drive was read, and is gone afterwards.
    QCOMPARE(rig.cursorsAtReportOpen, (std::vector<int>{Qt::WaitCursor, Qt::WaitCursor}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // A keyboard user: the first arrow press selects the first drive, Tab twice reaches the button,
  // Enter runs it.
  void keyboardAloneRunsAReport() {
    Rig rig;
    MainWindow& w = *rig.window;
    BoxAnswerer boxes;
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.List1(), Qt::Key_Down);
    QCOMPARE(w.SelectedIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.Command1());
    QTest::keyClick(w.Command1(), Qt::Key_Return);
    QCOMPARE(w.Picture1()->Lines(), CoreReport(0));
    QVERIFY(boxes.seen.empty());
  }

  void labelClickHandsTheAddressToTheOpener() {
    for (bool succeeds : {true, false}) {
      Rig rig;
      rig.openerSucceeds = succeeds;
      MainWindow& w = *rig.window;
      BoxAnswerer boxes;
      w.Load();
      w.show();
      ClickSelect(w.List1(), 2);
      QTest::mouseClick(w.Command1(), Qt::LeftButton);
      const QStringList before = w.Picture1()->Lines();
      const QStringList listBefore = ListLines(w.List1());

      QTest::mouseClick(w.Label1(), Qt::LeftButton);
      QCOMPARE(rig.opened.size(), std::size_t{1});
      QCOMPARE(rig.opened[0], QUrl(QStringLiteral(TOLVEX_LINK_ADDRESS)));
      // A press that ends outside the label is no click.
      QTest::mousePress(w.Label1(), Qt::LeftButton);
      QTest::mouseRelease(w.Label1(), Qt::LeftButton, {}, QPoint(-5, -5));
      QCOMPARE(rig.opened.size(), std::size_t{1});
      // The link in the tab order opens with Space.
      w.Label1()->setFocus(Qt::TabFocusReason);
      QTest::keyClick(w.Label1(), Qt::Key_Space);
      QCOMPARE(rig.opened.size(), std::size_t{2});
      QCOMPARE(rig.opened[1], rig.opened[0]);

      // Whatever the opener answered, the window shows nothing and stays as it was.
      QTest::qWait(20);
      QVERIFY(boxes.seen.empty());
      QCOMPARE(w.Picture1()->Lines(), before);
      QCOMPARE(ListLines(w.List1()), listBefore);
      QCOMPARE(w.SelectedIndex(), 2);
      QVERIFY(w.isVisible());
    }
  }

  void copyPutsTheExactLinesOnTheClipboard() {
    Rig rig;
    MainWindow& w = *rig.window;
    BoxAnswerer boxes;
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Nothing to copy yet: the clipboard keeps what it had, wherever the focus is. The drive list
    // has a selected line, which is no report either.
    clipboard->setText(QStringLiteral("before"));
    QVERIFY(!w.CopyAction()->isEnabled());
    ClickSelect(w.List1(), 0);
    for (QWidget* focus : std::vector<QWidget*>{w.List1(), w.Picture1(), w.Command1()}) {
      focus->setFocus();
      QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
      QCOMPARE(clipboard->text(), QStringLiteral("before"));
    }

    QTest::mouseClick(w.Command1(), Qt::LeftButton);
    // Above the report, the drive's list line and the time it was read (local, to the minute).
    const QString expected = qt::ToQString(w.Controller().CopyText());
    const QStringList copied = expected.split(u'\n');
    QCOMPARE(copied.value(0), ListLines(w.List1()).value(0));
    const QRegularExpression minute(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));
    QVERIFY2(minute.match(copied.value(1)).hasMatch(), qPrintable(copied.value(1)));
    QCOMPARE(copied.mid(2).join(u'\n'), CoreReport(0).join(u'\n') + u'\n');

    // Ctrl+C wherever the focus is in the window, the drive list included.
    for (QWidget* focus : std::vector<QWidget*>{w.List1(), w.Picture1(), w.Command1()}) {
      clipboard->clear();
      focus->setFocus();
      QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
      QCOMPARE(clipboard->text(), expected);
    }
    // The panel's context menu offers the same action.
    clipboard->clear();
    QCOMPARE(w.Picture1()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(w.Picture1()->actions().contains(w.CopyAction()));
    w.CopyAction()->trigger();
    QCOMPARE(clipboard->text(), expected);
    QVERIFY(boxes.seen.empty());
  }

  // A drive's bytes can hold a zero or a line break: the panel draws the controller's shown lines
  // (which write them out) and the copy carries the controller's copy text. The policy itself is
  // the controller's, tested there.
  void controlCharactersAreDrawnAndCopiedAsTheControllerSays() {
    Rig rig;
    MainWindow& w = *rig.window;
    w.Controller().AppendOutputLine(Text(u"Serial Number : AB\0CD", 21));
    w.Controller().AppendOutputLine(u"x\r\ny\t\x7F\x85");
    QStringList shown;
    for (const Text& line : w.Controller().ShownLines()) shown << qt::ToQString(line);
    QCOMPARE(w.Picture1()->Lines(), shown);
    QVERIFY(shown != (QStringList{QStringLiteral("Serial Number : AB") + QChar(0) + QStringLiteral("CD"),
                                  QStringLiteral("x\r\ny\t\x7F\x85")}));
    QGuiApplication::clipboard()->clear();
    w.CopyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), qt::ToQString(w.Controller().CopyText()));
  }

  // A double-click on a line, or Enter on the selected one, runs the report as the button does.
  void doubleClickOrEnterOnALineRunsTheReport() {
    Rig rig;
    MainWindow& w = *rig.window;
    BoxAnswerer boxes;
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QRect line1 = w.List1()->visualItemRect(w.List1()->item(1));
    // A double-click as the window system delivers it: a click, then the second press.
    QTest::mouseClick(w.List1()->viewport(), Qt::LeftButton, {}, line1.center());
    QTest::mouseDClick(w.List1()->viewport(), Qt::LeftButton, {}, line1.center());
    QCOMPARE(w.Picture1()->Lines(), CoreReport(1));
    w.List1()->setCurrentRow(0);
    w.List1()->setFocus();
    QTest::keyClick(w.List1(), Qt::Key_Return);
    QCOMPARE(w.Picture1()->Lines(), CoreReport(0));
    QVERIFY(boxes.seen.empty());
    // Enter with no line selected does nothing, not even the warning.
    w.List1()->clearSelection();
    QTest::keyClick(w.List1(), Qt::Key_Enter);
    QTest::qWait(20);
    QVERIFY(boxes.seen.empty());
    QCOMPARE(w.Picture1()->Lines(), CoreReport(0));
  }

  // Whole lines, never wrapped, clipped at the edge; in the panel's palette; kept when hidden.
  void panelDrawsWholeLinesInThePaletteAndKeepsThem() {
    Rig rig;
    MainWindow& w = *rig.window;
    OutputPanelWidget* panel = w.Picture1();
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Base, QColor(20, 30, 40));
    colours.setColor(QPalette::Text, QColor(250, 240, 0));
    panel->setPalette(colours);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Controller().AppendOutputLine(Text(300, u'W'));

    const QImage image = panel->grab().toImage();
    const QRect area = panel->contentsRect();
    const int h = panel->LineHeight();
    const QRect band0(area.left(), panel->LineTop(0), area.width(), h);
    const QRect rightEdge(area.right() - 10, band0.top(), 10, h);
    const QRect below(area.left(), panel->LineTop(1), area.width(), area.bottom() - panel->LineTop(1));
    const QColor background(20, 30, 40);
    QVERIFY(InkIn(image, rightEdge, background) > 0);  // the line runs to the edge...
    QCOMPARE(InkIn(image, below, background), 0);      // ...and nothing of it wraps below
    bool textColour = false;
    for (int x = band0.left(); x <= band0.right() && !textColour; ++x)
      for (int y = band0.top(); y <= band0.bottom() && !textColour; ++y)
        textColour = image.pixelColor(x, y) == QColor(250, 240, 0);
    QVERIFY(textColour);

    // The focus mark stays off the drawing surface.
    panel->setFocus(Qt::TabFocusReason);
    QVERIFY(panel->hasFocus());
    QCOMPARE(panel->grab().toImage().copy(area), image.copy(area));
    w.List1()->setFocus(Qt::TabFocusReason);

    w.hide();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(panel->grab().toImage(), image);

    w.Controller().ClearOutput();
    QCOMPARE(InkIn(panel->grab().toImage(), area, background), 0);
  }

  // High contrast on: the scheme's link colour (where it reads) before the design's dark blue.
  // Turned on or off while the window is open, the link follows at the next change of the scheme.
  void theLinkTakesTheSchemesLinkColourWithHighContrast() {
    const QPalette saved = QGuiApplication::palette();
    QPalette scheme = saved;
    scheme.setColor(QPalette::Window, QColor(0, 0, 0));
    scheme.setColor(QPalette::Link, QColor(255, 255, 0));
    QApplication::setPalette(scheme);
    // Without an event loop running, Qt leaves the announcement to the caller.
    auto announce = [](QWidget* window, QEvent::Type type) {
      QEvent changed(type);
      QCoreApplication::sendEvent(window, &changed);
    };
    {
      Rig high(true, 96.0, true);
      QCOMPARE(high.window->Label1()->palette().color(QPalette::WindowText), QColor(255, 255, 0));
      // A new scheme brings its own link colour.
      scheme.setColor(QPalette::Link, QColor(0, 255, 255));
      QApplication::setPalette(scheme);
      announce(high.window.get(), QEvent::ApplicationPaletteChange);
      QCOMPARE(high.window->Label1()->palette().color(QPalette::WindowText), QColor(0, 255, 255));
      // A light scheme whose link colour is another dark blue.
      QPalette light = saved;
      light.setColor(QPalette::Window, QColor(255, 255, 255));
      light.setColor(QPalette::Link, QColor(0, 0, 159));
      QApplication::setPalette(light);
      Rig normal(true, 96.0, false);
      QCOMPARE(normal.window->Label1()->palette().color(QPalette::WindowText), QColor(0, 0, 128));
      // The user turns high contrast on, and off again, while the window is open.
      normal.highContrast = true;
      announce(normal.window.get(), QEvent::ThemeChange);
      QCOMPARE(normal.window->Label1()->palette().color(QPalette::WindowText), QColor(0, 0, 159));
      QVERIFY(normal.window->Controller().HighContrast());
      normal.highContrast = false;
      announce(normal.window.get(), QEvent::ApplicationPaletteChange);
      QCOMPARE(normal.window->Label1()->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    }
    QApplication::setPalette(saved);
  }

  // The link against the window's background: the design's dark blue where it reads (4.5:1),
  // else the scheme's link colour where that reads, else white or black. With high contrast on,
  // the scheme's own colour comes first.
  void theLinkReadsOnEveryScheme_data() {
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("link");
    QTest::addColumn<bool>("highContrast");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("light") << QColor(240, 240, 240) << QColor(0, 0, 255) << false << QColor(0, 0, 128);
    QTest::newRow("dark, the scheme's link reads") << QColor(32, 32, 32) << QColor(102, 179, 255) << false
                                                  << QColor(102, 179, 255);
    QTest::newRow("dark, its link too dark") << QColor(0x22, 0x20, 0x20) << QColor(0x09, 0x86, 0xd3) << false
                                            << QColor(255, 255, 255);
    QTest::newRow("mid grey") << QColor(127, 127, 127) << QColor(0, 0, 255) << false << QColor(0, 0, 0);
    QTest::newRow("high contrast black") << QColor(0, 0, 0) << QColor(255, 255, 0) << true << QColor(255, 255, 0);
    QTest::newRow("high contrast white") << QColor(255, 255, 255) << QColor(0, 0, 159) << true << QColor(0, 0, 159);
  }
  void theLinkReadsOnEveryScheme() {
    QFETCH(QColor, window);
    QFETCH(QColor, link);
    QFETCH(bool, highContrast);
    QFETCH(QColor, expected);
    const QPalette saved = QGuiApplication::palette();
    QPalette scheme = saved;
    scheme.setColor(QPalette::Window, window);
    scheme.setColor(QPalette::Link, link);
    QApplication::setPalette(scheme);
    {
      Rig rig(true, 96.0, highContrast);
      QCOMPARE(rig.window->Label1()->palette().color(QPalette::WindowText), expected);
      QCOMPARE(rig.window->Label1()->palette().color(QPalette::Window), window);
      // A window that was open when the scheme came: the same colour at the announcement.
      QApplication::setPalette(saved);
      Rig open(true, 96.0, highContrast);
      QApplication::setPalette(scheme);
      QEvent changed(QEvent::ApplicationPaletteChange);
      QCoreApplication::sendEvent(open.window.get(), &changed);
      QCOMPARE(open.window->Label1()->palette().color(QPalette::WindowText), expected);
    }
    QApplication::setPalette(saved);
  }

  // Esc closes the window wherever the focus is in it.
  void escapeClosesTheWindow() {
    for (int control = 0; control < 4; ++control) {
      Rig rig;
      MainWindow& w = *rig.window;
      w.Load();
      w.show();
      QVERIFY(QTest::qWaitForWindowActive(&w));
      QWidget* focus = std::vector<QWidget*>{w.List1(), w.Picture1(), w.Command1(), w.Label1()}[control];
      focus->setFocus(Qt::TabFocusReason);
      QCOMPARE(QApplication::focusWidget(), focus);
      QTest::keyClick(focus, Qt::Key_Escape);
      QVERIFY2(!w.isVisible(), qPrintable(focus->objectName()));
    }
  }

  // A screen reader reads the report: the panel is a read-only text whose value is the shown
  // lines, with the text interface over them.
  void aScreenReaderReadsTheReport() {
    Rig rig;
    MainWindow& w = *rig.window;
    BoxAnswerer boxes;
    w.Load();
    w.show();
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(w.Picture1());
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->role(), QAccessible::EditableText);
    QVERIFY(panel->state().readOnly);
    QVERIFY(panel->state().multiLine);
    QVERIFY(panel->state().focusable);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Report"));
    QCOMPARE(panel->text(QAccessible::Value), QString());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
    QVERIFY(window != nullptr);
    QVERIFY(window->indexOfChild(panel) >= 0);

    ClickSelect(w.List1(), 1);
    QTest::mouseClick(w.Command1(), Qt::LeftButton);
    w.Controller().AppendOutputLine(Text(u"Serial Number : AB\0CD", 21));
    QStringList shown;
    for (const Text& line : w.Controller().ShownLines()) shown << qt::ToQString(line);
    const QString report = shown.join(u'\n');
    QVERIFY(report.startsWith(CoreReport(1).join(u'\n')));
    QCOMPARE(panel->text(QAccessible::Value), report);
    QAccessibleTextInterface* text = panel->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), report.size());
    QCOMPARE(text->text(0, text->characterCount()), report);
    // Line by line, as a reader moves through it.
    int start = -1;
    int end = -1;
    const int secondLine = int(shown[0].size()) + 1;
    QCOMPARE(text->textAtOffset(secondLine + 2, QAccessible::LineBoundary, &start, &end), shown[1] + u'\n');
    QCOMPARE(start, secondLine);
    QCOMPARE(text->textAtOffset(int(report.size()) - 1, QAccessible::LineBoundary, &start, &end), shown.last());
    QCOMPARE(text->selectionCount(), 0);

    w.Controller().ClearOutput();
    QCOMPARE(panel->text(QAccessible::Value), QString());
    QCOMPARE(text->characterCount(), 0);
    QVERIFY(boxes.seen.empty());
  }

  // The desktop's settings portal on a bus of the test's own, answered by a stand-in portal.
  void highContrastIsReadFromTheSettingsPortal() {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000)) QSKIP("no dbus-daemon");
    QVERIFY(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    struct Case {
      const char* contrast;  // "-": the portal does not know the setting
      const char* gnome;
      bool expected;
    };
    const Case cases[] = {{"1", "-", true}, {"0", "true", false}, {"-", "true", true}, {"-", "false", false},
                          {"-", "-", false}};
    int round = 0;
    for (const Case& c : cases) {
      QProcess portal;
      portal.start(QStringLiteral(TOLVEX_FAKE_PORTAL),
                   {address, QString::fromLatin1(c.contrast), QString::fromLatin1(c.gnome)});
      QVERIFY(portal.waitForReadyRead(5000));
      const QString name = QStringLiteral("probe%1").arg(round++);
      {
        const QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        QCOMPARE(qt::PrefersHighContrast(bus), c.expected);
      }
      QDBusConnection::disconnectFromBus(name);
      portal.kill();
      portal.waitForFinished();
    }
    // No portal on the bus at all.
    {
      const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("empty"));
      QVERIFY(!qt::PrefersHighContrast(bus));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("empty"));
    daemon.kill();
    daemon.waitForFinished();
  }

  // The portal announces a new value of the switch: the watcher hears it (and only it).
  void theSettingsPortalsAnnouncementReachesTheWindow() {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000)) QSKIP("no dbus-daemon");
    QVERIFY(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QProcess portal;
    portal.start(QStringLiteral(TOLVEX_FAKE_PORTAL), {address, QStringLiteral("0"), QStringLiteral("-")});
    QVERIFY(portal.waitForReadyRead(5000));
    portal.readAll();
    {
      QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("watch"));
      QObject owner;
      int heard = 0;
      QVERIFY(qt::WatchHighContrast(bus, &owner, [&] { ++heard; }));
      QVERIFY(!qt::PrefersHighContrast(bus));
      portal.write("other 1\n");  // another setting: no news for the window
      portal.write("contrast 1\n");
      QTRY_COMPARE(heard, 1);
      QVERIFY(qt::PrefersHighContrast(bus));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("watch"));
    portal.kill();
    portal.waitForFinished();
    daemon.kill();
    daemon.waitForFinished();
  }

  // Who opens the link: the desktop for a window with its user's rights; for a privileged one,
  // the launcher's pipe, and without one nobody. A browser never starts as root.
  void aPrivilegedWindowHandsTheAddressToItsLauncher() {
    int desktopCalls = 0;
    const qt::UrlOpener desktop = [&](const QUrl&) {
      ++desktopCalls;
      return true;
    };
    const QUrl address(QString::fromUtf16(ui::kWebAddress));
    QVERIFY(qt::DesktopUserOpener(false, std::nullopt, desktop)(address));
    QCOMPARE(desktopCalls, 1);
    QVERIFY(!qt::DesktopUserOpener(true, std::nullopt, desktop)(address));
    QCOMPARE(desktopCalls, 1);
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    QVERIFY(qt::DesktopUserOpener(true, startup::AddressPipe::Adopt(ends[1]), desktop)(address));
    ::close(ends[1]);
    char line[256] = {};
    QVERIFY(::read(ends[0], line, sizeof line - 1) > 0);
    ::close(ends[0]);
    QCOMPARE(QString::fromUtf8(line), address.toString() + u'\n');
    QCOMPARE(desktopCalls, 1);
  }

  // The window over a capture of `tolvex --drive 3`, as `tolvex2 --replay` starts it: another
  // drive's report keeps the open's line and says, below it, what the capture holds.
  void aReplayedCaptureSaysItHoldsNoReportOfTheDrive() {
    std::string problem;
    const std::unique_ptr<capture::Session> replay =
        capture::Session::Replay(TOLVEX_CAPTURE_FIXTURES "/sata-delta.capture.json", problem);
    QVERIFY2(replay != nullptr, problem.c_str());
    MainWindow w(replay->platform(), [](const QUrl&) { return true; }, 96.0, [] { return false; });
    w.Controller().SetCaptureGaps(replay->Gaps());
    BoxAnswerer boxes;
    w.Load();
    w.show();
    QCOMPARE(ListLines(w.List1()).value(0).left(21), QStringLiteral("\\\\.\\PHYSICALDRIVE0 : "));
    ClickSelect(w.List1(), 0);
    QTest::mouseClick(w.Command1(), Qt::LeftButton);
    QCOMPARE(w.Picture1()->Lines(),
             QStringList({QStringLiteral("CreateFile failed with error: 0x20000001"),
                          QStringLiteral("The capture holds the report of drive 3 only."),
                          QStringLiteral("To report every drive, record it again with:"),
                          QStringLiteral("  tolvex --all --capture FILE")}));
    QCOMPARE(QAccessible::queryAccessibleInterface(w.Picture1())->text(QAccessible::Value),
             w.Picture1()->Lines().join(u'\n'));
    QVERIFY(boxes.seen.empty());
  }

  void driveLineTextRejectsIndexesOutsideTheList() {
    Rig rig;
    rig.window->Load();
    QCOMPARE(qt::ToQString(rig.window->DriveLineText(2)), QStringLiteral("\\\\.\\PHYSICALDRIVE2 : 1,863.01GB"));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, rig.window->DriveLineText(3));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, rig.window->DriveLineText(-1));
  }
};

QTEST_MAIN(WindowTest)
#include "window.test.moc"
