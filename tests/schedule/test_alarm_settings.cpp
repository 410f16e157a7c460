// The alarm settings: OK writes the settings row and the settings file,
// Cancel leaves both as they were, a typed value that is no whole number is
// refused, and the Test button plays and stops the chosen sound.
#include "schedule/Setalarm.h"

#include "DataFolder.h"
#include "PickerTestSupport.h"
#include "TestEnv.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"
#include "platform/ui/data/DbControls.h"
#include "schedule/Getmin.h"
#include "schedule/PickerControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// The six minute fields of the settings row, in the order row() reads them and the minutes test
// indexes its six boxes.
const char* const kFields[] = {"DurationCall", "AlarmCall",    "DurationMeeting",
                               "AlarmMeeting", "DurationTodo", "AlarmTodo"};

class AlarmSettingsTest : public ::testing::Test {
 protected:
  // Each test registers its data folder under the alias "OMBRX", gives the session the main table
  // password, and opens its own cursor on the settings table, so checks read what the form posted
  // rather than the form's own buffer.
  void SetUp() override {
    const QString folder = testenv::makeDataFolder();
    dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    settings = dbe::Session::instance().database("OMBRX").table(tables::kSettings);
    settings->open();
  }

  // The six minutes and AlarmEnabled of the settings row.
  std::string row() {
    // refresh re-reads the row so that a value the form posted through its own table shows here.
    // The delivered row reads, for example, "15 5 60 15 30 10 on".
    settings->refresh();
    std::string out;
    for (const char* f : kFields) out += std::to_string(settings->fieldByName(f).asInteger()) + " ";
    return out + (settings->fieldByName("AlarmEnabled").asBoolean() ? "on" : "off");
  }
  // Returns the marker "(none)" when the file cannot be opened, so an absent file compares unequal
  // to any real settings content.
  static QByteArray iniBytes() {
    QFile f(utility::SettingsFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
  }
  // Writes 16 bytes to chime.wav in the scratch folder and returns the path even if the write
  // failed. The explicit length keeps the embedded zero bytes, where a plain C string would stop
  // at the first one.
  static QString wavFile() {
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("chime.wav"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    return path;
  }
  // selectAll comes first, so the typed keys replace the box's text instead of being added to it.
  static void type(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClicks(box, text);
  }

  // The test's own cursor on the settings table, separate from the form's tblSettings.
  std::unique_ptr<dbe::Cursor> settings;
};

// Cancel runs first, so both passes start from the delivered row. With OK first, the Cancel pass
// would compare against edited values.
TEST_F(AlarmSettingsTest, OkWritesRowAndFileCancelWritesNothing) {
  // The row as the data folder delivers it, in kFields order, followed by AlarmEnabled.
  const std::string delivered = "15 5 60 15 30 10 on";
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    // Removing the file each pass leaves the form no [Alarm] section, which the defaults checked
    // below rely on. It also lets the Cancel pass prove that no file was written.
    QFile::remove(utility::SettingsFilePath());
    TfrmSetAlarm form;
    form.show();
    // No [Alarm] section: a continuous sound and no file.
    EXPECT_TRUE(form.cbContinuous->isChecked());
    EXPECT_EQ(form.edWave->text(), QString());
    EXPECT_EQ(form.edDurMeeting->text(), utility::MinutesToText(60));

    // One click up from the delivered 15 gives 16.
    QTest::mouseClick(form.spinners[0]->upButton(), Qt::LeftButton);         // DurationCall 16
    // From 5, five clicks reach 0 and the last two have no effect, which shows the lower bound.
    for (int i = 0; i < 7; ++i)
      QTest::mouseClick(form.spinners[1]->downButton(), Qt::LeftButton);     // AlarmCall stops at 0
    // The handler must be registered before the picker click, because that click opens
    // TfrmGetMinutes modally. The handler answers 45 and presses its OK.
    whenModal<TfrmGetMinutes>([](TfrmGetMinutes* g) {
      g->minutes = 45;
      g->btOK->click();
    });
    form.pickers[3]->click();                                                 // AlarmMeeting 45
    type(form.edDurTodo, QStringLiteral("25"));                               // DurationTodo 25
    // Toggles AlarmEnabled from the delivered on to off.
    form.cbAlarmEnabled->click();
    // The unticked box is saved as QCont "0", checked below.
    form.cbContinuous->setChecked(false);
    form.edWave->setText(QStringLiteral("/sounds/bell.wav"));
    EXPECT_EQ(form.edDurCall->text(), utility::MinutesToText(16));

    (ok ? form.OKBtn : form.CancelBtn)->click();
    // Either button closes the window.
    EXPECT_FALSE(form.isVisible());
    if (!ok) {
      EXPECT_EQ(row(), delivered);
      EXPECT_EQ(iniBytes(), QByteArray("(none)"));
      continue;
    }
    // Traced field by field: DurationCall 15+1 is 16, AlarmCall 5 is clamped at 0, DurationMeeting
    // is untouched at 60, the picker gives 45, the typed value is 25, AlarmTodo stays 10, and the
    // flag is toggled off.
    EXPECT_EQ(row(), "16 0 60 45 25 10 off");
    const sys::WinIniFile ini(utility::SettingsFilePath());
    EXPECT_EQ(ini.readString(QStringLiteral("Alarm"), QStringLiteral("QCont")), QStringLiteral("0"));
    EXPECT_EQ(ini.readString(QStringLiteral("Alarm"), QStringLiteral("File")), QStringLiteral("/sounds/bell.wav"));
  }
}

TEST_F(AlarmSettingsTest, ATypedValueThatIsNoWholeNumberIsRefused) {
  // A full sound path is stored first, so only the minutes box can be refused. It also makes the
  // file exist for the byte comparison.
  sys::WinIniFile(utility::SettingsFilePath()).writeString(QStringLiteral("Alarm"), QStringLiteral("File"), "/sounds/x.wav");
  const QByteArray before = iniBytes();
  TfrmSetAlarm form;
  form.show();
  type(form.edAlarmTodo, QStringLiteral("ten"));
  // Queues the answer for the refusal's message box, so the click does not wait for a user.
  ui::testing::setNextAnswer(ui::IdOk);
  form.OKBtn->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            QStringLiteral("'ten' is not a length of time.  Type a number of minutes (such as 25) or the length as "
                           "the list shows it (such as 25 min, 2 hrs or 1 hr 30 min)."));
  EXPECT_TRUE(form.isVisible());
  // The form's table is still in Edit state: the refused value was never posted.
  EXPECT_EQ(form.tblSettings->state(), dbe::State::Edit);
  // Not a byte of the settings file changed.
  EXPECT_EQ(iniBytes(), before);
}

