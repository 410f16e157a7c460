// Envelopes: where the envelope and its addresses fall on the printer page,
// how they print, the settings the window keeps and the history it records.
#include "../contacts/MainFixture.h"
#include "FullFolder.h"
#include "PdfText.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "letters/Envlopeu.h"
#include "letters/Mmfltr.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrinterNumbers.h"
#include "platform/ui/print/TextPlacement.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

using envlopeu::Box;
using envlopeu::EnvelopeLayout;

// Tests for envelope printing. The first part calls the envlopeu functions directly:
// LayoutEnvelope gives the envelope box E, the delivery block D and the return block R in printer
// pixels, TextBlockSize sizes a block from font metrics, and DrawEnvelope draws both blocks onto a
// PageRecorder page so that each text item can be inspected. The second part opens TfrmEnvelope
// through the main window fixture. It queues file names, message box answers and fonts through
// ui::testing before pressing buttons. It then reads back the PDF, the settings table, the INI
// file and the contact's EVENT rows.
QString L(const char* s) { return QString::fromUtf8(s); }

QFont liberation(int points) {
  QFont f(L("Liberation Sans"));
  f.setPointSize(points);
  return f;
}

}  // namespace

TEST(EnvelopeLayout, SizesAreCutToWholePrinterPixels) {
  // One expected size for each size index 0 to 3 at 300 dpi; the first, 2850 by 1237, is the Size
  // 10 used below.
  const QSize expected[] = {{2850, 1237}, {1950, 1087}, {2250, 1162}, {2598, 1299}};
  for (int size = 0; size < 4; ++size) {
    // Lying or standing, the envelope has the same size.
    for (int orientation : {0, 3}) {
      // The arguments are size, orientation, dpi across and down, page width 2400, empty text
      // blocks and offsets of 0.25 inch.
      const EnvelopeLayout l = envlopeu::LayoutEnvelope(size, orientation, 300, 300, 2400, {}, {}, 0.25, 0.25);
      EXPECT_EQ(l.envelope, expected[size]) << size;
    }
  }
}

TEST(EnvelopeLayout, EachOrientationPlacesTheEnvelopeAndBothBlocks) {
  // Size 10 at 300 dpi (W 2850, H 1237) on a page 2400 wide; a delivery block
  // 600 by 150, a return block 500 by 100, the return address 0.25 inch in.
  struct Case {
    int orientation;
    Box E, D, R;
  };
  // Worked values: lying at the left (0), D's left is 2850/2 = 1425 and its top is (1237-150)/2 =
  // 543, while R starts 0.25*300 = 75 from both edges. Lying at the right (2), the envelope ends
  // at the page's width, so it starts at 2400-2850 = -450 and R at -375. Standing at the right
  // (3), the envelope starts at 2400-1237 = 1163 and R at 1238; standing centered (4), it starts
  // at (2400-1237)/2 = 581 and R at 656. A standing R is 100 wide by 500 tall and ends 75 above
  // the bottom edge: 2850-75 = 2775.
  const Case cases[] = {
      {0, {0, 0, 2850, 1237}, {1425, 543, 2025, 693}, {75, 75, 575, 175}},
      {1, {0, 0, 1237, 2850}, {543, 650, 693, 1250}, {75, 2275, 175, 2775}},
      {2, {-450, 0, 2400, 1237}, {975, 543, 1575, 693}, {-375, 75, 125, 175}},
      {3, {1163, 0, 2400, 2850}, {1781, 650, 1931, 1250}, {1238, 2275, 1338, 2775}},
      {4, {581, 0, 1818, 2850}, {1199, 650, 1349, 1250}, {656, 2275, 756, 2775}},
  };
  for (const Case& c : cases) {
    const EnvelopeLayout l = envlopeu::LayoutEnvelope(0, c.orientation, 300, 300, 2400, {600, 150}, {500, 100}, 0.25, 0.25);
    EXPECT_EQ(l.E, c.E) << c.orientation;
    EXPECT_EQ(l.D, c.D) << c.orientation;
    EXPECT_EQ(l.R, c.R) << c.orientation;
  }
  // The blocks' sizes come from the printer font's metrics.
  ui::print::PageRecorder page(ui::print::defaultPageLayout(), 300);
  const QFont font = liberation(12);
  const QStringList lines{L("Ann Lee"), L("1500 Very Long Street Name"), L("Town")};
  const QFontMetricsF metrics(font, page.device());
  const QSize block = envlopeu::TextBlockSize(lines, font, page.device());
  // The width is the widest line's advance rounded up; here that is the street line.
  EXPECT_EQ(block.width(), static_cast<int>(std::ceil(metrics.horizontalAdvance(lines[1]))));
  // The height is one text cell for each line, so three lines give three cells.
  EXPECT_EQ(block.height(), 3 * ui::print::textCellHeight(font, page.device()));
  EXPECT_EQ(envlopeu::TextBlockSize({}, font, page.device()), QSize(0, 0));
}

