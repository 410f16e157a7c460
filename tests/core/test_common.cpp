// Contact keys, free event times, event and call words, default durations,
// record counts, alias folders, CR LF lines, months, grid layout and grid
// selection texts, the letter-folder check.
#include "core/Common.h"

#include "DataFolder.h"
#include "TestEnv.h"
#include "Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QPixmap>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// The fixed moment the contact-key rows are built on: 12:00:00 is half a day, so its seven-digit
// fraction is 5000000, and its date gives 240305.
const QDateTime kPinned(QDate(2024, 3, 5), QTime(12, 0, 0));

// Installs a clock that returns kPinned for as long as the object lives. The destructor hands back
// nullptr, so code outside the scope reads the system clock again.
struct PinnedClock {
  PinnedClock() {
    common::SetClock([] { return kPinned; });
  }
  ~PinnedClock() { common::SetClock(nullptr); }
};

// The delivered data folder behind alias OMBRX, with the settings password known.
dbe::Database& deliveredData() {
  // The alias is registered to the folder before the database is fetched, and the password is
  // added to the session first. Tables opened through "OMBRX" can then use it.
  const QString folder = testenv::makeDataFolder();
  dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  return dbe::Session::instance().database("OMBRX");
}

// Appends and posts one EVENT.DB row. Dates are stored as the day number from utility::dayOfDate
// and times as milliseconds since midnight. TimeAdded is what FreeEventTime uses to recognise a
// caller's own row.
void addEvent(dbe::Database& db, const char* recno, const char* kind, const QDate& date, const QTime& time,
              const QTime& added) {
  auto t = db.table("EVENT.DB");
  t->open();
  t->append();
  t->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(date)});
  t->fieldByName("EventTime").setAsTime(dbe::Time{time.msecsSinceStartOfDay()});
  t->fieldByName("Recno").setAsString(recno);
  t->fieldByName("Type").setAsString(kind);
  t->fieldByName("TimeAdded").setAsTime(dbe::Time{added.msecsSinceStartOfDay()});
  t->post();
}

// A dataset's fields as a grid shows them.
struct FakeFields : common::GridLayoutFields {
  // One field as the grid sees it. Because visible defaults to true, a brace list with only a name
  // and a width gives a shown field.
  struct F {
    QString name;
    int width;
    bool visible = true;
  };
  std::vector<F> list;
  int fieldCount() const override { return static_cast<int>(list.size()); }
  QString fieldName(int p) const override { return list[p].name; }
  bool fieldVisible(int p) const override { return list[p].visible; }
  int displayWidth(int p) const override { return list[p].width; }
  // The name match ignores case and gives -1 when no field matches. TextToGridLayout relies on
  // that -1 to pass over names like "Nope".
  int positionOf(const QString& name) const override {
    for (int i = 0; i < fieldCount(); ++i)
      if (list[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  // The field is removed before it is inserted, so `to` is an index into the shortened list. For
  // example, moving index 3 of A B C D to 0 gives D A B C.
  void moveField(int from, int to) override {
    F f = list[from];
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, f);
  }
  void setDisplayWidth(int p, int w) override { list[p].width = w; }
  QStringList names() const {
    QStringList out;
    for (const F& f : list) out << f.name;
    return out;
  }
};

// Keeps the selection in a plain list and counts rebuildColumns calls. The test can then tell
// whether loading changed anything.
struct FakeGrid : common::SelectedFieldsGrid {
  QStringList items;
  int rebuilt = 0;
  QStringList selectedFields() const override { return items; }
  void setSelectedFields(const QStringList& i) override { items = i; }
  void rebuildColumns() override { ++rebuilt; }
};

// Returns the texts of the message boxes shown since the last clearShownBoxes, in the order they
// were shown.
QStringList shownTexts() {
  QStringList out;
  for (const auto& box : ui::testing::shownBoxes()) out << box.text;
  return out;
}

}  // namespace

// The rows expect the company's letters upper-cased, with spaces and marks dropped. With both
// names present, four letters come from each; with no last name, eight come from the company. The
// letters are followed by YYMMDD and seven digits of the day's fraction.
TEST(Common, ContactKeyFromNamesAndPinnedClock) {
  PinnedClock clock;
  struct Row {
    const char* company;
    const char* last;
    const char* key;
  } rows[] = {
      {"Acme Tools", "O'Hara", "ACMEOHAR2403055000000"},
      {"", "Lee", "LEE2403055000000"},
      {"A & B", "Ng", "ABNG2403055000000"},
      {"Big Industries", "", "BIGINDUS2403055000000"},
      {"   ", "Smith", "SMIT2403055000000"},   // blanks count as a company without letters
      {"", "", "2403055000000"},
  };
  // The company and last name are streamed after the check so that a failing row names itself.
  for (const Row& r : rows) {
    EXPECT_EQ(common::MakeContactRecno(QString::fromUtf8(r.company), QString::fromUtf8(r.last)),
              QString::fromLatin1(r.key))
        << r.company << "/" << r.last;
  }
  // Seven digits of the day's fraction: 18:00:00.000 is 0.75, one millisecond
  // before midnight rounds within the 21 characters.
  EXPECT_EQ(common::MakeContactRecno("Acme", "Lee", QDateTime(QDate(2024, 3, 5), QTime(18, 0))),
            QStringLiteral("ACMELEE2403057500000"));
  // With eight letters, six date digits and seven fraction digits, the key is already 21
  // characters. The bound holds only if the near-1.0 fraction stays at seven digits.
  EXPECT_LE(common::MakeContactRecno("Acme Tools", "O'Hara", QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999)))
                .size(),
            21);
}

