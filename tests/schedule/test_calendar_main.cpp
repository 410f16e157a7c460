// The calendar screen opened from the main window: F2 and View > Calendar.
#include "../contacts/MainFixture.h"
#include "core/Common.h"
#include "schedule/Calscr.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace {

class CalendarMainTest : public MainWindowTest {
 protected:
  void TearDown() override { common::SetClock(nullptr); }
};

}  // namespace

TEST_F(CalendarMainTest, F2AndTheViewMenuOpenTheCalendarOnToday) {
  const QDateTime now(QDate(2025, 3, 3), QTime(14, 5));   // no alarm of the delivered events is due
  common::SetClock([now] { return now; });
  auto w = start();
  int opened = 0;
  auto check = [&](TfrmShowCals& cal) {
    ++opened;
    EXPECT_EQ(cal.shownDate(), now.date());
    EXPECT_EQ(cal.view(), TfrmShowCals::vDay);
    // 14:05 lies in the slot of 14:00 (57).
    EXPECT_EQ(cal.currentSlot(), cal.Edit[57]);
    EXPECT_EQ(cal.slotLabelColor(57), QColor(0, 0xFF, 0));
    cal.reject();
  };
  whenModal<TfrmShowCals>(check);
  QApplication::setActiveWindow(w.get());
  QTest::keyClick(w.get(), Qt::Key_F2);
  EXPECT_EQ(opened, 1);

  QAction* item = nullptr;
  for (QAction* a : w->View1->actions())
    if (a->text() == "&Calendar") item = a;
  ASSERT_NE(item, nullptr);
  whenModal<TfrmShowCals>(check);
  item->trigger();
  EXPECT_EQ(opened, 2);
  quit(w);
}