TEST(EnvelopeLayout, StoredSettingsReadWithinTheirRanges) {
  // Each stored size reads one lower, held to 0..3: 2 gives 1, 7 gives 3, and 0 or -3 give 0.
  const std::pair<int, int> sizes[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 1}, {4, 3}, {7, 3}};
  for (const auto& [stored, index] : sizes) EXPECT_EQ(envlopeu::SizeIndexOfSetting(stored), index) << stored;
  // Orientations follow the same rule held to 0..4: 3 gives 2 and 9 gives 4.
  const std::pair<int, int> orientations[] = {{0, 0}, {3, 2}, {5, 4}, {9, 4}};
  for (const auto& [stored, index] : orientations) EXPECT_EQ(envlopeu::OrientationOfSetting(stored), index) << stored;
  // Text that does not parse with a dot, including empty text and "1,5", falls back to 0.25 inch;
  // blanks around a number are ignored.
  const std::pair<const char*, double> offsets[] = {{"abc", 0.25}, {"", 0.25}, {"0.5", 0.5}, {" 1.25 ", 1.25}, {"1,5", 0.25}};
  for (const auto& [stored, inches] : offsets) EXPECT_DOUBLE_EQ(envlopeu::OffsetOfText(L(stored)), inches) << stored;
  // Written with "." whatever the locale, so a change of locale reads them back.
  const QLocale kept;
  // Under the German locale a locale-aware writer would write "0,3", which would read back as the
  // 0.25 fallback.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(envlopeu::TextOfOffset(0.3), L("0.3"));
  EXPECT_DOUBLE_EQ(envlopeu::OffsetOfText(envlopeu::TextOfOffset(1.75)), 1.75);
  QLocale::setDefault(kept);
}

TEST(EnvelopeLayout, LinesPrintOneStepApartAcrossOrUpward) {
  const QFont font = liberation(11);
  const QStringList delivery{L("Ann Lee"), L("12 Elm St"), L("Dayton, OH")};
  const QStringList ret{L("Me"), L("Home")};
  for (int orientation = 0; orientation < envlopeu::kOrientations; ++orientation) {
    ui::print::PageRecorder page(ui::print::defaultPageLayout(), 300);
    const int step = ui::print::textCellHeight(font, page.device());
    // The blocks are sized with the same font and device they are drawn with, so each drawn line
    // falls inside its box.
    const EnvelopeLayout l = envlopeu::LayoutEnvelope(0, orientation, 300, 300, page.paintRect().width(),
                                                      envlopeu::TextBlockSize(delivery, font, page.device()),
                                                      envlopeu::TextBlockSize(ret, font, page.device()), 0.25, 0.25);
    envlopeu::DrawEnvelope(page.painter(), l, orientation, delivery, ret, font, step);
    page.finish();
    const ui::print::RecordedPage& p = page.page(0);
    // There are five items in all: the three delivery lines are drawn first, then the two return
    // lines.
    ASSERT_EQ(p.items.size(), 5) << orientation;
    const bool horizontal = orientation == 0 || orientation == 2;
    for (int i = 0; i < 5; ++i) {
      const ui::print::PageItem& item = p.items[i];
      const bool isDelivery = i < 3;
      const Box& b = isDelivery ? l.D : l.R;
      const int line = isDelivery ? i : i - 3;
      EXPECT_EQ(p.textOf(item), isDelivery ? delivery[line] : ret[line]);
      const QFont used = p.styleOf(item).font;
      const QFontMetricsF metrics(used, page.device());
      const QPointF at = p.placeOf(item);
      const QTransform& t = p.styleOf(item).transform;
      if (horizontal) {
        EXPECT_NEAR(at.x(), b.left, 0.5) << orientation << " " << i;
        // Each baseline is one step below the last line's, after a 2-pixel top margin plus the
        // font's ascent.
        EXPECT_NEAR(at.y(), b.top + line * step + 2 + metrics.ascent(), 0.5) << orientation << " " << i;
        EXPECT_TRUE(t.isIdentity() || t.isTranslating());
      } else {
        // Upward: the text's own x axis runs up the page; its top faces the block's left.
        EXPECT_NEAR(t.map(QPointF(1, 0)).y() - t.map(QPointF(0, 0)).y(), -1.0, 1e-6) << orientation;
        // In upward text, lines advance to the right across the block, and each one starts at the
        // block's bottom.
        EXPECT_NEAR(at.x(), b.left + line * step + 2 + metrics.ascent(), 0.5) << orientation << " " << i;
        EXPECT_NEAR(at.y(), b.bottom, 0.5) << orientation << " " << i;
        EXPECT_FALSE(used.bold());
      }
    }
  }
  // Sideways text keeps the face and size, in the regular weight.
  QFont bold = liberation(14);
  bold.setBold(true);
  bold.setItalic(true);
  // SidewaysFont keeps the family and point size but drops bold and italic.
  const QFont sideways = envlopeu::SidewaysFont(bold);
  EXPECT_EQ(sideways.family(), bold.family());
  EXPECT_EQ(sideways.pointSize(), 14);
  EXPECT_FALSE(sideways.bold() || sideways.italic());
}

