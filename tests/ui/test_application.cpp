/*
 * Checks that ui::Application keeps its event loop running when zero-delay timer handlers throw: a
 * std::runtime_error shows one error box with its message and the later callbacks still run, while
 * a ui::SilentAbort shows no box.
 */
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "TestEnv.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using ui::testing::shownBoxes;

TEST(Application, ThrowingHandlerShowsOneBoxAndTheProgramGoesOn) {
  ASSERT_NE(dynamic_cast<ui::Application*>(QCoreApplication::instance()), nullptr);
  ui::testing::setNextAnswer(ui::IdOk);
  QEventLoop loop;
  QTimer guard;  // ends the loop should the later events never run
  QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(1); });
  guard.start(5000);
  int ranAfter = 0;
  QTimer::singleShot(0, [] { throw std::runtime_error("Table is busy"); });
  QTimer::singleShot(0, [] { throw ui::SilentAbort(); });
  QTimer::singleShot(0, [&] { ++ranAfter; });
  QTimer::singleShot(0, [&] { loop.exit(0); });
  EXPECT_EQ(loop.exec(), 0);
  EXPECT_EQ(ranAfter, 1);
  // Only the runtime_error produced a box, so exactly one entry is expected, carrying its message.
  ASSERT_EQ(shownBoxes().size(), 1);
  EXPECT_EQ(shownBoxes()[0].text, QStringLiteral("Table is busy"));
  EXPECT_EQ(shownBoxes()[0].icon, ui::Icon::Error);
  EXPECT_EQ(shownBoxes()[0].buttons, ui::Buttons::Ok);
  EXPECT_EQ(shownBoxes()[0].sound, ui::Sound::Hand);
}
