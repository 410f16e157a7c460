// Letter file names, the copy of the form letter, and the record of letters
// and envelopes sent.
#include "LettersFixture.h"
#include "Child.h"
#include "TestEnv.h"
#include "core/Copycont.h"
#include "core/Utility.h"
#include "core/OpRecord.h"
#include "contacts/Resume.h"
#include "letters/mmNxtltr.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

using letterstest::kMeg;
using letterstest::LettersTest;

namespace {

// Fixture for the letter-file tests: Bob Smith of Ace Vending is the current contact, letters go
// to a scratch "letters" folder, and the form letter is a 5000-byte file whose bytes are kept in
// formBytes so a copy can be compared byte for byte.
struct LetterFilesTest : LettersTest {
  void SetUp() override {
    LettersTest::SetUp();
    setContact({{"FirstName", "Bob"}, {"LastName", "Smith"}, {"Company", "Ace Vending"}});
    folder = testenv::scratchDir() + QStringLiteral("/letters");
    QDir().mkpath(folder);
    form = testenv::scratchDir() + QStringLiteral("/offer.frm");
    QFile f(form);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 5000; ++i) formBytes.append(static_cast<char>(i * 7 % 256));
    f.write(formBytes);
  }

  // Makes an empty file so a name counts as taken; the file exists once QFile opens it for writing
  // and is closed when the temporary goes out of scope.
  void touch(const QString& name) { QFile(folder + QLatin1Char('/') + name).open(QIODevice::WriteOnly); }
  // The stored counter is where NextLetterFileName starts its search for a free number.
  void setLastLetterNo(int n) {
    contact->edit();
    contact->fieldByName("LastLetterNo").setAsInteger(n);
    contact->post();
  }
  int lastLetterNo() {
    // Refreshed first so the value NextLetterFileName posted is read, not the cursor's old buffer.
    contact->refresh();
    return static_cast<int>(contact->fieldByName("LastLetterNo").asInteger());
  }
  // The next letter's file name (without folder), or "(failed)".
  QString next() {
    QString file;
    // Naming style 0 with the fixture's form and folder; on success the file must also lie
    // directly in that folder.
    if (!mmnxtltr::NextLetterFileName(*contact, 0, form, folder, false, file)) return QStringLiteral("(failed)");
    EXPECT_EQ(QFileInfo(file).absolutePath(), folder);
    return QFileInfo(file).fileName();
  }

  // The fields of Megan's LETTER row at that time, as one line.
  std::string row(const QTime& t) {
    // Looks the event up by its whole key: the day of 2024-03-06, the time to the millisecond,
    // Megan's recno and type LETTER, so a row one second off gives "(none)".
    auto c = dbe::Session::instance().database("OMBRX").table(tables::kEvent);
    c->open();
    if (!c->findKey({dbe::Date{utility::dayOfDate(QDate(2024, 3, 6))}, dbe::Time{t.msecsSinceStartOfDay()},
                     std::string(kMeg), std::string("LETTER")}))
      return "(none)";
    std::string out;
    // Each field ends with "|", so an empty field shows as "||" and a missing memo is visible.
    for (const char* f : {"Status", "Completed", "Summary", "Where", "TemplateName", "Memo"})
      out += c->fieldByName(f).asString() + "|";
    return out;
  }

  QString folder, form;
  QByteArray formBytes;
};

}  // namespace