// ---- the window ------------------------------------------------------------------------

namespace {

// Each test starts its own main window and quits it at the end if it is still held.
class Envelope : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    w_ = start();
  }
  void TearDown() override {
    if (w_) quit(w_);
  }

  // Writes integer fields into the settings row and posts them, so the window reads them when it
  // opens.
  void setSettings(std::initializer_list<std::pair<const char*, int>> values) {
    w_->tblSettings->edit();
    for (const auto& [field, value] : values) w_->tblSettings->fieldByName(field).setAsInteger(value);
    w_->tblSettings->post();
  }
  QString setting(const char* field) {
    // Refreshed first so that values posted by the window are seen.
    w_->tblSettings->refresh();
    return text(*w_->tblSettings, field);
  }
  // The contact's "Envelope" LETTER rows: "Summary|Where|TemplateName".
  QStringList envelopes(const QString& recno) {
    // A separate cursor on the contact's EVENT.DB; the third part of each entry is the Type field.
    dbe::Cursor events(w_->tblContact->database(), "EVENT.DB");
    events.open();
    QStringList out;
    for (events.first(); !events.eof(); events.next())
      if (text(events, "Recno") == recno && text(events, "TemplateName") == L("Envelope"))
        out << text(events, "Summary") + L("|") + text(events, "Where") + L("|") + text(events, "Type");
    return out;
  }
  // Opens the window through the main window's command and runs `act` in it.
  void withEnvelope(const std::function<void(TfrmEnvelope&)>& act) {
    // The handler is registered before ShowEnvelope, which opens the window it acts in.
    whenModal<TfrmEnvelope>([&](TfrmEnvelope& e) { act(e); });
    ShowEnvelope(*w_);
  }
  QString pdf(const char* name) { return QDir(testenv::scratchDir()).filePath(QLatin1String(name)); }

  std::unique_ptr<TfrmMain> w_;
};

}  // namespace

