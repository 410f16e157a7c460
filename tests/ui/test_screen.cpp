/*
 * Checks that the primary screen the tests run on is 1024 by 768 pixels at 96 logical DPI and
 * pixel ratio one.
 */
#include "TestEnv.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

TEST(TestScreen, Is1024By768At96Dpi) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->geometry(), QRect(0, 0, 1024, 768));
  EXPECT_EQ(screen->logicalDotsPerInch(), 96.0);
  EXPECT_EQ(screen->devicePixelRatio(), 1.0);
}
