// Which LETTER event owns a letter file handed to an outside word processor:
// the newest event whose file it is as its contact is now, among events of
// other contacts naming a file of the same name, on the same day and time,
// older and newer, in other letter folders; by each name an event may give
// it.
#include "Tables.h"
#include "TestEnv.h"
#include "core/Globals.h"
#include "letters/OutsideEdit.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Kim is in FITNESS; Ann (her key sorts before Kim's) and Lee (after) in
// LEADS, whose letter folder holds letters of the same names.
const char* const kAnn = "AAAANN24010100000000";
const char* const kKim = "LANEKIM2401010000000";
const char* const kLee = "ZZZLEE24010100000000";
constexpr int kDay = 45000, kNine = 9 * 3600000;

struct Event {
  const char* recno;
  std::optional<int> date;   // none: undated
  const char* summary;       // "@F/" and "@L/" stand for FITNESS's and LEADS's folders
};

struct Case {
  const char* what;
  const char* file;   // below FITNESS's folder
  std::vector<Event> events;
  int owner;   // the index in `events` of the event found, -1: none
};

class LetterOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    static int round = 0;
    ++round;
    const QString scratch = testenv::scratchDir();
    data = QDir(scratch).filePath(QStringLiteral("owner%1").arg(round));
    db = &testenv::installDataFolder(data);
    globals::CurrentDB = QStringLiteral("FITNESS");
    for (const char* name : {"FITNESS", "LEADS"}) {
      const QString folder = QDir(scratch).filePath(QStringLiteral("%1-owner%2").arg(name).arg(round));
      ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
      folders[name] = QFileInfo(folder).canonicalFilePath();
      setLetterPath(name, folders[name]);
    }
    for (const auto& [recno, database] : {std::pair{kAnn, "LEADS"}, {kKim, "FITNESS"}, {kLee, "LEADS"}})
      testenv::appendRow(*db, "CONTACT.DB", {{"Recno", recno}, {"DB", database}, {"LastName", "Owner"}});
  }

  void setLetterPath(const char* database, const QString& folder) {
    auto t = db->table("DATABASE.DB");
    t->open();
    ASSERT_TRUE(t->findKey({std::string(database)}));
    t->edit();
    t->fieldByName("LetterPath").setAsString(folder.toStdString());
    t->post();
  }

  static void write(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("a letter\n");
  }

  QString named(const char* summary) const {
    QString s = QString::fromUtf8(summary);
    s.replace(QStringLiteral("@F"), folders.at("FITNESS")).replace(QStringLiteral("@L"), folders.at("LEADS"));
    return s;
  }

  // Adds the case's events (each a minute apart on its day, in order) and
  // the files they name in both folders, among 200 calls of Lee's before
  // and after them.
  void addEvents(const Case& c) {
    for (int i = 0; i < 200; ++i)
      testenv::appendRow(*db, "EVENT.DB",
                         {{"EventDate", dbe::Date{kDay - 400 + 4 * i}}, {"EventTime", dbe::Time{kNine}},
                          {"Recno", kLee}, {"Type", "CALL"}, {"Summary", "kim.doc"}});
    for (const Event& e : c.events) {
      dbe::Value date = e.date ? dbe::Value(dbe::Date{*e.date}) : dbe::Value();
      testenv::appendRow(*db, "EVENT.DB",
                         {{"EventDate", date}, {"EventTime", dbe::Time{kNine}}, {"Recno", e.recno},
                          {"Type", "LETTER"}, {"Summary", named(e.summary).toStdString()}});
    }
    for (const char* folder : {"FITNESS", "LEADS"}) write(QDir(folders[folder]).filePath(QLatin1String(c.file)));
  }

  QString data;
  dbe::Database* db = nullptr;
  std::map<std::string, QString> folders;
};

// Each event an owner may be found by, with others naming a file of the
// same name: the one found is the newest whose file it is.
TEST_F(LetterOwner, TheNewestEventWhoseFileItIsOwnsIt) {
  const std::vector<Case> cases = {
      {"among other contacts' letters of the same name, day and time",
       "kim.doc",
       {{kAnn, kDay, "kim.doc"}, {kKim, kDay, "kim.doc"}, {kLee, kDay, "kim.doc"}, {kLee, kDay + 500, "kim.doc"}},
       1},
      {"the newer of two of the contact's letters naming it",
       "kim.doc",
       {{kKim, kDay - 300, "kim.doc"}, {kKim, kDay + 100, "@F/kim.doc"}, {kAnn, kDay + 200, "kim.doc"}},
       1},
      {"an old letter, by its full path, under newer ones of others naming it",
       "kim.doc",
       {{kKim, kDay - 3000, "@F/kim.doc"}, {kLee, kDay + 50, "@F/kim.doc"}, {kAnn, kDay + 60, "@L/kim.doc"}},
       0},
      {"a name typed with spaces around it", "kim.doc", {{kKim, kDay, "  kim.doc "}, {kLee, kDay + 1, "kim.doc"}}, 0},
      {"a file in a folder below, by its path there",
       "sub/kim.doc",
       {{kKim, kDay, "sub/kim.doc"}, {kKim, kDay + 1, "kim.doc"}},
       0},
      {"an undated letter", "kim.doc", {{kKim, std::nullopt, "kim.doc"}, {kLee, kDay, "kim.doc"}}, 0},
      {"a file no event of its folder names", "kim.doc", {{kLee, kDay, "kim.doc"}, {kKim, kDay, "kim2.doc"}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    addEvents(c);
    const QString file = QDir(folders["FITNESS"]).filePath(QLatin1String(c.file));
    const outsideedit::Owner o = outsideedit::OwnerOf(file, folders["FITNESS"], data);
    if (c.owner < 0) {
      EXPECT_FALSE(o.letter) << o.recno.toStdString() << " " << o.eventDate;
    } else {
      const Event& e = c.events[size_t(c.owner)];
      EXPECT_TRUE(o.letter);
      EXPECT_EQ(o.recno.toStdString(), e.recno);
      EXPECT_EQ(o.eventDate, e.date.value_or(0));
      EXPECT_EQ(o.eventTimeMs, kNine);
      EXPECT_EQ(o.dataDir, data);
    }
    SetUp();
  }
}

}  // namespace