TEST_F(Envelope, PrintingTwiceNotesTwoEnvelopesAndTheWindowStaysOpen) {
  const QString recno = text(*w_->tblContact, "Recno");
  const QString first = text(*w_->tblContact, "FirstName");
  w_->tblContact->edit();
  w_->tblContact->fieldByName("Company").setAsString("Acme");
  // The second address is stored with CRLF line ends; the memo below shows them as plain newlines.
  w_->tblContact->fieldByName("SecondAddr").setAsString("PO Box 9\r\nLima, OH");
  w_->tblContact->post();
  withEnvelope([&](TfrmEnvelope& e) {
    EXPECT_EQ(e.windowTitle(), L("Envelope for ") + first + L(" ") + text(*w_->tblContact, "LastName") + L(" of Acme"));
    EXPECT_TRUE(e.MemoDelivery->toPlainText().startsWith(first));
    e.cbDelivery->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to switch the memo
    // to the second address.
    emit e.cbDelivery->activated(1);
    EXPECT_EQ(e.MemoDelivery->toPlainText(), L("PO Box 9\nLima, OH"));
    e.cbRecord->setChecked(true);
    for (const char* name : {"one.pdf", "two.pdf"}) {
      // Each print takes its file name from the queue that the next file dialog reads.
      ui::testing::setNextFileName(pdf(name));
      e.printChoice = ui::print::PrintChoice();
      e.btOK->click();
      EXPECT_TRUE(e.isVisible());
    }
    EXPECT_TRUE(testenv::pdfPages(pdf("two.pdf")).join(L("\n")).contains(L("PO Box 9")));
    e.btCancel->click();
  });
  // Recording was on, so each print adds its own LETTER row for Size 10.
  EXPECT_EQ(envelopes(recno), (QStringList{L("Envelope|Size 10|LETTER"), L("Envelope|Size 10|LETTER")}));
  EXPECT_EQ(text(*w_->tblContact, "LastLetterName"), L("Envelope"));
  EXPECT_EQ(utility::dateOfDay(w_->tblContact->fieldByName("DateLetter").asDate().day), common::Today());
}

TEST_F(Envelope, PrintedAddressesReadBackAndAnEmptyDeliveryLeavesTheReturnAddress) {
  w_->tblSettings->edit();
  w_->tblSettings->fieldByName("ReturnAddress").setAsString("Sender Name\r\n1 Return Road");
  w_->tblSettings->post();
  // Lines compared with their runs of blanks as one (the PDF's text is laid out again).
  auto simple = [](const QString& t) { return t.simplified(); };
  struct Case {
    int size;
    int orientation;
    bool emptyDelivery;
  };
  // A Size 10 envelope lying at the right of a Letter page starts left of the
  // page: that case prints the narrower Size 6-3/4.
  for (const Case& c : {Case{0, 0, false}, Case{0, 3, false}, Case{1, 2, true}}) {
    withEnvelope([&](TfrmEnvelope& e) {
      e.sizeGroup->button(c.size)->click();
      e.orientGroup->button(c.orientation)->click();
      e.cbRecord->setChecked(false);
      // With the delivery memo empty, only the return address may print; the contact's last name
      // must not appear.
      if (c.emptyDelivery) e.MemoDelivery->clear();
      // The delivery lines are captured before printing, so they can be looked for in the PDF
      // afterwards.
      const QStringList delivery = e.MemoDelivery->toPlainText().split(L("\n"), Qt::SkipEmptyParts);
      ui::testing::setNextFileName(pdf("envelope.pdf"));
      e.btOK->click();
      QStringList lines = testenv::pdfPages(pdf("envelope.pdf")).join(L("\n")).split(L("\n"));
      testenv::expectPrintedPages(pdf("envelope.pdf"), testenv::wholePaper(), QString::number(c.orientation));
      std::transform(lines.begin(), lines.end(), lines.begin(), simple);
      const QString printed = lines.join(L("\n"));
      EXPECT_TRUE(printed.contains(L("Sender Name"))) << c.orientation << qPrintable(printed);
      EXPECT_TRUE(printed.contains(L("1 Return Road"))) << c.orientation;
      if (c.emptyDelivery) {
        EXPECT_FALSE(printed.contains(text(*w_->tblContact, "LastName"))) << qPrintable(printed);
      }
      for (const QString& line : delivery) EXPECT_TRUE(printed.contains(simple(line))) << c.orientation << qPrintable(line);
      e.reject();
    });
  }
}