// Every minutes box: a stored negative value is shown as it is; typed with
// keys, a length is taken as the box shows lengths, a negative one or a blank
// is refused by OK and the window stays open.
TEST_F(AlarmSettingsTest, EveryBoxShowsStoredValuesAndTakesTypedLengths) {
  // One typed entry and what OK makes of it. messageStart is matched as a prefix only.
  struct Row {
    const char* keys;
    int want;   // -1: refused
    const char* messageStart;
  };
  // Lengths are read as the box shows them: "1 hr 5 min" is 60 + 5 = 65, and "2 hrs" is 120.
  const Row rows[] = {
      {"25", 25, nullptr},
      {"1 hr 5 min", 65, nullptr},
      {"2 hrs", 120, nullptr},
      {"-5", -1, "'-5' cannot be taken: a length of time is never negative."},
      {"", -1, "'' is not a length of time."},
  };
  // Every row runs against each of the six boxes, 30 forms in all.
  for (int i = 0; i < 6; ++i) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(kFields[i]) + " " + r.keys);
      // -5 is stored before each form, so the box shows "-5 min" and a refused entry can be seen
      // to leave the stored -5 in place.
      settings->edit();
      settings->fieldByName(kFields[i]).setAsInteger(-5);
      settings->post();
      // Cleared so that the count below holds only this form's message boxes.
      ui::testing::clearShownBoxes();
      TfrmSetAlarm form;
      form.show();
      // The window is activated so that setFocus and the key events reach the box.
      form.activateWindow();
      ui::data::DbEdit* const boxes[] = {form.edDurCall,    form.edAlarmCall, form.edDurMeeting,
                                         form.edAlarmMeeting, form.edDurTodo,  form.edAlarmTodo};
      ui::data::DbEdit* box = boxes[i];
      EXPECT_EQ(box->text(), "-5 min");
      box->setFocus();
      // Ctrl+A then Backspace empties the box, so the blank row sends no keys into an already
      // empty box.
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(box, Qt::Key_Backspace);
      QTest::keyClicks(box, r.keys);
      // An answer is queued only where a refusal is expected; an accepted value shows no box.
      if (r.want < 0) ui::testing::setNextAnswer(ui::IdOk);
      form.OKBtn->click();
      // Re-read to see what OK posted, if anything.
      settings->refresh();
      if (r.want >= 0) {
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(settings->fieldByName(kFields[i]).asInteger(), r.want);
        EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
      } else {
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(settings->fieldByName(kFields[i]).asInteger(), -5);
        ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
        EXPECT_TRUE(ui::testing::shownBoxes()[0].text.startsWith(r.messageStart))
            << ui::testing::shownBoxes()[0].text.toStdString();
        // Cancel closes the refused form before the next row builds a new one.
        form.CancelBtn->click();
      }
    }
  }
}

