// The start-up hook that hands orphaned operation records to their routines.
#include "core/Interrupted.h"

#include "Child.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A record of `kind` left by a process that has ended.
void leaveRecord(const QString& dir, const QString& kind, int step) {
  ASSERT_EQ(testenv::runInChild([&] {
              oprecord::Record r;
              return oprecord::begin(dir, kind, {{QStringLiteral("step"), step}}, &r) ? 0 : 1;
            }),
            0);
}

}  // namespace

TEST(Interrupted, EachOrphanGoesToItsRoutineAndTheStartSaysSoOnce) {
  QTemporaryDir dir;
  leaveRecord(dir.path(), QStringLiteral("alpha"), 1);
  leaveRecord(dir.path(), QStringLiteral("beta"), 2);
  leaveRecord(dir.path(), QStringLiteral("other"), 3);   // a kind this program does not know
  // A record of this running process is not an orphan.
  oprecord::Record mine;
  ASSERT_TRUE(oprecord::begin(dir.path(), QStringLiteral("alpha"), {{QStringLiteral("step"), 4}}, &mine));

  QList<int> seen;
  interrupted::Routines routines;
  routines[QStringLiteral("alpha")] = [&](const oprecord::Record& r, const QString& dataDir) {
    EXPECT_EQ(dataDir, dir.path());
    seen << r.state.value(QStringLiteral("step")).toInt();
    return interrupted::Outcome{true, QStringLiteral("Alpha finished.")};
  };
  routines[QStringLiteral("beta")] = [&](const oprecord::Record& r, const QString&) {
    seen << r.state.value(QStringLiteral("step")).toInt();
    return interrupted::Outcome{false, QStringLiteral("Beta must wait.")};
  };

  ui::testing::setNextAnswer(ui::IdOk);
  interrupted::FinishInterrupted(dir.path(), routines);
  EXPECT_EQ(seen, (QList<int>{1, 2}));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  const QString text = ui::testing::shownBoxes()[0].text;
  EXPECT_TRUE(text.contains(QLatin1String("Alpha finished.")) && text.contains(QLatin1String("Beta must wait.")))
      << text.toStdString();

  // Settled records are gone; the unsettled, the unknown and the running one stay.
  QStringList left;
  for (const auto& r : oprecord::pending(dir.path())) left << r.kind;
  EXPECT_EQ(left, (QStringList{QStringLiteral("beta"), QStringLiteral("other"), QStringLiteral("alpha")}));

  // Nothing to say: no message.
  seen.clear();
  routines.remove(QStringLiteral("beta"));
  interrupted::FinishInterrupted(dir.path(), routines);
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  oprecord::finish(mine);
}

TEST(Interrupted, ARoutineThatFailsKeepsItsRecordAndReportsWhy) {
  QTemporaryDir dir;
  leaveRecord(dir.path(), QStringLiteral("alpha"), 1);
  interrupted::Routines routines;
  routines[QStringLiteral("alpha")] = [](const oprecord::Record&, const QString&) -> interrupted::Outcome {
    throw std::runtime_error("The table is busy.");
  };
  const QStringList reports = interrupted::FinishAll(dir.path(), routines);
  EXPECT_EQ(reports, QStringList{QStringLiteral("The table is busy.")});
  EXPECT_EQ(oprecord::pending(dir.path()).size(), 1);
}