TEST_F(Envelope, SettingsComeBackWithinRangeAndCloseKeepsThem) {
  // Stored values out of range: 7 reads as size index 3, checked as DL, and 9 reads as orientation
  // 4, checked as centered.
  setSettings({{"EnvelopeSize", 7}, {"EnvelopeOrient", 9}});
  {
    sys::WinIniFile ini(utility::SettingsFilePath());
    // "abc" does not parse, so OffsetX starts at 0.25, while "0.75" is taken.
    ini.writeString(L("Envelope"), L("OffsetX"), L("abc"));
    ini.writeString(L("Envelope"), L("OffsetY"), L("0.75"));
    ini.writeInteger(L("Envelope"), L("Printer"), 9);
    // History off leaves recording unchecked when the window opens.
    ini.writeBool(L("Envelope"), L("History"), false);
  }
  withEnvelope([&](TfrmEnvelope& e) {
    EXPECT_TRUE(e.rbDL->isChecked());
    EXPECT_TRUE(e.rbCenter->isChecked());
    EXPECT_DOUBLE_EQ(e.OffsetX, 0.25);
    EXPECT_DOUBLE_EQ(e.OffsetY, 0.75);
    EXPECT_FALSE(e.cbRecord->isChecked());
    EXPECT_EQ(e.printChoice.printerName, ui::print::printerNameOfNumber(-1));
    e.reject();
  });
  setSettings({{"EnvelopeSize", 0}});
  withEnvelope([&](TfrmEnvelope& e) {
    EXPECT_TRUE(e.RBSize10->isChecked());
    // Changes, then closed by the frame: nothing is kept.
    e.rbMonarch->click();
    e.memoReturn->setPlainText(L("Not kept"));
    // Closing with the window frame keeps nothing: the size stays at the 0 set above, and the new
    // return text is dropped.
    e.close();
  });
  EXPECT_EQ(setting("EnvelopeSize"), L("0"));
  EXPECT_NE(setting("ReturnAddress"), L("Not kept"));

  QFont chosen(L("Liberation Serif"));
  chosen.setPointSize(13);
  chosen.setItalic(true);
  withEnvelope([&](TfrmEnvelope& e) {
    e.rbMonarch->click();
    e.rbLVert->click();
    e.memoReturn->setPlainText(L("Kept Sender\nLine 2"));
    ui::testing::setNextFontAndColor(chosen, QColor(Qt::blue));
    e.btFonts->click();
    EXPECT_EQ(e.memoReturn->font().family(), L("Liberation Serif"));
    // Cancel here saves the window's state: Monarch is stored as 3, standing at the left as 2, and
    // the return text with CRLF line ends.
    e.btCancel->click();
  });
  EXPECT_EQ(setting("EnvelopeSize"), L("3"));
  EXPECT_EQ(setting("EnvelopeOrient"), L("2"));
  EXPECT_EQ(setting("ReturnAddress"), L("Kept Sender\r\nLine 2"));
  ScreenFont f;
  ReadStoredFont(*w_->tblSettings, L("EnvFont"), f);
  EXPECT_EQ(f.font.family(), L("Liberation Serif"));
  EXPECT_EQ(f.font.pointSize(), 13);
  EXPECT_TRUE(f.font.italic());
  EXPECT_EQ(f.color, QColor(Qt::blue));
  const sys::WinIniFile ini(utility::SettingsFilePath());
  // The unreadable "abc" is written back as the 0.25 that was used.
  EXPECT_EQ(ini.readString(L("Envelope"), L("OffsetX")), L("0.25"));
  EXPECT_EQ(ini.readInteger(L("Envelope"), L("Printer"), 9), ui::print::printerNumberOf(ui::print::printerNameOfNumber(-1)));
}

TEST_F(Envelope, MarginsMoveTheReturnAddressAndTheThumbnailFollows) {
  withEnvelope([&](TfrmEnvelope& e) {
    const Box before = e.layout.R;
    EXPECT_EQ(e.thumbnail->shown.R, before);
    whenModal<TfrmLabelMargin>([](TfrmLabelMargin& m) {
      EXPECT_EQ(m.windowTitle(), L("Adjust Return Address Position"));
      EXPECT_EQ(m.Label1->text(), L("Adjust Return Address Position"));
      // The stored 0.25 is shown to one decimal, as 0.3.
      EXPECT_EQ(m.numLeft->text(), L("0.3"));   // 0.25 to a tenth
      m.numLeft->setValue(0.5);
      m.numTop->setValue(1.0);
      m.btOK->click();
    });
    e.btMargins->click();
    EXPECT_DOUBLE_EQ(e.OffsetX, 0.5);
    EXPECT_DOUBLE_EQ(e.OffsetY, 1.0);
    const int dpi = ui::print::printerResolution(e.printChoice.printerName);
    // The new offsets move R to 0.5 and 1.0 inch in printer pixels, and its width stays the same.
    EXPECT_EQ(e.layout.R.left, static_cast<int>(0.5 * dpi));
    EXPECT_EQ(e.layout.R.top, dpi);
    EXPECT_EQ(e.layout.R.right - e.layout.R.left, before.right - before.left);
    // The thumbnail is redrawn from the same layout.
    EXPECT_EQ(e.thumbnail->shown.R, e.layout.R);
    e.reject();
  });
}

