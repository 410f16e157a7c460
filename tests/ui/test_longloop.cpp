#include "platform/ui/LongLoop.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QMetaObject>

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

  QMetaObject::invokeMethod(qApp, [] { ui::setAbortRequested(true); }, Qt::QueuedConnection);
  ui::processMessages();
  EXPECT_TRUE(ui::abortRequested());
  EXPECT_FALSE(pump.step());
  ui::resetAbort();
  EXPECT_TRUE(pump.step());
}