// The clock of long runs gives the date and time of Now(): the pinned ones,
// and the system's between two readings of it.
TEST(Common, MomentOfTheClockAsNowGivesIt) {
  {
    // The braces end the pinned clock before the loop, which must see the system time.
    PinnedClock clock;
    const common::LocalMoment pinned = common::NowMoment();
    EXPECT_EQ(pinned.date, kPinned.date());
    EXPECT_EQ(pinned.time, kPinned.time());
  }
  // A thousand readings make it likely that some fall across a second boundary. Date and time must
  // come from one reading for the moment to stay between the two system readings.
  for (int i = 0; i < 1000; ++i) {
    const QDateTime before = QDateTime::currentDateTime();
    const common::LocalMoment now = common::NowMoment();
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime moment(now.date, now.time);
    // Validity is checked first, so that the ordering checks that follow compare real moments.
    ASSERT_TRUE(moment.isValid());
    ASSERT_LE(before, moment);
    ASSERT_LE(moment, after);
  }
}

TEST(Common, FreeEventTimeStepsBySecondsWithinTheDay) {
  dbe::Database& db = deliveredData();
  const QDate day(2024, 3, 5);
  const QTime added1(9, 0, 0, 100), added2(9, 0, 0, 200), added3(9, 0, 0, 300);

  // Two calls for one contact scheduled for the same minute.
  const QTime first = common::FreeEventTime("R1", "CALL", day, QTime(10, 0), added1);
  // Nothing is stored yet, so the asked time comes back with its seconds at zero.
  EXPECT_EQ(first, QTime(10, 0, 0));
  addEvent(db, "R1", "CALL", day, first, added1);
  const QTime second = common::FreeEventTime("R1", "CALL", day, QTime(10, 0), added2);
  // 10:00:00 is now taken by R1's CALL row with a different TimeAdded, so the search moves one
  // second on.
  EXPECT_EQ(second, QTime(10, 0, 1));
  addEvent(db, "R1", "CALL", day, second, added2);
  EXPECT_EQ(common::FreeEventTime("R1", "CALL", day, QTime(10, 0), added3), QTime(10, 0, 2));

  // The caller's own row keeps its time; another kind or contact is free.
  EXPECT_EQ(common::FreeEventTime("R1", "CALL", day, QTime(10, 0), added1), QTime(10, 0, 0));
  // Only rows with the same contact, kind and day block a second. A MEETING or R2 at 10:00 is
  // free.
  EXPECT_EQ(common::FreeEventTime("R1", "MEETING", day, QTime(10, 0), added3), QTime(10, 0, 0));
  EXPECT_EQ(common::FreeEventTime("R2", "CALL", day, QTime(10, 0), added3), QTime(10, 0, 0));

  // The last seconds of the day taken: the search never leaves the day.
  addEvent(db, "R1", "TO-DO", day, QTime(23, 59, 58), added1);
  addEvent(db, "R1", "TO-DO", day, QTime(23, 59, 59), added2);
  // 23:59:57 itself is unused, so it is returned even though the two seconds after it are taken.
  EXPECT_EQ(common::FreeEventTime("R1", "TO-DO", day, QTime(23, 59, 57), added3), QTime(23, 59, 57));
  // From 23:59:58, both remaining seconds of the day are taken. Rather than going on into the next
  // day, the search throws KeyViolation.
  EXPECT_THROW(common::FreeEventTime("R1", "TO-DO", day, QTime(23, 59, 58), added3), dbe::KeyViolation);
  // The taken seconds belong to the fifth, so on the sixth the last second of the day is free.
  EXPECT_EQ(common::FreeEventTime("R1", "TO-DO", day.addDays(1), QTime(23, 59, 59), added3), QTime(23, 59, 59));
}

