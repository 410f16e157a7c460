// The deletion of a logical database in one program while the main window
// of another edits a contact of it or saves a new one into it: the deletion
// changes nothing while a contact is being edited and says who holds it; a
// save into a database whose deletion has begun writes nothing; once the
// other program is done, the deletion takes the database whole. The alarm
// window meanwhile says that the alarms of that database go with it.
#include "contacts/Main.h"
#include "Child.h"
#include "MainFixture.h"
#include "TestEnv.h"
#include "Tables.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/OpRecord.h"
#include "core/windows/Deldb.h"
#include "Modal.h"
#include "schedule/Alarm.h"
#include "schedule/Snooze.h"
#include "setup/Logutil.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include <unistd.h>

namespace {

QString dataFolder() { return testenv::programDir() + QStringLiteral("/data"); }

dbe::Database& database() { return testenv::openFolder(dataFolder()); }

std::string str(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// The other program deleting FITNESS; its exit status is 0 when it deleted
// the database, 1 when it was refused, and the message goes to OB_RESULT.
int deleteFitness(const QString& data, const QString& result) {
  deldb::Outcome out;
  QFile f(result);
  if (!f.open(QIODevice::WriteOnly)) return 2;
  try {
    deldb::DeleteDatabase(testenv::openFolder(data), QStringLiteral("FITNESS"), out);
    f.write(QStringLiteral("deleted %1 contacts").arg(out.contacts).toUtf8());
    return 0;
  } catch (const deldb::InUse& e) {
    f.write(e.what());
    return 1;
  }
}

// FITNESS with a letter folder holding the file of each of its letters.
class DeletingAnEditedDatabase : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    globals::CurrentDB = QStringLiteral("FITNESS");
    letters = QDir(testenv::scratchDir()).filePath(QStringLiteral("fitness-letters%1").arg(++round));
    ASSERT_TRUE(QDir().mkpath(letters));
    dbe::Database& db = database();
    {
      auto t = db.table("DATABASE.DB");
      t->open();
      ASSERT_TRUE(t->findKey({std::string("FITNESS")}));
      t->edit();
      t->fieldByName("LetterPath").setAsString(letters.toStdString());
      t->post();
    }
    const auto fitness = recnosOf("FITNESS");
    auto e = db.table("EVENT.DB");
    e->open();
    for (e->first(); !e->eof(); e->next()) {
      if (str(*e, "Type") != "LETTER" || str(*e, "Summary").empty() || !fitness.count(str(*e, "Recno"))) continue;
      QFile f(letters + QLatin1Char('/') + QString::fromStdString(str(*e, "Summary")));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_GT(lettersLeft(), 0);
  }

  std::set<std::string> recnosOf(const std::string& name) {
    std::set<std::string> r;
    auto c = database().table("CONTACT.DB");
    c->open();
    for (c->first(); !c->isEmpty() && !c->eof(); c->next())
      if (str(*c, "DB") == name) r.insert(str(*c, "Recno"));
    return r;
  }
  std::map<std::string, int> contactsPerDatabase() {
    std::map<std::string, int> n;
    auto c = database().table("CONTACT.DB");
    c->open();
    for (c->first(); !c->isEmpty() && !c->eof(); c->next()) ++n[str(*c, "DB")];
    return n;
  }
  int events() { return int(testenv::openTable(database(), "EVENT.DB")->recordCount()); }
  int eventsWithoutContact() {
    std::set<std::string> keys;
    auto c = database().table("CONTACT.DB");
    c->open();
    for (c->first(); !c->isEmpty() && !c->eof(); c->next()) keys.insert(str(*c, "Recno"));
    int n = 0;
    auto e = database().table("EVENT.DB");
    e->open();
    for (e->first(); !e->isEmpty() && !e->eof(); e->next()) n += keys.count(str(*e, "Recno")) ? 0 : 1;
    return n;
  }
  bool listed(const char* name) {
    auto d = database().table("DATABASE.DB");
    d->open();
    return d->findKey({std::string(name)});
  }
  int lettersLeft() { return int(QDir(letters).entryList(QDir::Files | QDir::Hidden).size()); }

  // The other program's deletion of FITNESS, run now, is refused with
  // `said` and changes nothing: the contacts, events and letter files stay,
  // FITNESS stays listed, and nothing is left for a next start.
  void expectDeletionRefused(const QString& said) {
    const auto contacts = contactsPerDatabase();
    const int allEvents = events();
    const int files = lettersLeft();
    const QString result = testenv::scratchDir() + QStringLiteral("/deletion.txt");
    const QString data = dataFolder();
    ASSERT_EQ(testenv::runInChild([&] { return deleteFitness(data, result); }), 1);
    EXPECT_EQ(QString::fromUtf8(contentOf(result)), said);
    EXPECT_EQ(contactsPerDatabase(), contacts);
    EXPECT_EQ(events(), allEvents);
    EXPECT_EQ(lettersLeft(), files);
    EXPECT_TRUE(listed("FITNESS"));
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
  }

  // The other program's deletion of FITNESS, stopped once it has begun
  // (every row of the contacts and events held); its message goes to
  // scratch/deletion.txt.
  std::unique_ptr<testenv::PausedCase> deletionBegun() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), dataFolder());
    env.insert(QStringLiteral("OB_RESULT"), testenv::scratchDir() + QStringLiteral("/deletion.txt"));
    return std::make_unique<testenv::PausedCase>(QStringLiteral("DatabaseEditRace.DISABLED_DeleteFitness"), env,
                                                 "deldb.begun");
  }

  static inline int round = 0;
  QString letters;
};

