/*
 * Tests the long-loop helpers. A MessagePump built with 3 runs posted events only on its third
 * step, and returns false while an abort is requested. A PumpTimer is due on its first call and
 * then only once its interval has passed, unless the testing switch makes every call due.
 */
#include "platform/ui/LongLoop.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <gtest/gtest.h>

TEST(LongLoop, PumpsEveryNthRowAndStopsOnAbort) {
  int ran = 0;
  ui::MessagePump pump(3);
  QMetaObject::invokeMethod(qApp, [&] { ++ran; }, Qt::QueuedConnection);
  EXPECT_TRUE(pump.step());
  EXPECT_TRUE(pump.step());
  EXPECT_EQ(ran, 0);  // not pumped yet
  EXPECT_TRUE(pump.step());
  EXPECT_EQ(ran, 1);  // third row pumped the posted event

  // The abort flag is set from a queued call, so it only takes effect once processMessages runs
  // the event. After that, step() fails until resetAbort clears the flag.
  QMetaObject::invokeMethod(qApp, [] { ui::setAbortRequested(true); }, Qt::QueuedConnection);
  ui::processMessages();
  EXPECT_TRUE(ui::abortRequested());
  EXPECT_FALSE(pump.step());
  ui::resetAbort();
  EXPECT_TRUE(pump.step());
}

TEST(LongLoop, PumpTimerIsDueOnTheFirstRowThenOnceTheTimeHasPassed) {
  ui::PumpTimer slow(60000), fast(1);
  EXPECT_TRUE(slow.due());
  EXPECT_FALSE(slow.due());
  EXPECT_FALSE(slow.due());
  EXPECT_TRUE(fast.due());
  QThread::msleep(5);
  EXPECT_TRUE(fast.due());
  // A test may have every row pumped.
  ui::testing::setPumpEveryRow(true);
  EXPECT_TRUE(slow.due());
  EXPECT_TRUE(slow.due());
  ui::testing::setPumpEveryRow(false);
  EXPECT_FALSE(slow.due());
}