// The return address stays on the envelope: Margins refuses an offset that
// would put it off, and a print whose offsets fit no longer (another size
// chosen since) is refused before anything is printed.
TEST_F(Envelope, ReturnAddressOffsetsAreKeptOnTheEnvelope) {
  w_->tblSettings->edit();
  w_->tblSettings->fieldByName("ReturnAddress").setAsString("Sender Name\r\n1 Return Road");
  w_->tblSettings->post();
  withEnvelope([&](TfrmEnvelope& e) {
    double most = 0;
    whenModal<TfrmLabelMargin>([&](TfrmLabelMargin& m) {
      // Typing goes into the spin box's inner line edit.
      QLineEdit* left = m.numLeft->findChild<QLineEdit*>();
      m.activateWindow();
      // The dialog is made the active window, so the focus moves that the Tab case relies on can
      // happen.
      QApplication::setActiveWindow(&m);
      const QString head = L("' puts the return address off the Size 10 envelope.  Type a number from 0.0 to ");
      const QString tail = L(" with at most one decimal.");
      // Refused by OK, and on leaving the box (past the box's own 999.9
      // too): each refusal names the largest the window takes.
      for (const char* typed : {"20", "1000"}) {
        // Each value is tried twice, once by pressing OK and once by leaving the box with Tab;
        // both must be refused with one message box.
        for (const bool ok : {true, false}) {
          SCOPED_TRACE(std::string(typed) + (ok ? " OK" : " Tab"));
          m.numLeft->setFocus();
          QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClicks(left, QLatin1String(typed));
          ui::testing::clearShownBoxes();
          ui::testing::setNextAnswer(ui::IdOk);
          if (ok)
            QTest::mouseClick(m.btOK, Qt::LeftButton);
          else
            QTest::keyClick(left, Qt::Key_Tab);
          QApplication::processEvents();
          ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
          const QString said = ui::testing::shownBoxes()[0].text;
          ASSERT_TRUE(said.startsWith(QLatin1Char('\'') + QLatin1String(typed) + head)) << said.toStdString();
          ASSERT_TRUE(said.endsWith(tail)) << said.toStdString();
          // The message is a quote, the typed text, head, the largest number, then tail. For "20",
          // the number starts after 1 + 2 + head.size() characters.
          const double named = said.mid(head.size() + 1 + qstrlen(typed)).chopped(tail.size()).toDouble();
          // The first refusal sets the largest value; each later one must name the same value.
          if (most > 0) {
            EXPECT_EQ(named, most);
          }
          most = named;
          EXPECT_TRUE(m.isVisible());
          // After a refusal the dialog stays open and focus goes back to the left box.
          EXPECT_EQ(m.focusWidget(), m.numLeft);
        }
      }
      // A return block of a few inches on an envelope 9.5 inches wide.
      EXPECT_GT(most, 5.0);
      EXPECT_LT(most, 9.5);
      // A tenth more is refused; the largest named is taken.
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdOk);
      QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
      // One tenth above the largest named value is refused, and the largest itself is accepted.
      QTest::keyClicks(left, QString::number(most + 0.1, 'f', 1));
      QTest::mouseClick(m.btOK, Qt::LeftButton);
      EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_TRUE(m.isVisible());
      QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(left, QString::number(most, 'f', 1));
      QTest::mouseClick(m.btOK, Qt::LeftButton);
      EXPECT_EQ(m.result(), QDialog::Accepted);
    });
    e.btMargins->click();
    EXPECT_DOUBLE_EQ(e.OffsetX, most);
    EXPECT_LE(e.layout.R.right, e.layout.E.right);

    // The smaller envelope leaves no room for it there: printing says so.
    e.RBSize6->click();
    ui::testing::clearShownBoxes();
    ui::testing::clearShownDialogs();
    ui::testing::setNextAnswer(ui::IdOk);
    e.printChoice = ui::print::PrintChoice();
    e.btOK->click();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    // The message names the current offsets, most by the 0.25 top.
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.startsWith(
        L("The return address, %1 by 0.25 inches in, runs off the Size 6-3/4 envelope.  Move it with Margins to at "
          "most ")
            .arg(QString::number(most))))
        << ui::testing::shownBoxes()[0].text.toStdString();
    // Printing stops before any file dialog is shown.
    EXPECT_TRUE(ui::testing::shownDialogs().isEmpty());   // no file asked for, nothing printed

    // Margins opened there show the largest this envelope takes, which OK gives.
    double smaller = 0;
    whenModal<TfrmLabelMargin>([&](TfrmLabelMargin& m) {
      // The spin box's maximum is the largest offset for this envelope, and it is already filled
      // in, so pressing OK unchanged takes it.
      smaller = m.numLeft->maximum();
      EXPECT_EQ(m.numLeft->value(), smaller);
      EXPECT_LT(smaller, most);
      m.btOK->click();
    });
    e.btMargins->click();
    EXPECT_DOUBLE_EQ(e.OffsetX, smaller);
    EXPECT_LE(e.layout.R.right, e.layout.E.right);
    e.reject();
  });
}

