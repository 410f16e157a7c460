#include "core/windows/pabort.h"

#include "TestEnv.h"
#include "platform/ui/LongLoop.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A long loop as the program's loops run it: show the window, write the
// progress, let events run, stop on the flag, hide the window. `clickAt` is
// the step before whose event pump the user presses Abort (-1: never).
// Returns the number of steps done.
int runLoop(TfrmAbort& window, int steps, int clickAt) {
  window.Panel1->setText(QStringLiteral("Merging : 0"));
  window.show();
  int done = 0;
  for (int i = 0; i < steps; ++i) {
    if (TfrmAbort::abortRequested()) break;
    window.Panel1->setText(QStringLiteral("Merging : %1").arg(i + 1));
    if (i == clickAt) {
      QTimer::singleShot(0, window.btAbort, [&window] { QTest::mouseClick(window.btAbort, Qt::LeftButton); });
    }
    ui::processMessages();
    ++done;
  }
  window.hide();
  return done;
}

}  // namespace

TEST(AbortWindow, AbortStopsTheLoopThatShowsIt) {
  TfrmAbort window;
  frmAbort = &window;
  EXPECT_EQ(runLoop(window, 1000, 4), 5);  // the click arrives in the fifth step's pump
  EXPECT_EQ(window.Panel1->text(), QStringLiteral("Merging : 5"));
  EXPECT_TRUE(ui::abortRequested());  // still set after hiding: the owner reads it

  // The next loop starts with the flag cleared and runs to its end.
  EXPECT_EQ(runLoop(window, 50, -1), 50);
  EXPECT_FALSE(TfrmAbort::abortRequested());
  frmAbort = nullptr;
}

TEST(AbortWindow, UserCannotCloseIt) {
  TfrmAbort window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Abort current operation?"));
  EXPECT_EQ(window.btAbort->text(), QStringLiteral("Abort"));
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));

  window.show();
  window.close();
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(ui::abortRequested());
  // Centred on the 1024 x 768 screen.
  EXPECT_NEAR(window.frameGeometry().center().x(), 512, 2);
  EXPECT_NEAR(window.frameGeometry().center().y(), 384, 2);
  window.hide();
  EXPECT_FALSE(window.isVisible());
}
