// The start-up hook that hands orphaned operation records to their routines.
#include "core/Interrupted.h"

#include "Child.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A record of `kind` left by a process that has ended.
void leaveRecord(const QString& dir, const QString& kind, int step) {
  ASSERT_EQ(testenv::runInChild([&] {
              oprecord::Record r;
              return oprecord::begin(dir, kind, {{QStringLiteral("step"), step}}, &r) ? 0 : 1;
            }),
            0);
}

// Routines that finish every record of the kinds "alpha" and "gamma".
interrupted::Routines finishingRoutines() {
  interrupted::Routines routines;
  for (const char* kind : {"alpha", "gamma"}) {
    const QString k = QString::fromLatin1(kind);
    routines[k] = [k](const oprecord::Record&, const QString&) {
      return interrupted::Outcome{true, k + QStringLiteral(" finished.")};
    };
  }
  return routines;
}

// A start in another process, killed the `nth` time it reaches `step`;
// "test.box" is its message, up on the screen.
void startKilledAt(const QString& dir, const char* step, int nth,
                   const interrupted::Routines& routines = finishingRoutines()) {
  testenv::Child start([&](int noteFd) {
    ui::testing::install([](const QString&) { testpoint::reach("test.box"); });
    ui::testing::clearAnswers();
    testenv::stopChildAt(noteFd, step, nth);
    interrupted::FinishInterrupted(dir, routines);
    return 0;
  });
  ASSERT_TRUE(start.killAtItsStep());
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
  // What was done under the heading that says so, what waits under its own.
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            QString::fromLatin1(interrupted::kHeading) + QStringLiteral("\n\nAlpha finished.\n\n") +
                QString::fromLatin1(interrupted::kWaitingHeading) + QStringLiteral("\n\nBeta must wait."));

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

// A start killed while it says what it finished (its message up, a report
// kept but its record not yet removed, an earlier start's notice taken over
// but not yet removed): the next start says each report once, and the one
// after it says nothing.
TEST(Interrupted, TheMessageIsKeptUntilItHasBeenClosed) {
  const std::vector<std::vector<std::pair<const char*, int>>> cases = {
      {{"test.box", 1}},
      {{"notice.kept", 1}},
      {{"notice.kept", 2}},
      {{"test.box", 1}, {"test.box", 1}},
      {{"test.box", 1}, {"notice.adopted", 1}},
  };
  for (const auto& kills : cases) {
    ::testing::Message trace;
    for (const auto& k : kills) trace << k.first << "#" << k.second << " ";
    SCOPED_TRACE(trace);
    QTemporaryDir dir;
    leaveRecord(dir.path(), QStringLiteral("alpha"), 1);
    leaveRecord(dir.path(), QStringLiteral("gamma"), 2);
    for (const auto& k : kills) startKilledAt(dir.path(), k.first, k.second);

    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    interrupted::FinishInterrupted(dir.path(), finishingRoutines());
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              QString::fromLatin1(interrupted::kHeading) + QStringLiteral("\n\nalpha finished.\n\ngamma finished."));
    interrupted::FinishInterrupted(dir.path(), finishingRoutines());
    EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_TRUE(oprecord::pending(dir.path()).isEmpty());
  }
}

// A report that says what "this start" did is said again by a later start
// (the first killed while its message was up) in the words the routine gave
// for that: the work was an earlier start's. A record settled again by the
// later start is said in that start's own words; a report without other
// words is said as it stands.
TEST(Interrupted, AReportSaidAgainGivesTheWorkToTheStartThatDidIt) {
  interrupted::Routines routines;
  routines[QStringLiteral("alpha")] = [](const oprecord::Record&, const QString&) {
    return interrupted::Outcome{true, QStringLiteral("alpha removed 3 files (by this start)."),
                                QStringLiteral("alpha removed 3 files (by an earlier start).")};
  };
  routines[QStringLiteral("gamma")] = [](const oprecord::Record&, const QString&) {
    return interrupted::Outcome{true, QStringLiteral("gamma finished.")};
  };
  struct Case {
    std::vector<std::pair<const char*, int>> kills;
    const char* alpha;
  };
  const Case cases[] = {
      {{}, "by this start"},
      {{{"test.box", 1}}, "by an earlier start"},
      {{{"test.box", 1}, {"test.box", 1}}, "by an earlier start"},
      {{{"test.box", 1}, {"notice.adopted", 1}}, "by an earlier start"},
      {{{"notice.kept", 1}}, "by this start"},
  };
  for (const Case& c : cases) {
    ::testing::Message trace;
    for (const auto& k : c.kills) trace << k.first << "#" << k.second << " ";
    SCOPED_TRACE(trace);
    QTemporaryDir dir;
    leaveRecord(dir.path(), QStringLiteral("alpha"), 1);
    leaveRecord(dir.path(), QStringLiteral("gamma"), 2);
    for (const auto& k : c.kills) startKilledAt(dir.path(), k.first, k.second, routines);
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    interrupted::FinishInterrupted(dir.path(), routines);
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              QString::fromLatin1(interrupted::kHeading) + QStringLiteral("\n\nalpha removed 3 files (%1).\n\ngamma finished.")
                                                               .arg(QLatin1String(c.alpha)));
    EXPECT_TRUE(oprecord::pending(dir.path()).isEmpty());
  }
}