TEST_F(Envelope, AnEmptyMailingAddressIsBuiltAndPostedBeforeTheWindowOpens) {
  w_->tblContact->edit();
  // An address made only of blanks and a line break counts as empty, so the window builds the
  // address and posts it before opening.
  w_->tblContact->fieldByName("MailAddr").setAsString(" \r\n");
  w_->tblContact->post();
  QString delivery;
  withEnvelope([&](TfrmEnvelope& e) {
    delivery = e.MemoDelivery->toPlainText();
    e.reject();
  });
  const QString stored = text(*w_->tblContact, "MailAddr");
  EXPECT_TRUE(stored.contains(text(*w_->tblContact, "City"))) << qPrintable(stored);
  // The memo shows the stored address with CRLF turned into newlines and the outer blanks trimmed.
  EXPECT_EQ(delivery, QString(stored).replace(L("\r\n"), L("\n")).trimmed());
}

TEST_F(Envelope, TheMenuAndTheSecondBanksF5OpenTheWindowWithItsHelp) {
  QAction* menuItem = nullptr;
  for (QAction* a : w_->Activities1->actions())
    if (a->text() == L("Print an en&velope")) menuItem = a;
  ASSERT_TRUE(menuItem);
  int opened = 0;
  // Opened once from the Activities menu and once from speed button 17; each opening must ask for
  // help topic 5180.
  for (const std::function<void()>& open : std::initializer_list<std::function<void()>>{
           [&] { menuItem->trigger(); }, [&] { w_->speedButton(17)->click(); }}) {
    ui::testing::clearHelpRequests();
    whenModal<TfrmEnvelope>([&](TfrmEnvelope& e) {
      ++opened;
      e.btHelp->click();
      e.reject();
    });
    open();
    EXPECT_EQ(ui::testing::helpRequests(), QList<int>{5180});
  }
  EXPECT_EQ(opened, 2);
  // The help topic's page file must exist in the source's help data.
  EXPECT_TRUE(QFile::exists(QDir(testenv::sourceDir()).filePath(L("data/help/5180.html"))));
}