TEST(Common, OneSecondLaterAndAlarmTimes) {
  // The milliseconds are dropped as well as a second added: 10:59:59.500 becomes 11:00:00.000.
  EXPECT_EQ(common::AddOneSecond(QTime(10, 59, 59, 500)), QTime(11, 0, 0, 0));
  EXPECT_EQ(common::AddOneSecond(QTime(8, 0, 0, 0)), QTime(8, 0, 1, 0));
  struct Row {
    int lead;
    QTime event;
    QTime alarm;
  } rows[] = {
      {15, QTime(0, 10), QTime(0, 10)},                          // would fall before midnight
      {15, QTime(9, 0, 30), QTime(8, 45, 30)},
      {10, QTime(0, 10, 5, 7), QTime(0, 10, 5, 7)},                // exactly midnight
      {-30, QTime(23, 45), QTime(23, 45)},                       // passes the end of the day
      {-30, QTime(12, 0), QTime(12, 30)},
      {0, QTime(7, 5, 9), QTime(7, 5, 9)},
  };
  // The lead is subtracted in minutes, and a negative lead moves the alarm later: -30 on 12:00
  // gives 12:30. When the result would cross midnight in either direction, the event time itself
  // is returned. For example, 00:10 less 15 minutes gives 00:10.
  for (const Row& r : rows) EXPECT_EQ(common::AlarmTimeBefore(r.lead, r.event), r.alarm) << r.lead;
}

TEST(Common, EventAndCallWords) {
  EXPECT_EQ(common::EventDoneVerb("CALL"), QStringLiteral("Called"));
  EXPECT_EQ(common::EventToDoVerb("MEETING"), QStringLiteral("Meet with"));
  EXPECT_EQ(common::EventStatusText("TO-DO", true), QStringLiteral("To-do completed"));
  EXPECT_EQ(common::EventStatusText("LETTER", false), QStringLiteral("Letter scheduled"));
  // A kind with no status word gives an empty text rather than a made-up one.
  EXPECT_EQ(common::EventStatusText("NOTE", true), QString());
  EXPECT_EQ(common::EventDoneVerb("HOLIDAY"), QStringLiteral("Holiday"));
  EXPECT_EQ(common::EventDoneVerb("call"), QString());   // kinds compare with case

  EXPECT_EQ(common::CallResultWord("Sxyz", true), QStringLiteral("Sucss"));
  EXPECT_EQ(common::CallResultWord("L", false), QStringLiteral("LeftMessage"));
  EXPECT_EQ(common::CallResultWord("", true), QString());
  EXPECT_EQ(common::CallResultWord("X", false), QString());
  // Unlike CallResultWord, an unknown letter here gives "Unknown" instead of an empty text.
  EXPECT_EQ(common::CallResultText(QLatin1Char('V')), QStringLiteral("Voice Mail"));
  EXPECT_EQ(common::CallResultText(QLatin1Char('X')), QStringLiteral("Unknown"));

  // First and last names are joined by a space. " of " appears only when some name part precedes
  // the company.
  EXPECT_EQ(common::JoinNameParts("Ann", "Lee", "Acme"), QStringLiteral("Ann Lee of Acme"));
  EXPECT_EQ(common::JoinNameParts("", "Lee", "Acme"), QStringLiteral("Lee of Acme"));
  EXPECT_EQ(common::JoinNameParts("", "", "Acme"), QStringLiteral("Acme"));
  EXPECT_EQ(common::JoinNameParts("Ann", "", ""), QStringLiteral("Ann"));
}

