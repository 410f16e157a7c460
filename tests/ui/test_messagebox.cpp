/*
 * Tests ui::messageBox with the test hook on and with it off. With the hook on, each box takes the
 * next answer queued by setNextAnswer and is recorded in shownBoxes. A box with no queued answer,
 * or whose queued answer is not one of its buttons, fails the test nonfatally and returns the
 * answer Escape would give. With the hook off, a real QMessageBox is shown and driven by key
 * clicks, and a watchdog closes it.
 */
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"
#include "TestEnv.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using ui::testing::shownBoxes;

namespace {
// These live at file scope because the statement given to EXPECT_NONFATAL_FAILURE cannot refer to
// local variables.
ui::Buttons g_buttons;
int g_result;
}  // namespace

TEST(MessageBox, UnexpectedBoxFailsAtOnceAndGivesTheEscapeAnswer) {
  // Each row pairs a button set with its Escape answer. A box with Cancel gives IdCancel, YesNo
  // falls back to IdNo, Ok alone to IdOk, and AbortRetryIgnore to IdAbort.
  const struct { ui::Buttons buttons; int answer; } cases[] = {
      {ui::Buttons::Ok, ui::IdOk},          {ui::Buttons::OkCancel, ui::IdCancel},
      {ui::Buttons::YesNo, ui::IdNo},       {ui::Buttons::YesNoCancel, ui::IdCancel},
      {ui::Buttons::RetryCancel, ui::IdCancel}, {ui::Buttons::AbortRetryIgnore, ui::IdAbort},
  };
  for (const auto& c : cases) {
    g_buttons = c.buttons;
    EXPECT_NONFATAL_FAILURE(g_result = ui::messageBox(QStringLiteral("Nobody expects this box"), QString(),
                                                      ui::Icon::Question, g_buttons),
                            "Nobody expects this box");
    EXPECT_EQ(g_result, c.answer);
  }
  // A queued answer that is not a button of the box is a fault of the test too.
  ui::testing::setNextAnswer(ui::IdYes);
  // The default box has only OK, so the queued IdYes is refused and the Escape answer IdOk comes
  // back instead.
  EXPECT_NONFATAL_FAILURE(g_result = ui::messageBox(QStringLiteral("OK only")), "is not a button of the box");
  EXPECT_EQ(g_result, ui::IdOk);
}

TEST(MessageBox, QueuedAnswersAreTakenInOrderAndRecorded) {
  ui::testing::setNextAnswer(ui::IdNo);
  ui::testing::setNextAnswer(ui::IdRetry);
  EXPECT_EQ(ui::testing::pendingAnswers(), 2);
  EXPECT_EQ(ui::messageBox(QStringLiteral("Delete this call?"), QStringLiteral("Confirm"), ui::Icon::Question,
                           ui::Buttons::YesNo),
            ui::IdNo);
  EXPECT_EQ(ui::messageBox(QStringLiteral("Disk full"), QString(), ui::Icon::Error, ui::Buttons::RetryCancel,
                           ui::Sound::Exclamation),
            ui::IdRetry);
  EXPECT_EQ(ui::testing::pendingAnswers(), 0);
  ASSERT_EQ(shownBoxes().size(), 2);
  EXPECT_EQ(shownBoxes()[0].caption, QStringLiteral("Confirm"));
  EXPECT_EQ(shownBoxes()[0].buttons, ui::Buttons::YesNo);
  const ui::testing::ShownBox& b = shownBoxes()[1];
  EXPECT_EQ(b.text, QStringLiteral("Disk full"));
  EXPECT_EQ(b.caption, QApplication::applicationDisplayName());  // empty caption: the application's title
  EXPECT_EQ(b.icon, ui::Icon::Error);
  EXPECT_EQ(b.sound, ui::Sound::Exclamation);
  EXPECT_EQ(b.answer, ui::IdRetry);
}

namespace {
// Notes, for each beep, how many boxes had been shown when it sounded.
class OrderSound : public ui::RecordingSoundService {
 public:
  QList<qsizetype> boxesBefore;
  // Counting the recorded boxes before passing the beep on shows the order: a count of 0 at the
  // first beep means the sound came before its box was recorded.
  void beep(ui::Sound kind) override {
    boxesBefore.append(shownBoxes().size());
    RecordingSoundService::beep(kind);
  }
};
}  // namespace

TEST(MessageBox, SoundPlaysBeforeTheBox) {
  OrderSound sound;
  ui::SoundService* previous = ui::setSoundService(&sound);
  const struct { ui::Icon icon; ui::Sound sound; } boxes[] = {
      {ui::Icon::Error, ui::Sound::Exclamation},
      {ui::Icon::Warning, ui::Sound::Hand},
      {ui::Icon::Information, ui::Sound::None},
  };
  for (const auto& b : boxes) {
    ui::testing::setNextAnswer(ui::IdOk);
    ui::messageBox(QStringLiteral("x"), QString(), b.icon, ui::Buttons::Ok, b.sound);
  }
  ui::setSoundService(previous);
  // The Information box asks for Sound::None, so three boxes give only two beeps.
  EXPECT_EQ(sound.beeps(), (QList<ui::Sound>{ui::Sound::Exclamation, ui::Sound::Hand}));
  EXPECT_EQ(sound.boxesBefore, (QList<qsizetype>{0, 1}));  // each before its own box
  EXPECT_EQ(shownBoxes().size(), 3);
}

TEST(MessageBox, RealBoxAnswersKeysLikeWindows) {
  const struct { ui::Buttons buttons; Qt::Key key; int want; } cases[] = {
      {ui::Buttons::OkCancel, Qt::Key_Escape, ui::IdCancel}, {ui::Buttons::YesNo, Qt::Key_Escape, ui::IdNo},
      {ui::Buttons::YesNoCancel, Qt::Key_Escape, ui::IdCancel}, {ui::Buttons::Ok, Qt::Key_Escape, ui::IdOk},
      {ui::Buttons::YesNo, Qt::Key_Return, ui::IdYes},      {ui::Buttons::RetryCancel, Qt::Key_Return, ui::IdRetry},
  };
  // The call returns the hook's former state, which is put back after the loop so later tests run
  // hooked again.
  const bool hooked = ui::testing::setHookEnabled(false);
  for (const auto& c : cases) {
    QString shownText;
    // The zero-delay timer fires inside messageBox's modal loop, finds the box as the active modal
    // widget, and presses the key. If no box is open, it does nothing.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      shownText = box->text();
      QTest::keyClick(box, c.key);
    });
    // A watchdog, so a box left open cannot hang the test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    watchdog.start(3000);
    EXPECT_EQ(ui::messageBox(QStringLiteral("<b>plain</b> text"), QStringLiteral("Test"), ui::Icon::Warning, c.buttons),
              c.want)
        << "key " << c.key << " buttons " << int(c.buttons);
    // The box receives the text unchanged, markup included.
    EXPECT_EQ(shownText, QStringLiteral("<b>plain</b> text"));
  }
  ui::testing::setHookEnabled(hooked);
  // Boxes shown with the hook off leave shownBoxes empty.
  EXPECT_TRUE(shownBoxes().isEmpty());
}