// Style and shortNames choose the parts and their order; a true fifth argument puts the counter,
// padded to three digits, in the name: 23 becomes ".023" after the names or "023.doc" inside them,
// and short names cut the name part to 8 characters, as in "AceVendi" and "SmithBob".
TEST_F(LetterFilesTest, NamesByStyle) {
  struct Case {
    int style;
    bool shortNames;
    const char* want;
  };
  const Case cases[] = {
      {0, false, "SmithBobAceVending.023"},
      {1, true, "AceVendi.023"},
      {2, true, "Smith023.doc"},
      {3, false, "AceVendingSmithBob023.doc"},
      {0, true, "SmithBob.023"},
      {1, false, "AceVendingSmithBob.023"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(mmnxtltr::MakeLetterFileName(*contact, c.style, folder, 23, true, c.shortNames, QTime(9, 5, 7)),
              folder + QLatin1Char('/') + QLatin1String(c.want));
  }
  // With the fifth argument false the name is "ZZ" and the time's hour, minute and second
  // unpadded: 9:05:07 gives "ZZ957.doc".
  EXPECT_EQ(mmnxtltr::MakeLetterFileName(*contact, 0, folder, 23, false, false, QTime(9, 5, 7)),
            folder + QStringLiteral("/ZZ957.doc"));
  // Only ASCII letters and digits count; none at all gives XXXXXXXX.
  setContact({{"FirstName", "O'Neil-2"}, {"LastName", "Müller"}, {"Company", nullptr}});
  EXPECT_EQ(QFileInfo(mmnxtltr::MakeLetterFileName(*contact, 0, folder, 5, true, false, QTime())).fileName(),
            QStringLiteral("MllerONeil2.005"));
  setContact({{"FirstName", "-- "}, {"LastName", "?"}, {"Company", "& !"}});
  EXPECT_EQ(QFileInfo(mmnxtltr::MakeLetterFileName(*contact, 0, folder, 23, true, false, QTime())).fileName(),
            QStringLiteral("XXXXXXXX.023"));
}

// Counter 5 with .005 and .006 taken: the search steps to .007, stores 7 and copies the whole form
// into it.
TEST_F(LetterFilesTest, NextNameSkipsTakenCountersAndCopiesTheForm) {
  setLastLetterNo(5);
  touch(QStringLiteral("SmithBobAceVending.005"));
  touch(QStringLiteral("SmithBobAceVending.006"));
  EXPECT_EQ(next(), QStringLiteral("SmithBobAceVending.007"));
  EXPECT_EQ(lastLetterNo(), 7);
  QFile copy(folder + QStringLiteral("/SmithBobAceVending.007"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), formBytes);
  // The next letter starts at the number just used, which now exists.
  EXPECT_EQ(next(), QStringLiteral("SmithBobAceVending.008"));
  EXPECT_EQ(lastLetterNo(), 8);

  // A counter of 1200 is past the three digits and the next name is .000 with the counter stored
  // as 0.
  setLastLetterNo(1200);
  EXPECT_EQ(next(), QStringLiteral("SmithBobAceVending.000"));
  EXPECT_EQ(lastLetterNo(), 0);
}

// All of .000 to .999 exist, so no counter name is free from 990 on and a time name is used
// instead; with the pinned clock at 11:00:00 that is "ZZ1100.doc".
TEST_F(LetterFilesTest, EveryCounterTakenGivesATimeNameThatMovesOn) {
  for (int n = 0; n < 1000; ++n) touch(QStringLiteral("SmithBobAceVending.%1").arg(n, 3, 10, QLatin1Char('0')));
  setLastLetterNo(990);
  EXPECT_EQ(next(), QStringLiteral("ZZ1100.doc"));   // 11:00:00
  EXPECT_EQ(lastLetterNo(), 0);
  // The clock is pinned: the taken time name moves on a second at a time.
  EXPECT_EQ(next(), QStringLiteral("ZZ1101.doc"));
  EXPECT_EQ(lastLetterNo(), 9999);
  EXPECT_EQ(next(), QStringLiteral("ZZ1102.doc"));
}

// The target folder does not exist, so copying the form fails: one error box names the letter file
// and the form, the call returns false and no file is left.
TEST_F(LetterFilesTest, AFailedCopyIsReportedAndStopsTheCaller) {
  const QString missing = folder + QStringLiteral("/gone");
  setLastLetterNo(0);
  QString file;
  // Queues the answer for the box so the message does not wait for a user.
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(mmnxtltr::NextLetterFileName(*contact, 0, form, missing, false, file));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().first().text.toStdString(),
            QStringLiteral("The letter file \"%1/SmithBobAceVending.000\" could not be written from the form letter "
                           "\"%2\".")
                .arg(missing, form)
                .toStdString());
  EXPECT_EQ(ui::testing::shownBoxes().first().icon, ui::Icon::Error);
  EXPECT_FALSE(QFileInfo::exists(file));

  // A missing form letter is reported the same way and leaves no letter.
  ui::testing::setNextAnswer(ui::IdOk);
  // No form file with ".old" exists, so the copy fails with the folder present.
  EXPECT_FALSE(mmnxtltr::NextLetterFileName(*contact, 0, form + QStringLiteral(".old"), folder, false, file));
  EXPECT_FALSE(QFileInfo::exists(file));
}

// Two letters logged in the same second: the second gets 11:00:01, a second after the first at
// 11:00:00.250, so the two rows keep distinct keys. The kept memo goes to the first row only; the
// second row's Memo is empty.
TEST_F(LetterFilesTest, SentLettersInOneSecondAreLoggedASecondApart) {
  copycont::KeepMemo(QStringLiteral("Mention the spring offer"));
  ASSERT_TRUE(mmnxtltr::LogSentLetter(form, folder + QStringLiteral("/SmithBobAceVending.000"), QStringLiteral("Prices"),
                                      *events, *contact));
  ASSERT_TRUE(mmnxtltr::LogSentLetter(QStringLiteral("/forms/a-very-long-form-name.frm"),
                                      folder + QStringLiteral("/SmithBobAceVending.001"), QStringLiteral("Prices"),
                                      *events, *contact));
  // Summary is the letter's file name without its folder, Where the given "Prices" and
  // TemplateName the form's file name.
  EXPECT_EQ(row(QTime(11, 0, 0, 250)), "T|True|SmithBobAceVending.000|Prices|offer.frm|Mention the spring offer|");
  // The long form name is cut to "a-very-long-" (12 characters) in TemplateName, while
  // LastLetterName below keeps 14, "a-very-long-fo".
  EXPECT_EQ(row(QTime(11, 0, 1)), "T|True|SmithBobAceVending.001|Prices|a-very-long-||");
  contact->refresh();
  EXPECT_EQ(contact->fieldByName("DateLetter").asDate().day, utility::dayOfDate(QDate(2024, 3, 6)));
  EXPECT_EQ(contact->fieldByName("LastLetterName").asString(), "a-very-long-fo");

  // The envelope row follows a second later at 11:00:02, with "Envelope" as summary and template
  // and the envelope's name as Where; the contact's last letter name becomes "Envelope" too.
  ASSERT_TRUE(mmnxtltr::LogEnvelope(QStringLiteral("#10 envelope"), *events, *contact));
  EXPECT_EQ(row(QTime(11, 0, 2)), "T|True|Envelope|#10 envelope|Envelope||");
  contact->refresh();
  EXPECT_EQ(contact->fieldByName("LastLetterName").asString(), "Envelope");
}

