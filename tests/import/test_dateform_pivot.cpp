// The date format dialog: its two-digit-year pivot (0 to 80), typed with
// keys, and the sample beside each format.
#include "import/Dateform.h"
#include "import/Impgen.h"
#include "import/Parse.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

TEST(DateFormPivot, TypedPivotIsTakenOrRefused) {
  struct Row {
    const char* keys;
    bool blank;
    int want;   // -1: refused
    const char* message;
  };
  const Row rows[] = {
      {"30", false, 30, nullptr},
      {"80", true, 80, nullptr},
      {"0", false, 0, nullptr},
      {"95", false, -1, "'95' is out of range.  Type a whole number from 0 to 80."},
      {"-1", false, -1, "'-1' is out of range.  Type a whole number from 0 to 80."},
      {"", true, -1, "A number is needed here.  Type a whole number from 0 to 80."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keys);
    ui::testing::clearShownBoxes();
    obimport::DateCodes[0] = 99;
    obimport::TFrmdateform dlg;
    dlg.show();
    dlg.activateWindow();
    QApplication::setActiveWindow(&dlg);
    QLineEdit* edit = dlg.SpinEdit1->findChild<QLineEdit*>();
    dlg.SpinEdit1->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (r.blank) QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, r.keys);
    if (r.want < 0) ui::testing::setNextAnswer(ui::IdOk);
    QTest::keyClick(edit, Qt::Key_Return);
    if (r.want >= 0) {
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_EQ(obimport::DateCodes[0], r.want);
    } else {
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes()[0].text, QString::fromUtf8(r.message));
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(dlg.SpinEdit1->value(), 20);
      EXPECT_EQ(obimport::DateCodes[0], 99);
      // OK keeps the window open as well while the box shows the old value
      // only after the refusal: then it takes 20.
      QTest::mouseClick(dlg.BitBtn1, Qt::LeftButton);
      EXPECT_EQ(obimport::DateCodes[0], 20);
    }
  }
}

// Each sample is one date written in its own format: read by that format it
// is that date, and month-first and day-first samples differ.
TEST(DateFormSamples, EachFormatShowsItsOwnSample) {
  obimport::TFrmdateform dlg;
  QStringList shown;
  for (const QLabel* label : dlg.findChildren<QLabel*>()) shown << label->text();
  QStringList samples;
  for (int i = 0; i < 12; ++i) {
    const QString sample = obimport::TFrmdateform::sampleOf(i);
    SCOPED_TRACE(obimport::TFrmdateform::captionOf(i).toStdString() + ": " + sample.toStdString());
    EXPECT_TRUE(shown.contains(sample));
    EXPECT_FALSE(samples.contains(sample));
    samples << sample;
    for (const QString& written : sample.split(QStringLiteral(" or ")))
      EXPECT_EQ(obimport::ParseDate(written, obimport::TFrmdateform::codeOf(i), 20), QDate(1999, 12, 3))
          << written.toStdString();
  }
}