// A text refused when the user tabs away keeps the focus, selected: the
// next keys replace it.
TEST_F(AlarmSettingsTest, ATextRefusedOnLeavingKeepsTheFocusForTheNextKeys) {
  TfrmSetAlarm form;
  form.show();
  form.activateWindow();
  // Without an active window, Tab would not move focus and the check on leaving would never run.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.edAlarmMeeting->setFocus();
  type(form.edAlarmMeeting, QStringLiteral("ten"));
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // Tab tries to leave the box, and that attempt triggers the refusal.
  QTest::keyClick(form.edAlarmMeeting, Qt::Key_Tab);
  // Lets queued events run, so the focus is handed back before it is read.
  QCoreApplication::processEvents();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  ASSERT_EQ(QApplication::focusWidget(), form.edAlarmMeeting);
  EXPECT_EQ(form.edAlarmMeeting->selectedText(), QStringLiteral("ten"));
  // The keys go to whatever holds the focus. The result "25", not "ten25", proves the selection
  // was replaced.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("25"));
  EXPECT_EQ(form.edAlarmMeeting->text(), QStringLiteral("25"));
  form.OKBtn->click();
  EXPECT_FALSE(form.isVisible());
  settings->refresh();
  EXPECT_EQ(settings->fieldByName("AlarmMeeting").asInteger(), 25);
}

// Test plays the sound typed (a file in the home folder typed "~/..."); a
// sound that cannot be played is said, and the button stays "Test".
TEST_F(AlarmSettingsTest, TestButtonPlaysAndStopsTheChosenSound) {
  using Call = ui::RecordingSoundService::Call;
  // The stub sits in the scratch folder, which becomes HOME below, so "~/chime.wav" names this
  // same file.
  const QString wav = wavFile();
  // A FIFO where the sound was is refused at once: nothing waits on it.
  const QString fifo = QDir(testenv::scratchDir()).filePath(QStringLiteral("fifo.wav"));
  // mkfifo returns 0 on success; otherwise the test stops here.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // HOME is saved and pointed at the scratch folder so "~/" expands there. It is put back after
  // the loop.
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(testenv::scratchDir()));
  struct Case {
    const char* name;
    bool continuous;
    QString typed;
    QString played;        // the file handed to the player; empty: none
    // Whether the player is still playing after the first press.
    bool plays;
    const char* caption;   // after the first press
    QString said;          // the message shown; empty: none
  };
  // What the gate's one reading says of a file it does not play.
  const auto notPlayed = [](const QString& file) {
    QString why;
    ui::readWavFile(file, &why);
    return why;
  };
  // A sound played once still plays but leaves the caption "Test"; only a continuous one turns it
  // to "Stop". A relative name is refused before any player call, and its message shows the path
  // it would mean from the current folder.
  const Case cases[] = {
      {"continuous", true, wav, wav, true, "Stop", {}},
      {"once", false, wav, wav, true, "Test", {}},
      {"in the home folder", true, QStringLiteral("~/chime.wav"), wav, true, "Stop", {}},
      {"a name that does not exist", true, QStringLiteral("/nowhere/chime.wav"), QStringLiteral("/nowhere/chime.wav"),
       false, "Test", notPlayed(QStringLiteral("/nowhere/chime.wav"))},
      {"a FIFO", true, fifo, fifo, false, "Test", notPlayed(fifo)},
      {"not a full file", true, QStringLiteral("chime.wav"), {}, false, "Test",
       QStringLiteral("'chime.wav' is not a full file: here it would mean %1.  Type the file from \"/\", or from "
                      "\"~/\" for a file in your home folder.")
           .arg(QDir::cleanPath(QDir::currentPath() + QStringLiteral("/chime.wav")))},
      {"no name", true, QString(), {}, false, "Test",
       QStringLiteral("No wav file is named: type its name after \"Wav file:\" or pick it with Browse.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmSetAlarm form;
    form.show();
    form.cbContinuous->setChecked(c.continuous);
    form.edWave->setText(c.typed);
    // The recorded calls are cleared per case, so handed holds only this press.
    testenv::sounds().clear();
    ui::testing::clearShownBoxes();
    if (!c.said.isEmpty()) ui::testing::setNextAnswer(ui::IdOk);
    form.sbTest->click();
    QStringList handed;
    // Only PlayWav calls are collected, and each must loop exactly when continuous is ticked.
    for (const Call& call : testenv::sounds().calls()) {
      if (call.kind != Call::PlayWav) continue;
      handed << call.path;
      EXPECT_EQ(call.loop, c.continuous);
    }
    // At most one file is handed over; an empty played means no call at all.
    EXPECT_EQ(handed, c.played.isEmpty() ? QStringList() : QStringList{c.played});
    EXPECT_EQ(testenv::sounds().isPlaying(), c.plays);
    EXPECT_EQ(form.sbTest->text(), QString::fromUtf8(c.caption));
    if (c.said.isEmpty()) {
      EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
    } else {
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes().front().text, c.said);
    }
    // Only a continuous sound shows "Stop". The second press stops it, and the third starts it
    // again, so Cancel below has a sound to stop.
    if (form.sbTest->text() == QStringLiteral("Stop")) {
      form.sbTest->click();   // pressed again: stops
      EXPECT_EQ(form.sbTest->text(), QStringLiteral("Test"));
      EXPECT_FALSE(testenv::sounds().isPlaying());
      form.sbTest->click();
    }
    form.CancelBtn->click();   // closing stops any sound
    EXPECT_FALSE(testenv::sounds().isPlaying());
  }
  qputenv("HOME", oldHome);
}