TEST(Common, SettingsDefaultsAndRecordCounts) {
  dbe::Database& db = deliveredData();
  auto settings = db.table("SETTINGS.DB");
  // A table that is not yet open gives 0 rather than failing.
  EXPECT_EQ(common::DefaultDuration(settings.get(), "MEETING"), 0);   // not open yet
  settings->open();
  EXPECT_EQ(common::DefaultDuration(settings.get(), "MEETING"), 60);
  EXPECT_EQ(common::DefaultDuration(settings.get(), "CALL"), 15);
  EXPECT_EQ(common::DefaultDuration(settings.get(), "TO-DO"), 30);
  // LETTER is expected to have no default duration, and gives 0 like the closed table.
  EXPECT_EQ(common::DefaultDuration(settings.get(), "LETTER"), 0);
  EXPECT_EQ(common::DefaultAlarmLead(settings.get(), "MEETING"), 15);
  EXPECT_EQ(common::DefaultAlarmLead(settings.get(), "CALL"), 5);
  EXPECT_EQ(common::DefaultAlarmLead(settings.get(), "TO-DO"), 10);
  // A null table gives 0 as well.
  EXPECT_EQ(common::DefaultAlarmLead(nullptr, "CALL"), 0);

  auto contacts = db.table("CONTACT.DB");
  EXPECT_EQ(common::TableRecordCount(*contacts), 0);   // closed
  int seq = -1, count = -1;
  EXPECT_FALSE(common::GetSeqNoAndCount(*contacts, seq, count));
  contacts->open();
  const int all = common::TableRecordCount(*contacts);
  // With the range on the LastFirst index, the count covers only the LEADS rows. The test needs
  // some leads and some other rows for this to show.
  contacts->setIndexName("LastFirst");
  contacts->setRange({std::string("LEADS")}, {std::string("LEADS")});
  const int leads = common::TableRecordCount(*contacts);
  EXPECT_GT(leads, 0);
  EXPECT_LT(leads, all);
  contacts->next();
  // After one next() from the start of the range, the 1-based sequence number is 2. The count is
  // the range's, not the table's.
  ASSERT_TRUE(common::GetSeqNoAndCount(*contacts, seq, count));
  EXPECT_EQ(seq, 2);
  EXPECT_EQ(count, leads);
}

TEST(Common, AliasFolderPathsAndEngineVersion) {
  dbe::AliasRegistry::add("OMBRX", "PARADOX", "/srv/ombrex/data");
  EXPECT_EQ(common::AliasPath("OMBRX"), QStringLiteral("/srv/ombrex/data"));
  // Alias names are looked up without regard to case.
  EXPECT_EQ(common::AliasPath("ombrx"), QStringLiteral("/srv/ombrex/data"));
  EXPECT_EQ(common::AliasPath("NOSUCH"), QString());   // no box either

  // A separator is added only when the folder is non-empty and does not already end in one.
  EXPECT_EQ(common::JoinPath("", "contact.db"), QStringLiteral("contact.db"));
  EXPECT_EQ(common::JoinPath("/data/", "contact.db"), QStringLiteral("/data/contact.db"));
  EXPECT_EQ(common::JoinPath("/data", "contact.db"), QStringLiteral("/data/contact.db"));

  const QString dir = testenv::scratchDir();
  // The QFile is a temporary, so the empty upper-case file is created and closed at once.
  QFile(dir + "/CONTACT.DB").open(QIODevice::WriteOnly);
  EXPECT_EQ(common::FindFileIgnoringCase(dir, "contact.db"), dir + "/CONTACT.DB");
  EXPECT_EQ(common::FindFileIgnoringCase(dir, "event.db"), QString());
  // In a list of names: the name's own spelling wins over an earlier other one.
  const QStringList names = {"SAFE", "Safe", "nosafe.TXT"};
  // An exact spelling is preferred; otherwise the first match ignoring case, in list order, is
  // returned.
  EXPECT_EQ(common::FindIgnoringCase(names, "Safe"), QStringLiteral("Safe"));
  EXPECT_EQ(common::FindIgnoringCase(names, "safe"), QStringLiteral("SAFE"));
  EXPECT_EQ(common::FindIgnoringCase(names, "NOSAFE.TXT"), QStringLiteral("nosafe.TXT"));
  EXPECT_EQ(common::FindIgnoringCase(names, "SAFE.TXT"), QString());

  EXPECT_TRUE(common::IsBdeVersion5());
  // 500 counts as version 5 and 499 does not, so the bound is inclusive.
  EXPECT_TRUE(common::IsBdeVersion5(500));
  EXPECT_FALSE(common::IsBdeVersion5(499));
}