TEST(DatabaseEditRace, DISABLED_DeleteFitness) {
  EXPECT_EQ(deleteFitness(qEnvironmentVariable("OB_DATA"), qEnvironmentVariable("OB_RESULT")), 0);
}

// The main window here edits a contact of FITNESS (typed, not saved) when
// the other program deletes FITNESS: nothing is deleted, and the deletion
// names the contact. The edit is saved; the deletion run again takes FITNESS
// whole.
TEST_F(DeletingAnEditedDatabase, ADeletionMeetingAContactBeingEditedChangesNothingAndSaysWho) {
  auto w = start();
  ASSERT_EQ(text(*w->tblContact, "DB"), QStringLiteral("FITNESS"));
  const QString recno = text(*w->tblContact, "Recno");
  const QString who = (text(*w->tblContact, "FirstName") + QLatin1Char(' ') + text(*w->tblContact, "LastName")).trimmed();
  QTest::keyClicks(w->edCompany, QStringLiteral("Typed"));
  ASSERT_EQ(w->tblContact->state(), dbe::State::Edit);
  const QString typed = w->edCompany->text();

  ASSERT_NO_FATAL_FAILURE(expectDeletionRefused(
      QStringLiteral("The database FITNESS is in use by another user: the contact %1 is being edited.  It was "
                     "not deleted; delete it again when the edit is saved or cancelled.")
          .arg(who)));

  w->btSave->click();
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  auto c = database().table("CONTACT.DB");
  c->open();
  ASSERT_TRUE(c->findKey({recno.toStdString()}));
  EXPECT_EQ(text(*c, "Company"), typed);

  const int fitnessContacts = contactsPerDatabase().at("FITNESS");
  const QString result = testenv::scratchDir() + QStringLiteral("/deletion.txt");
  const QString data = dataFolder();
  ASSERT_EQ(testenv::runInChild([&] { return deleteFitness(data, result); }), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(result)), QStringLiteral("deleted %1 contacts").arg(fitnessContacts));
  EXPECT_FALSE(listed("FITNESS"));
  EXPECT_EQ(contactsPerDatabase().count("FITNESS"), 0u);
  EXPECT_EQ(eventsWithoutContact(), 0);
  EXPECT_EQ(lettersLeft(), 0);
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
  quit(w);
}