// OK keeps the sound file as typed, "~/..." included, and refuses one that
// names no full file, saving nothing.
TEST_F(AlarmSettingsTest, OkRefusesASoundFileThatIsNotAFullFile) {
  // An old full path is stored first, so the refusal can be seen to keep it.
  sys::WinIniFile(utility::SettingsFilePath()).writeString(QStringLiteral("Alarm"), QStringLiteral("File"),
                                                           QStringLiteral("/old/ring.wav"));
  {
    // The form lives in this block, so it is destroyed before the file is read at the end.
    TfrmSetAlarm form;
    form.show();
    // A bare name is not a full file, so OK refuses it.
    form.edWave->setText(QStringLiteral("ding.wav"));
    ui::testing::setNextAnswer(ui::IdOk);
    form.OKBtn->click();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_TRUE(ui::testing::shownBoxes().front().text.startsWith(QStringLiteral("'ding.wav' is not a full file")));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(sys::WinIniFile(utility::SettingsFilePath()).readString(QStringLiteral("Alarm"), QStringLiteral("File")),
              QStringLiteral("/old/ring.wav"));
    // "~/ding.wav" is accepted and, as the check after the block shows, stored as typed rather
    // than expanded.
    form.edWave->setText(QStringLiteral("~/ding.wav"));
    form.OKBtn->click();
    EXPECT_FALSE(form.isVisible());
  }
  EXPECT_EQ(sys::WinIniFile(utility::SettingsFilePath()).readString(QStringLiteral("Alarm"), QStringLiteral("File")),
            QStringLiteral("~/ding.wav"));
}

}  // namespace

// A click on Cancel, or the window's close, while a lead time box holds a
// length it refuses closes the window without a refusal and stores nothing,
// as Escape cancels.
TEST_F(AlarmSettingsTest, CancelOverARefusedLengthClosesWithoutARefusal) {
  // Both the row and the file are captured before either pass, and both passes must leave them
  // unchanged.
  const std::string delivered = row();
  const QByteArray before = iniBytes();
  // The false pass presses Cancel; the true pass closes the window.
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "the window's close" : "Cancel");
    ui::testing::clearShownBoxes();
    TfrmSetAlarm form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.edAlarmMeeting->setFocus();
    // Ctrl+A selects the box's text, so the typed "40000" replaces it.
    QTest::keyClick(form.edAlarmMeeting, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form.edAlarmMeeting, QStringLiteral("40000"));
    if (closeBox)
      form.close();
    else
      QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    // Lets any deferred check on leaving run; a refusal would be recorded by now.
    QCoreApplication::processEvents();
    // The streamed text is built only when the expectation fails, that is when the list is not
    // empty, so front() has an item.
    EXPECT_TRUE(ui::testing::shownBoxes().isEmpty()) << ui::testing::shownBoxes().front().text.toStdString();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(row(), delivered);
    EXPECT_EQ(iniBytes(), before);
  }
}