TEST_F(Envelope, AnUneditedMarginsOkKeepsTheOffsetsAsStored) {
  {
    sys::WinIniFile ini(utility::SettingsFilePath());
    // These offsets have more decimals than the Margins boxes show.
    ini.writeString(L("Envelope"), L("OffsetX"), L("0.15625"));
    ini.writeString(L("Envelope"), L("OffsetY"), L("0.421875"));
  }
  withEnvelope([&](TfrmEnvelope& e) {
    whenModal<TfrmLabelMargin>([](TfrmLabelMargin& m) {
      // The boxes show 0.2 and 0.4, and pressing OK without an edit must keep 0.15625 and
      // 0.421875, not the rounded values.
      EXPECT_EQ(m.numLeft->text(), L("0.2"));
      EXPECT_EQ(m.numTop->text(), L("0.4"));
      m.btOK->click();
    });
    e.btMargins->click();
    EXPECT_DOUBLE_EQ(e.OffsetX, 0.15625);
    e.btCancel->click();
  });
  const sys::WinIniFile ini(utility::SettingsFilePath());
  EXPECT_EQ(ini.readString(L("Envelope"), L("OffsetX")), L("0.15625"));
  EXPECT_EQ(ini.readString(L("Envelope"), L("OffsetY")), L("0.421875"));
}

TEST_F(Envelope, EachSizePrintsItsAddressesFromThePapersEdges) {
  w_->tblSettings->edit();
  w_->tblSettings->fieldByName("ReturnAddress").setAsString("Sender Name\r\n1 Return Road");
  w_->tblSettings->post();
  for (int size = 0; size < 4; ++size) {
    withEnvelope([&](TfrmEnvelope& e) {
      e.sizeGroup->button(size)->click();
      e.orientGroup->button(envlopeu::LeftHorizontal)->click();
      e.cbRecord->setChecked(false);
      // The delivery block's first word is located in the PDF to check where D was printed.
      const QString firstWord = e.MemoDelivery->toPlainText().split(QRegularExpression(L("\\s+"))).first();
      ui::testing::setNextFileName(pdf("envelope.pdf"));
      e.btOK->click();
      const QList<testenv::PdfWord> words = testenv::pdfWords(pdf("envelope.pdf"));
      // The envelope is placed from the paper's edges: within it, readable.
      testenv::expectPrintedPages(pdf("envelope.pdf"), testenv::wholePaper(), QString::number(size));
      const double dpi = ui::print::printerResolution(e.printChoice.printerName);
      struct Block {
        QString word;
        Box at;
      };
      for (const Block& b : {Block{L("Sender"), e.layout.R}, Block{firstWord, e.layout.D}}) {
        auto found = std::find_if(words.begin(), words.end(), [&](const testenv::PdfWord& w) { return w.text == b.word; });
        ASSERT_NE(found, words.end()) << size << qPrintable(b.word);
        // PDF positions are in points, pixels * 72 / dpi; for example, 75 pixels at 300 dpi is 18
        // points. The top adds the 2-pixel margin that the baseline test showed.
        EXPECT_NEAR(found->box.left(), b.at.left * 72.0 / dpi, 1.0) << size << qPrintable(b.word);
        EXPECT_NEAR(found->box.top(), (b.at.top + 2) * 72.0 / dpi, 1.0) << size << qPrintable(b.word);
      }
      e.reject();
    });
  }
}

TEST_F(Envelope, APrintThatCannotBeWrittenSaysWhyAndNotesNothing) {
  const QString recno = text(*w_->tblContact, "Recno");
  const QStringList before = envelopes(recno);
  struct Case {
    QString path;
    const char* reason;
  };
  // A path inside a folder that does not exist; a full disk is added as a case only where
  // FullFolder could set one up.
  QList<Case> cases{{QDir(testenv::scratchDir()).filePath(L("no such folder/envelope.pdf")), "cannot be written"}};
  testenv::FullFolder full;
  if (full.ok()) cases.append({full.file(L("envelope.pdf")), "No space left on device"});
  for (const Case& c : cases) {
    ui::testing::clearShownBoxes();
    withEnvelope([&](TfrmEnvelope& e) {
      e.cbRecord->setChecked(true);
      ui::testing::setNextFileName(c.path);
      // The error box is answered with OK, and the window stays open after the failed print.
      ui::testing::setNextAnswer(ui::IdOk);
      e.btOK->click();
      EXPECT_TRUE(e.isVisible());
      e.reject();
    });
    EXPECT_FALSE(QFile::exists(c.path));
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(QLatin1String(c.reason)))
        << qPrintable(ui::testing::shownBoxes()[0].text);
    // With recording on, a failed print adds no LETTER row and leaves no file behind.
    EXPECT_EQ(envelopes(recno), before);
  }
}