TEST(Common, LinesAndMonths) {
  const QString text = QStringLiteral("one\r\ntwo\r\n\r\nfour");
  // Lines are split on CR LF, so three separators give four lines. An empty text still counts as
  // one line.
  EXPECT_EQ(common::LineCount(text), 4);
  EXPECT_EQ(common::LineCount(QString()), 1);
  EXPECT_EQ(common::NthLine(text, 1), QStringLiteral("one"));
  EXPECT_EQ(common::NthLine(text, 2), QStringLiteral("two"));
  // Between the two adjacent CR LF pairs lies an empty third line.
  EXPECT_EQ(common::NthLine(text, 3), QString());
  EXPECT_EQ(common::NthLine(text, 4), QStringLiteral("four"));
  EXPECT_EQ(common::MemoToText({"abc"}), QStringLiteral("abc"));
  // Memo lines are joined with CR LF, with no separator after the last line.
  EXPECT_EQ(common::MemoToText({"abc", "def"}), QStringLiteral("abc\r\ndef"));
  EXPECT_EQ(common::MemoToText({}), QString());

  EXPECT_EQ(common::FirstOfNextMonth(QDate(2023, 12, 31)), QDate(2024, 1, 1));
  EXPECT_EQ(common::FirstOfNextMonth(QDate(2024, 1, 31)), QDate(2024, 2, 1));
  EXPECT_EQ(common::FirstOfPreviousMonth(QDate(2024, 1, 15)), QDate(2023, 12, 1));
  // Stepping back from 31 March lands on 1 February, so the day is not carried over into a shorter
  // month.
  EXPECT_EQ(common::FirstOfPreviousMonth(QDate(2024, 3, 31)), QDate(2024, 2, 1));
}

TEST(Common, GridLayoutTextRoundTripAndSplit) {
  FakeFields fields;
  // Field00 to Field39 have widths 10 to 49. Field03 is hidden so that its absence from the text
  // can be checked.
  for (int i = 0; i < 40; ++i) fields.list.push_back({QStringLiteral("Field%1").arg(i, 2, 10, QLatin1Char('0')), 10 + i});
  fields.list[3].visible = false;

  QString t1, t2, t3;
  common::GridLayoutToText(fields, t1, t2, t3);
  // Each visible field is written as "name position width ". The position is the field's place in
  // the dataset, so Field04 keeps 4 after the hidden Field03.
  EXPECT_TRUE(t1.startsWith(QStringLiteral("Field00 0 10 Field01 1 11 Field02 2 12 Field04 4 14 ")));
  // 39 triples of 13 or 14 characters: the first two texts fill up to just
  // under 245, the rest goes to the third.
  EXPECT_LT(t1.size(), common::kGridLayoutTextLimit);
  EXPECT_LT(t2.size(), common::kGridLayoutTextLimit);
  EXPECT_GT(t1.size() + t2.size(), 430);
  EXPECT_FALSE(t3.isEmpty());
  EXPECT_TRUE(t3.endsWith(QStringLiteral("Field39 39 49 ")));

  // Applied to the fields in another order and width, the layout comes back.
  FakeFields other;
  // The same names in reverse order, all with width 1, so that both order and widths must come
  // from the text.
  for (int i = 39; i >= 0; --i) other.list.push_back({QStringLiteral("Field%1").arg(i, 2, 10, QLatin1Char('0')), 1});
  other.list.back().visible = false;   // Field00 hidden here: hidden fields are still placed
  common::TextToGridLayout(t1, t2, t3, other);
  QStringList expected = fields.names();
  // Field03 was never written, so its final place is not set by the text. It is dropped from both
  // lists before comparing.
  expected.removeAt(3);
  QStringList got = other.names();
  got.removeAll(QStringLiteral("Field03"));
  EXPECT_EQ(got, expected);
  // The width comes back from the text: 10 + 39 = 49.
  EXPECT_EQ(other.list[other.positionOf("Field39")].width, 49);
  EXPECT_EQ(other.list[other.positionOf("Field03")].width, 1);   // not named: unchanged
}