// An event of a FITNESS contact is being edited here (typed, not saved)
// when the other program deletes FITNESS: nothing is deleted and the
// deletion names the contact whose event it is; once the edit is cancelled
// the deletion takes FITNESS whole.
TEST_F(DeletingAnEditedDatabase, ADeletionMeetingAnEventBeingEditedChangesNothingAndSaysWhose) {
  const auto fitness = recnosOf("FITNESS");
  auto e = database().table("EVENT.DB");
  e->open();
  for (e->first(); !e->eof() && !fitness.count(str(*e, "Recno"));) e->next();
  ASSERT_FALSE(e->eof());
  QString who;
  {
    auto c = database().table("CONTACT.DB");
    c->open();
    ASSERT_TRUE(c->findKey({str(*e, "Recno")}));
    who = (text(*c, "FirstName") + QLatin1Char(' ') + text(*c, "LastName")).trimmed();
  }
  e->edit();
  e->fieldByName("Where").setAsString("Typed");

  ASSERT_NO_FATAL_FAILURE(expectDeletionRefused(
      QStringLiteral("The database FITNESS is in use by another user: an event of the contact %1 is being "
                     "edited.  It was not deleted; delete it again when the edit is saved or cancelled.")
          .arg(who)));

  e->cancel();
  const QString result = testenv::scratchDir() + QStringLiteral("/deletion.txt");
  ASSERT_EQ(testenv::runInChild([&] { return deleteFitness(dataFolder(), result); }), 0);
  EXPECT_EQ(contactsPerDatabase().count("FITNESS"), 0u);
  EXPECT_EQ(eventsWithoutContact(), 0);
  EXPECT_EQ(lettersLeft(), 0);
}

// The other program's deletion of FITNESS stands after it has taken every
// row of the contacts and events. The main window here, on LEADS, edits a
// contact: the edit waits for the deletion as long as the engine waits,
// then says that a database is being deleted and by whom, and keeps what
// was typed, in edit mode. A save while the deletion still runs says so
// again and keeps it; once the deletion is done the save writes it.
TEST_F(DeletingAnEditedDatabase, AnEditInAnotherDatabaseWaitsForTheDeletionAndKeepsWhatWasTyped) {
  auto w = start();
  logutil::LeaveDatabase(globals::CurrentDB);
  globals::CurrentDB = QStringLiteral("LEADS");
  logutil::EnterDatabase(globals::CurrentDB);
  w->switchDatabase(QStringLiteral("LEADS"));
  QProcessEnvironment env;
  env.insert(QStringLiteral("OB_DATA"), dataFolder());
  env.insert(QStringLiteral("OB_RESULT"), testenv::scratchDir() + QStringLiteral("/deletion.txt"));
  testenv::PausedCase deletion(QStringLiteral("DatabaseEditRace.DISABLED_DeleteFitness"), env, "deldb.begun");
  ASSERT_TRUE(deletion.paused());
  const QString held = QStringLiteral("A database is being deleted by %1: this row can be changed once that is done.")
                           .arg(QString::fromStdString(testenv::programOfTheUser(deletion.pid())));
  const int busy = dbe::Session::instance().busyTimeout();
  dbe::Session::instance().setBusyTimeout(300);

  ASSERT_EQ(text(*w->tblContact, "DB"), QStringLiteral("LEADS"));
  const QString recno = text(*w->tblContact, "Recno");
  ui::testing::setNextAnswer(ui::IdOk);
  QTest::keyClicks(w->edCompany, QStringLiteral("Q"));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, held + QStringLiteral("\nWhat you typed is kept: save it once that is done."));
  EXPECT_EQ(w->tblContact->state(), dbe::State::Edit);
  QTest::keyClicks(w->edCompany, QStringLiteral("rs"));
  EXPECT_TRUE(w->edCompany->text().contains(QStringLiteral("Qrs"))) << w->edCompany->text().toStdString();
  const QString typed = w->edCompany->text();

  ui::testing::setNextAnswer(ui::IdOk);
  w->btSave->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
  EXPECT_EQ(ui::testing::shownBoxes()[1].text, held);
  EXPECT_EQ(w->tblContact->state(), dbe::State::Edit);
  EXPECT_EQ(w->edCompany->text(), typed);

  ASSERT_EQ(deletion.resume(), 0);
  w->btSave->click();
  EXPECT_EQ(ui::testing::shownBoxes().size(), 2);
  EXPECT_EQ(w->tblContact->state(), dbe::State::Browse);
  {
    auto c = database().table("CONTACT.DB");
    c->open();
    ASSERT_TRUE(c->findKey({recno.toStdString()}));
    EXPECT_EQ(text(*c, "Company"), typed);
  }
  EXPECT_EQ(contactsPerDatabase().count("FITNESS"), 0u);
  dbe::Session::instance().setBusyTimeout(busy);
  quit(w);
}