// The letters of a group logged as one unit: killed midway, the next start
// writes the entries still missing, and none twice.
namespace {
constexpr int kGroup = 2500;
// Adding 1000000 gives every recno the same length: i = 7 gives "GROUPLOG1000007", i = 2499 gives
// "GROUPLOG1002499".
std::string groupRecno(int i) { return "GROUPLOG" + std::to_string(1000000 + i); }
}  // namespace

TEST_F(LettersTest, AKilledGroupLogIsCompletedByTheNextStartWithoutDuplicates) {
  {
    // The 2500 group contacts are appended inside one bulk scope of the contact table, which ends
    // with the block.
    dbe::BulkScope bulk = contact->database().bulk(tables::kContact);
    for (int i = 0; i < kGroup; ++i) {
      contact->append();
      contact->fieldByName("Recno").setAsString(groupRecno(i));
      contact->fieldByName("DB").setAsString("FITNESS");
      contact->fieldByName("LastName").setAsString("Group");
      contact->post();
    }
  }
  QProcessEnvironment env;
  // The child process finds the data folder through OB_DATA.
  env.insert(QStringLiteral("OB_DATA"), dataFolder);
  // Killed once 1,200 of the entries are written (some committed, some not).
  ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("LetterLogCrash.DISABLED_LogAGroup"), env, "letterlog.entry", 1200));
  ASSERT_EQ(oprecord::pending(dataFolder, QString::fromLatin1(mmnxtltr::kLetterLogRecordKind)).size(), 1);

  ui::testing::setNextAnswer(ui::IdOk);
  // Finishing the interrupted work shows one box, answered OK by the queued answer, and leaves no
  // pending record.
  startup::FinishInterruptedWork();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  // The notes of printed labels are called what they are.
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(
      QStringLiteral("Noting %1 printed labels in the contacts' history was interrupted").arg(kGroup)))
      << qPrintable(ui::testing::shownBoxes()[0].text);
  // labelNotes was set, so the message speaks of labels and never of letters.
  EXPECT_FALSE(ui::testing::shownBoxes()[0].text.contains(QStringLiteral("letter")));
  EXPECT_TRUE(oprecord::pending(dataFolder).isEmpty());

  // Counts the LABELS events per recno: each of the 2500 contacts must appear exactly once, so the
  // entries written before the kill are not written again.
  std::map<std::string, int> logged;
  events->refresh();
  for (events->first(); !events->eof(); events->next())
    if (events->fieldByName("TemplateName").asString() == "LABELS") ++logged[events->fieldByName("Recno").asString()];
  EXPECT_EQ(int(logged.size()), kGroup);
  for (const auto& [recno, n] : logged) EXPECT_EQ(n, 1) << recno;
  ASSERT_TRUE(contact->findKey({groupRecno(kGroup - 1)}));
  // The last contact of the group still gets its letter date, so the resumed run reached the end
  // of the list.
  EXPECT_FALSE(contact->fieldByName("DateLetter").isNull());
}

// The program killed by the test above.
TEST(LetterLogCrash, DISABLED_LogAGroup) {
  // Run only by name from the test above; the data folder comes from OB_DATA and must be set.
  const QString data = qEnvironmentVariable("OB_DATA");
  ASSERT_FALSE(data.isEmpty());
  // The child opens the tables with the main table password, as it shares none of the parent's
  // session.
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  mmnxtltr::LetterLog log;
  for (int i = 0; i < kGroup; ++i) log.recnos.push_back(groupRecno(i));
  log.summary = QStringLiteral("Spring labels");
  log.where = log.templateName = QStringLiteral("LABELS");
  // labelNotes makes the log and its recovery message speak of printed labels.
  log.labelNotes = true;
  mmnxtltr::LogLetters(dbe::Session::instance().databaseAt(data.toStdString()), log);
  // Reached only if LogLetters finished before the parent's kill, which the parent's count would
  // not expect.
  ADD_FAILURE() << "the log was written before its kill";
}