TEST(Common, GridLayoutTextBadTriplesAndBlankTexts) {
  auto make = [] {
    FakeFields f;
    for (const char* n : {"A", "B", "C", "D"}) f.list.push_back({QString::fromLatin1(n), 5});
    return f;
  };
  // A missing field, a bad number and a position out of range are passed over.
  FakeFields f = make();
  common::TextToGridLayout("Nope 0 9 D 0 7 C x 8 B 9 9 A 3 6 ", "", "", f);
  // "D 0 7" gives D A B C, and "A 3 6" then gives D B C A. The "Nope", "C x" and "B 9" triples
  // change nothing.
  EXPECT_EQ(f.names(), QStringList({"D", "B", "C", "A"}));
  EXPECT_EQ(f.list[0].width, 7);
  EXPECT_EQ(f.list[3].width, 6);
  EXPECT_EQ(f.list[1].width, 5);
  EXPECT_EQ(f.list[2].width, 5);

  // A blank text ends the reading; an incomplete triple ends its text only.
  f = make();
  // The blank first text stops the reading, so "A 3 9" in the second text is never applied.
  common::TextToGridLayout("  ", "A 3 9 ", "", f);
  EXPECT_EQ(f.names(), QStringList({"A", "B", "C", "D"}));
  // "B 0 8" gives B A C D, and the incomplete "C 1" ends the first text. "D 0 4" in the second
  // text then gives D B A C.
  common::TextToGridLayout("B 0 8 C 1", "D 0 4 ", "", f);
  EXPECT_EQ(f.names(), QStringList({"D", "B", "A", "C"}));
  EXPECT_EQ(f.list[0].width, 4);
  EXPECT_EQ(f.list[1].width, 8);
}

TEST(Common, GridLayoutOnTableCursor) {
  dbe::Database& db = deliveredData();
  auto contacts = db.table("CONTACT.DB");
  contacts->open();
  // Company is moved to the front and fields from index 6 on are hidden, which keeps the text
  // inside t1.
  contacts->fieldByName("Company").setPosition(0);
  contacts->fieldByName("Company").displayWidth = 33;
  for (int i = 6; i < contacts->fieldCount(); ++i) contacts->field(i).visible = false;
  QString t1, t2, t3;
  common::GridLayoutToText(*contacts, t1, t2, t3);
  EXPECT_TRUE(t1.startsWith(QStringLiteral("Company 0 33 Recno 1 ")));
  EXPECT_TRUE(t2.isEmpty());

  // A second cursor on the same table starts in its own order until the saved layout is applied.
  auto again = db.table("CONTACT.DB");
  again->open();
  common::TextToGridLayout(t1, t2, t3, *again);
  EXPECT_EQ(again->field(0).name(), "Company");
  EXPECT_EQ(again->fieldByName("Company").displayWidth, 33);
  EXPECT_EQ(again->field(1).name(), "Recno");
}