// Typing into a contact of FITNESS while the other program deletes FITNESS:
// the contact goes with its database, so the edit is refused and the box
// says so (not that what was typed is kept); the contact stays as it was
// until the deletion takes it.
TEST_F(DeletingAnEditedDatabase, TypingIntoAContactOfTheDatabaseBeingDeletedIsRefusedAndSaysWhy) {
  auto w = start();
  ASSERT_EQ(text(*w->tblContact, "DB"), QStringLiteral("FITNESS"));
  const QString recno = text(*w->tblContact, "Recno");
  const QString who = (text(*w->tblContact, "FirstName") + QLatin1Char(' ') + text(*w->tblContact, "LastName")).trimmed();
  const QString company = text(*w->tblContact, "Company");
  const auto pausedDeletion = deletionBegun();
  testenv::PausedCase& deletion = *pausedDeletion;
  ASSERT_TRUE(deletion.paused());
  const int busy = dbe::Session::instance().busyTimeout();
  dbe::Session::instance().setBusyTimeout(300);

  ui::testing::setNextAnswer(ui::IdOk);
  QTest::keyClicks(w->edCompany, QStringLiteral("Q"));
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            QStringLiteral("A database is being deleted by %1: it is FITNESS, the database of %2. The contact goes "
                           "with it, so nothing typed into it can be saved.")
                .arg(QString::fromStdString(testenv::programOfTheUser(deletion.pid())), who));
  EXPECT_EQ(w->tblContact->state(), dbe::State::Browse);
  dbe::Session::instance().setBusyTimeout(busy);
  {
    auto c = database().table("CONTACT.DB");
    c->open();
    ASSERT_TRUE(c->findKey({recno.toStdString()}));
    EXPECT_EQ(text(*c, "Company"), company);
  }
  ASSERT_EQ(deletion.resume(), 0);
  EXPECT_EQ(contactsPerDatabase().count("FITNESS"), 0u);
  EXPECT_EQ(eventsWithoutContact(), 0);
  quit(w);
}

// The deletion first: a new contact saved into FITNESS while it runs is not
// written, and the window says so; once the deletion is done, the next save
// moves to another database with the contact and writes it there.
TEST_F(DeletingAnEditedDatabase, ASaveIntoADatabaseBeingDeletedWritesNothing) {
  const auto before = contactsPerDatabase();
  QProcessEnvironment env;
  env.insert(QStringLiteral("OB_DATA"), dataFolder());
  env.insert(QStringLiteral("OB_RESULT"), testenv::scratchDir() + QStringLiteral("/deletion.txt"));
  testenv::PausedCase deletion(QStringLiteral("DatabaseEditRace.DISABLED_DeleteFitness"), env, "deldb.begun");
  ASSERT_TRUE(deletion.paused());

  auto w = start();
  w->btAdd->click();
  ASSERT_EQ(w->tblContact->state(), dbe::State::Insert);
  QTest::keyClicks(w->edLast, QStringLiteral("Newcomer"));
  ui::testing::setNextAnswer(ui::IdOk);
  w->btSave->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("The database FITNESS was deleted by another user."));
  EXPECT_EQ(w->tblContact->state(), dbe::State::Insert);

  ASSERT_EQ(deletion.resume(), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(env.value(QStringLiteral("OB_RESULT")))),
            QStringLiteral("deleted %1 contacts").arg(before.at("FITNESS")));
  EXPECT_EQ(contactsPerDatabase().count("FITNESS"), 0u);
  EXPECT_EQ(lettersLeft(), 0);

  ui::testing::setNextAnswer(ui::IdOk);
  w->btSave->click();
  EXPECT_EQ(ui::testing::shownBoxes().last().text,
            QStringLiteral("The database FITNESS was deleted by another user. Moving to database LEADS."));
  w->btSave->click();
  EXPECT_EQ(contactsPerDatabase().at("LEADS"), before.at("LEADS") + 1);
  EXPECT_EQ(contactsPerDatabase().count("FITNESS"), 0u);
  EXPECT_EQ(eventsWithoutContact(), 0);
  quit(w);
}

// The other program's deletion of FITNESS stands while the alarm window
// here lists two alarms of a FITNESS contact. Clear, Snooze, Clear all and
// Snooze all say at once that the alarms go with the database being
// deleted and change nothing; Goto contact hands over nobody. The deletion
// then takes them with FITNESS.
TEST_F(DeletingAnEditedDatabase, TheAlarmWindowSaysItsAlarmsGoWithTheDatabaseBeingDeleted) {
  const QDate today(2031, 5, 6);   // a day without delivered alarms
  common::SetClock([today] { return QDateTime(today, QTime(14, 3, 27)); });
  const std::string meg = *recnosOf("FITNESS").begin();
  {
    auto e = database().table("EVENT.DB");
    e->open();
    for (int minute : {0, 1}) {
      e->append();
      e->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(today)});
      e->fieldByName("EventTime").setAsTime(dbe::Time{(14 * 60 + 10 + minute) * 60000});
      e->fieldByName("Recno").setAsString(meg);
      e->fieldByName("Type").setAsString("CALL");
      e->fieldByName("Alarm").setAsBoolean(true);
      e->fieldByName("AlarmTime").setAsTime(dbe::Time{(14 * 60 + minute) * 60000});
      e->fieldByName("Completed").setAsBoolean(false);
      e->post();
    }
  }
  const auto alarmsOn = [&] {
    int n = 0;
    auto e = database().table("EVENT.DB");
    e->open();
    for (e->first(); !e->isEmpty() && !e->eof(); e->next())
      n += str(*e, "Recno") == meg && e->fieldByName("EventDate").asDate().day == utility::dayOfDate(today) &&
                   e->fieldByName("Alarm").asBoolean()
               ? 1
               : 0;
    return n;
  };
  const auto deletion = deletionBegun();
  ASSERT_TRUE(deletion->paused());
  const int busy = dbe::Session::instance().busyTimeout();
  dbe::Session::instance().setBusyTimeout(300);

  const QString goes =
      QStringLiteral("This alarm goes with the database FITNESS, which another program is deleting: it was not changed.");
  const QString allGo =
      QStringLiteral("The alarms of the database FITNESS go with it (another program is deleting it): they were not "
                     "changed.");
  {
    TfrmAlarm form;
    int handed = 0;
    form.gotoContact = [&](const QString&, const QString&) { ++handed; };
    form.show();
    ASSERT_EQ(form.wwDBGrid1->model()->rowCount(), 2);
    const struct {
      QPushButton* button;
      QString said;
    } presses[] = {
        {form.btClear, goes},
        {form.btSnooze, goes},
        {form.btGotoContact, QStringLiteral("The contact of this alarm goes with the database FITNESS, which another "
                                            "program is deleting: it is not shown.")},
        {form.btClearAll, allGo},
        {form.btSnoozeAll, allGo},
    };
    for (const auto& p : presses) {
      SCOPED_TRACE(p.button->text().toStdString());
      ui::testing::clearShownBoxes();
      if (p.button == form.btSnoozeAll)
        testenv::whenModal<TfrmSnooze>([](TfrmSnooze& s) {
          s.choices[1]->setChecked(true);
          s.btOK->click();
        });
      ui::testing::setNextAnswer(ui::IdOk);
      p.button->click();
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes()[0].text, p.said);
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(form.wwDBGrid1->model()->rowCount(), 2);
    }
    EXPECT_EQ(handed, 0);
  }
  EXPECT_EQ(alarmsOn(), 2);
  dbe::Session::instance().setBusyTimeout(busy);
  ASSERT_EQ(deletion->resume(), 0);
  EXPECT_EQ(alarmsOn(), 0);
  EXPECT_EQ(eventsWithoutContact(), 0);
  common::SetClock(nullptr);
}

}  // namespace