TEST(Common, GridSelectionTexts) {
  // The count comes first and each item is followed by "~"; even an empty selection writes "0~".
  EXPECT_EQ(common::GridSelectionToText({"a", "b"}), QStringLiteral("2~a~b~"));
  EXPECT_EQ(common::GridSelectionToText({}), QStringLiteral("0~"));

  QStringList items = {"x", "y", "z"};
  // Items replace the list from the front. "z" stays because the text names only two.
  common::TextToGridSelection("2~b~a~", items);
  EXPECT_EQ(items, QStringList({"b", "a", "z"}));
  // The count of 5 exceeds the list, but only the three existing slots are filled.
  common::TextToGridSelection("5~1~2~3~4~5~", items);   // never adds items
  EXPECT_EQ(items, QStringList({"1", "2", "3"}));
  // Only items closed by "~" are taken, so "q" is not applied.
  common::TextToGridSelection("3~p~q", items);          // the last item lacks its "~"
  EXPECT_EQ(items, QStringList({"p", "2", "3"}));
  common::TextToGridSelection("no tilde", items);
  EXPECT_EQ(items, QStringList({"p", "2", "3"}));
  // A count that is not a number throws, and the list is left as it was.
  EXPECT_THROW(common::TextToGridSelection("two~a~b~", items), std::invalid_argument);
  EXPECT_EQ(items, QStringList({"p", "2", "3"}));

  FakeGrid grid;
  grid.items = {"c1", "c2"};
  // With nothing stored under this section and key, the grid keeps its items and is not rebuilt.
  common::LoadGridSelection("OpenDB", "grid", grid);   // nothing stored: left as designed
  EXPECT_EQ(grid.rebuilt, 0);
  common::SaveGridSelection("OpenDB", "grid", grid);
  FakeGrid later;
  later.items = {"d1", "d2", "d3"};
  common::LoadGridSelection("OpenDB", "grid", later);
  // The stored "c1", "c2" overwrite the first two slots, "d3" stays, and the columns are rebuilt
  // once.
  EXPECT_EQ(later.items, QStringList({"c1", "c2", "d3"}));
  EXPECT_EQ(later.rebuilt, 1);
}

TEST(Common, LetterFolderCheck) {
  const QString there = testenv::scratchDir();
  // Only `there` exists; `gone` is a path below it that is never created.
  const QString gone = there + QStringLiteral("/gone");
  struct Row {
    QString form, letter;
    bool ok;
    QStringList boxes;
  } rows[] = {
      {there, there, true, {}},
      {" ", there, false,
       {"The form directory has not been setup!  Specify a form directory where your forms will be stored."}},
      {there, "", false,
       {"The generated letter directory has not been setup! Specify a generated letter directory where your "
        "letters will be stored."}},
      {gone, gone, false,
       {"The form directory " + gone + " does not exist  Specify a form directory where your forms will be stored.",
        "The generated letter directory " + gone +
            " does not existSpecify a generated letter directory where your letters will be stored."}},
  };
  for (const Row& r : rows) {
    ui::testing::clearShownBoxes();
    // One OK answer is queued per expected box, so the check never waits on a dialog.
    for (int i = 0; i < r.boxes.size(); ++i) ui::testing::setNextAnswer(ui::IdOk);
    // A blank folder gives only its own box, and a blank of spaces counts as blank. When both
    // folders are missing, the form box comes before the letter box.
    EXPECT_EQ(common::CheckLetterFolders(r.form, r.letter), r.ok);
    EXPECT_EQ(shownTexts(), r.boxes);
  }

  // The prefixes are checked with case, so "user1" fails where "User10" passes.
  EXPECT_TRUE(common::IsCustomFieldName("User10"));
  EXPECT_TRUE(common::IsCustomFieldName("Money5"));
  EXPECT_TRUE(common::IsCustomFieldName("Category"));
  EXPECT_FALSE(common::IsCustomFieldName("user1"));
  EXPECT_FALSE(common::IsCustomFieldName("Num6"));
}

// The event kinds' pictures are read by key: the states' pictures that share
// the table stay out.
TEST(EventKindPictures, EachKindByItsKey) {
  dbe::Database& db = testenv::openDataFolder();
  const QHash<QString, QPixmap> pictures = common::EventKindPictures(db);
  // Exactly the six event kinds are returned at 16 by 16. Keys such as "TX" from the same table
  // stay out.
  EXPECT_EQ(pictures.size(), 6);
  for (const char* kind : {"ATTEMPT", "CALL", "LETTER", "MEETING", "NOTE", "TO-DO"}) {
    ASSERT_TRUE(pictures.contains(QLatin1String(kind))) << kind;
    EXPECT_EQ(pictures.value(QLatin1String(kind)).size(), QSize(16, 16)) << kind;
  }
  EXPECT_FALSE(pictures.contains(QStringLiteral("TX")));
  auto bitmaps = testenv::openTable(db, "BITMAPS.DB");
  // BITMAPS.DB holds more than 50 pictures, so the six come from selecting by key, not from
  // reading the whole table.
  EXPECT_GT(bitmaps->recordCount(), 50);
}
