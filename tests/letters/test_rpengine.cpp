// The report engine: page header and column headings, records in line slots,
// contact groups, page breaks, memos, the identity block and the totals,
// read back from the recorded pages.
#include "LettersFixture.h"
#include "core/Alias.h"
#include "core/Utility.h"
#include "letters/Rpengine.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/ReportCanvas.h"

#include <QFileInfo>
#include <QSet>

#include "letters/Fltevent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

using namespace rpform;
namespace print = ui::print;

namespace {

// Chooses which totals blocks a field takes part in. A braced list such as {false, true} sets
// count only.
struct Flags {
  bool totals = false, count = false, averages = false, largest = false, smallest = false;
};

// Builds one layout entry. Table 0 is counted as a contact field and table 1 as an event field by
// setFields. The checks in this file treat start and end as tenths of an inch from the left
// margin, so an entry ending at 55 puts right-aligned text 5.5 inches in.
layoutstruct field(int table, const char* name, int line, int start, int end, const char* heading = "",
                   const char* prefix = "", const char* suffix = "", Flags flags = {}) {
  layoutstruct f;
  f.table = table;
  f.fieldName = QString::fromLatin1(name);
  f.line = line;
  f.start = start;
  f.end = end;
  f.heading = QString::fromLatin1(heading);
  f.prefix = QString::fromLatin1(prefix);
  f.suffix = QString::fromLatin1(suffix);
  f.Totals = flags.totals;
  f.Count = flags.count;
  f.Averages = flags.averages;
  f.Largest = flags.largest;
  f.Smallest = flags.smallest;
  return f;
}

// A text or a rule as it stands on a recorded page, in inches from the
// page's edges, with the line slot of the report font it lies in.
struct Placed {
  // find() and rules() use this emptiness to tell texts from rules.
  QString text;   // empty for a rule
  int page = 0;
  // x and right are the left and right edges, and y is the top; all are in inches.
  double x = 0, right = 0, y = 0;
  // The slot is y divided by the line height and rounded. A rule is shifted up a quarter line
  // first, so a rule drawn low in a line is counted in that line.
  int slot = 0;
};

// Each test starts from a Contact report 75 tenths wide, that is 7.5 inches, the width the header
// and rule checks use.
struct ReportTest : letterstest::LettersTest {
  void SetUp() override {
    LettersTest::SetUp();
    ResetReportDefinition(def);
    def.title = QStringLiteral("Test");
    def.type = QStringLiteral("Contact");
    def.eventKind = QStringLiteral("EVENT");
    def.width = 75;
  }

  void setFields(const std::vector<layoutstruct>& fields) {
    // Clears the definition first, so the list given replaces any earlier fields rather than
    // adding to them.
    ResetReportDefinition(def);
    int n = 0;
    for (const layoutstruct& f : fields) {
      // Entries are stored from index 1; the tests that add an entry later use
      // def.fields[++def.count] to keep that numbering.
      def.fields[++n] = f;
      def.hasContactFields = def.hasContactFields || f.table == 0;
      def.hasEventFields = def.hasEventFields || f.table == 1;
    }
    // def.count ends up as the number of entries given, and the engine reads this many fields.
    def.count = n;
  }

  // Starts a run on page 1 of a new recording, in the font size given.
  print::ReportCanvas& start(int fontSize = 10, const QStringList& memo = {QStringLiteral("For all records")}) {
    // The engine holds the canvas and the canvas holds the recorder, so the dependents are
    // destroyed before the recorder they refer to is replaced.
    engine.reset();
    canvas.reset();
    recorder = std::make_unique<print::PageRecorder>();
    canvas = std::make_unique<print::ReportCanvas>(*recorder);
    engine = std::make_unique<ReportEngine>(*canvas, def);
    // The header texts and this run time are what PageHeaderLinesAndPlaces looks for on page 1.
    engine->initheader(QStringLiteral("Report title"), QStringLiteral("Database: FITNESS"), 5, memo,
                       QDateTime(QDate(2024, 3, 6), QTime(11, 0)));
    engine->reportinit(QStringLiteral("Arial"), fontSize, events.get(), contact.get(), settings.get(), database.get());
    // begin() runs after reportinit and draws the first page header, so nextRecordLine is read
    // only after it.
    engine->begin();
    return *canvas;
  }

  // Prints the current contact row with a freshly built identity block, using the same
  // createcustomid flags each time.
  void record() {
    engine->createcustomid(true, true, false, false);
    engine->printRecord(contact.get(), events.get(), engine->identityBlock);
  }

  std::vector<Placed> placed() {
    // The canvas is finished before the pages are read, so the last page's items are in the
    // recording.
    canvas->finish();
    const print::PageRecorder& rec = *recorder;
    const double lh = canvas->lineHeight();
    const QMarginsF m = rec.layout().margins(QPageLayout::Inch);
    std::vector<Placed> out;
    for (int p = 0; p < pageCount(); ++p) {
      const print::RecordedPage& page = rec.page(p);
      for (const print::PageItem& item : page.items) {
        // Item places are in device units relative to the margins; dividing by the resolution and
        // adding the margins gives inches from the page's edges.
        const QPointF at = page.placeOf(item) / rec.resolution() + QPointF(m.left(), m.top());
        Placed a;
        a.page = p + 1;
        a.x = at.x();
        a.y = at.y();
        if (item.kind == print::PageItem::Kind::Text) {
          a.text = page.textOf(item);
          a.right = a.x + item.rect.width() / rec.resolution();
          // Example: with a line height of 0.2 inch, a text at y 1.0 is in slot 5. A rule at y
          // 1.05 gives (1.05 − 0.05) / 0.2 = 5, the same slot.
          a.slot = int(std::lround(a.y / lh));
        } else if (item.kind == print::PageItem::Kind::Line) {
          a.right = a.x + item.rect.width() / rec.resolution();
          a.slot = int(std::lround((a.y - lh / 4) / lh));
        } else {
          // Items that are neither text nor line are left out, so rules() sees only line items and
          // texts with no characters.
          continue;
        }
        out.push_back(a);
      }
    }
    return out;
  }

  static std::optional<Placed> find(const std::vector<Placed>& all, const QString& text, int nth = 0) {
    for (const Placed& p : all)
      if (p.text == text && nth-- == 0) return p;
    return std::nullopt;
  }
  static std::vector<Placed> rules(const std::vector<Placed>& all) {
    std::vector<Placed> out;
    for (const Placed& p : all)
      if (p.text.isEmpty()) out.push_back(p);
    return out;
  }
  // Measured with the report font of the current canvas, so it is only valid after start().
  double width(const QString& text) const { return canvas->textWidth(text); }

  int pageCount() const { return recorder->pageCount(); }

  reportstruct def;
  std::unique_ptr<print::PageRecorder> recorder;
  std::unique_ptr<print::ReportCanvas> canvas;
  std::unique_ptr<ReportEngine> engine;
};

}  // namespace

TEST(ReportValues, FieldTextsByType) {
  // Number values print with no grouping and up to ten decimals, as the 1/3 case shows; Money
  // values print with a dollar sign, grouping and two decimals.
  EXPECT_EQ(CurrencyOrFloatToStr(dbe::FieldType::Number, 1234.5), QStringLiteral("1234.5"));
  EXPECT_EQ(CurrencyOrFloatToStr(dbe::FieldType::Number, 1.0 / 3), QStringLiteral("0.3333333333"));
  EXPECT_EQ(CurrencyOrFloatToStr(dbe::FieldType::Money, 1234.5), QStringLiteral("$1,234.50"));
  // rtrim drops trailing spaces and tabs and keeps leading ones.
  EXPECT_EQ(rtrim(QStringLiteral(" a b \t ")), QStringLiteral(" a b"));
  EXPECT_EQ(alldots(), QString(79, QLatin1Char('.')));
}

TEST_F(ReportTest, DeliveredDefinitionsAreInTheDataFolder) {
  // Each of these definitions must exist in the data folder; the failure message names the file
  // that is missing.
  for (const char* name : {"phone.rpt", "address.rpt", "calls.rpt", "letters.rpt", "meetings.rpt", "sheets.rpt"})
    EXPECT_TRUE(QFileInfo::exists(dataFolder + QLatin1Char('/') + QLatin1String(name))) << name;
}

// ---- page header ---------------------------------------------------------------------------

TEST_F(ReportTest, PageHeaderLinesAndPlaces) {
  setFields({field(0, "Company", 1, 0, 30, "Firm")});
  struct Case {
    QStringList memo;
    int headingSlot;
  };
  // The memo lines start beside the page number on slot 4, so no memo or one memo line leaves the
  // headings on slot 5, while a second memo line pushes them to slot 6.
  const Case cases[] = {{{}, 5}, {{"For all records"}, 5}, {{"Regulars", "Done events only"}, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memo.join('|').toStdString());
    // Each case starts a new recording, so a page from an earlier case cannot satisfy these finds.
    start(10, c.memo);
    const auto all = placed();
    // The left margin, in inches, that the expectations assume for the recorder's page.
    const double lm = 0.5;
    const auto title = find(all, QStringLiteral("Report title"));
    const auto sub = find(all, QStringLiteral("Database: FITNESS"));
    const QDateTime runAt(QDate(2024, 3, 6), QTime(11, 0));
    const auto stamp = find(all, runAt.date().toString(utility::ShortDateFormat()) + QLatin1Char(' ') +
                                     runAt.time().toString(utility::LongTimeFormat()));
    const auto page = find(all, QStringLiteral("Page Number 1"));
    const auto heading = find(all, QStringLiteral("Firm"));
    ASSERT_TRUE(title && sub && stamp && page && heading);
    EXPECT_EQ(title->slot, 3);
    EXPECT_NEAR(title->x, lm + 0.1, 1e-3);
    // Centred about 75 div 20 = 3 inches plus half the left margin.
    EXPECT_EQ(sub->slot, 3);
    // Worked: the left edge is 0.5 + 3 − half the text's width + 0.25 − 0.1.
    EXPECT_NEAR(sub->x, lm + 3 - width(sub->text) / 2 + lm / 2 - 0.1, 1e-3);
    EXPECT_EQ(stamp->slot, 3);
    // The date stamp and the page number both end 0.05 inch inside the report's 7.5-inch width.
    EXPECT_NEAR(stamp->right, lm + 7.5 - 0.05, 2e-3);
    EXPECT_EQ(page->slot, 4);
    EXPECT_NEAR(page->right, lm + 7.5 - 0.05, 2e-3);
    for (int n = 0; n < c.memo.size(); ++n) {
      const auto line = find(all, c.memo[n]);
      ASSERT_TRUE(line);
      EXPECT_EQ(line->slot, 4 + n);
    }
    // On slot 4 there is the page number, plus the first memo line when a memo is given.
    int onPageLine = 0;
    for (const Placed& p : all)
      if (!p.text.isEmpty() && p.slot == 4) ++onPageLine;
    EXPECT_EQ(onPageLine, c.memo.isEmpty() ? 1 : 2);
    EXPECT_EQ(heading->slot, c.headingSlot);
    // The column rule under the headings, from 0.1 to the width.
    const auto lines = rules(all);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].slot, c.headingSlot);
    EXPECT_NEAR(lines[0].x, lm + 0.1, 1e-3);
    EXPECT_NEAR(lines[0].right, lm + 7.5, 1e-3);
    // Records start on the line after nextRecordLine, which is why the record tests use
    // nextRecordLine + 1 as their first slot.
    EXPECT_EQ(engine->nextRecordLine, c.headingSlot);
  }
}

TEST_F(ReportTest, ColumnHeadings) {
  const QString longHeading = QStringLiteral("A heading far too long for its column");
  // All three line-1 entries have the heading <fieldname>. The checks show that CUSTOMID prints it
  // as it stands, while Company and Num1 get their field captions.
  setFields({field(0, "CUSTOMID", 1, 0, 20, "<fieldname>"), field(0, "Company", 1, 21, 40, "<fieldname>"),
             field(0, "Num1", 1, 41, 55, "<fieldname>"), field(0, "City", 2, 0, 10, longHeading.toLatin1().constData()),
             field(0, "Num2", 2, 41, 50, longHeading.toLatin1().constData()), field(0, "BLANK", 3, 0, 0, "Unseen"),
             field(0, "LINE", 2, 11, 40)});
  start();
  const auto all = placed();
  const double lm = 0.5;
  const auto literal = find(all, QStringLiteral("<fieldname>"));
  ASSERT_TRUE(literal);
  // CUSTOMID's column starts at 0, so its heading sits on the left margin.
  EXPECT_NEAR(literal->x, lm, 1e-3);
  EXPECT_TRUE(find(all, alias::FieldCaption(QStringLiteral("Company"), database.get(), settings.get())));
  // A number field's caption (the logical database's label) stands right-aligned.
  const auto visits = find(all, QStringLiteral("Visits per month"));
  ASSERT_TRUE(visits);
  // Num1 ends at column 55, so its right-aligned caption ends 5.5 inches in.
  EXPECT_NEAR(visits->right, lm + 5.5, 2e-3);
  // Too long: a text heading is cut at its column's right edge, a number
  // heading runs out on its left.
  std::optional<Placed> cut;
  for (const Placed& p : all)
    if (!p.text.isEmpty() && longHeading.startsWith(p.text) && p.x < lm + 0.01) cut = p;
  ASSERT_TRUE(cut);
  EXPECT_LT(cut->text.size(), longHeading.size());
  // City's column ends at 10, so the cut text may reach no further than 1.0 inch.
  EXPECT_LE(cut->right, lm + 1.0 + 1e-3);
  const auto number = find(all, longHeading);
  ASSERT_TRUE(number);
  EXPECT_NEAR(number->right, lm + 5.0, 2e-3);
  // Num2's heading keeps its right edge at column 50 and runs left past its start at column 41.
  EXPECT_LT(number->x, lm + 4.1);
  // A BLANK entry prints no heading, though its line still adds to the heading block's height.
  EXPECT_FALSE(find(all, QStringLiteral("Unseen")));
  // The heading block is three lines high (BLANK counts): the column rule
  // under it, the LINE entry's rule on its line 2.
  const auto lines = rules(all);
  ASSERT_EQ(lines.size(), 2u);
  // Heading line n sits on slot 4 + n. The LINE entry's rule, from column 11, comes first on slot
  // 6, and the column rule follows on slot 7.
  EXPECT_EQ(lines[0].slot, 4 + 2);
  EXPECT_NEAR(lines[0].x, lm + 1.1, 1e-3);
  EXPECT_EQ(lines[1].slot, 4 + 3);
}

// ---- records -------------------------------------------------------------------------------

TEST_F(ReportTest, RecordLinesOrderEntriesWithoutGaps) {
  setContact({{"Company", "Acme"}, {"City", "Columbus"}, {"State", "OH"}, {"Date1", nullptr}});
  setFields({field(0, "Company", 1, 0, 20), field(0, "City", 3, 0, 20), field(0, "State", 3, 21, 30),
             field(0, "Date1", 4, 0, 20)});
  start();
  const int first = engine->nextRecordLine + 1;
  record();
  // With grouping off, the repeated record of the same contact prints all its entries again.
  engine->groupByContact = false;
  record();
  const auto all = placed();
  EXPECT_EQ(find(all, QStringLiteral("Acme"))->slot, first);
  EXPECT_EQ(find(all, QStringLiteral("Columbus"))->slot, first + 1);
  EXPECT_EQ(find(all, QStringLiteral("OH"))->slot, first + 1);
  EXPECT_EQ(find(all, QStringLiteral("-"))->slot, first + 2);   // an empty date
  // Three lines for the first record, so the second record starts three lines down.
  EXPECT_EQ(find(all, QStringLiteral("Acme"), 1)->slot, first + 3);
}

// A record's last line counts when its entries print text: a blank text or
// time prints none; a blank number, truth value or date still prints.
TEST_F(ReportTest, RecordHeightCountsALastLineThatPrintsText) {
  struct Case {
    const char* field;
    const char* value;
    int lines;
  };
  const Case cases[] = {{"City", "", 1},        {"City", "Columbus", 2}, {"Num1", nullptr, 2},
                        {"Money1", nullptr, 2}, {"Marked", nullptr, 2},  {"Date1", nullptr, 2},
                        {"TimeAdded", nullptr, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // A nullptr value leaves the field null, while an empty string sets it blank.
    setContact({{"Company", "Acme"}, {c.field, c.value}});
    setFields({field(0, "Company", 1, 0, 20), field(0, c.field, 2, 0, 20)});
    start();
    const int first = engine->nextRecordLine + 1;
    engine->groupByContact = false;
    record();
    record();
    const auto all = placed();
    // The second record's Company line shows the height of the first record.
    EXPECT_EQ(find(all, QStringLiteral("Acme"), 1)->slot, first + c.lines);
  }
}

TEST_F(ReportTest, SecondEventOfAContactPrintsOnlyItsEventFields) {
  setContact({{"Company", "Acme"}, {"Addr1", "1 Main St"}, {"City", "Columbus"}, {"State", "OH"}});
  setFields({field(0, "CUSTOMID", 1, 0, 30), field(1, "Type", 1, 31, 45), field(1, "Summary", 2, 31, 70)});
  start();
  const int first = engine->nextRecordLine + 1;
  events->setIndexName("iRecno");
  // With the iRecno index, findKey places the events cursor on an event of the kMeg contact; the
  // next() below is expected to stay on an event of the same contact.
  ASSERT_TRUE(events->findKey({std::string(letterstest::kMeg)}));
  engine->createcustomid(true, true, false, true);
  // With the last flag set, the identity block has four lines; the last one, with city, state and
  // zip, prints on first + 3.
  ASSERT_EQ(engine->identityBlock.size(), 4);
  const QString type1 = QString::fromStdString(events->fieldByName("Type").asString());
  engine->printRecord(contact.get(), events.get(), engine->identityBlock);
  ASSERT_TRUE(events->next());
  const QString type2 = QString::fromStdString(events->fieldByName("Type").asString());
  engine->printRecord(contact.get(), events.get(), engine->identityBlock);
  // The next contact starts below the identity block.
  ASSERT_TRUE(contact->next());
  engine->createcustomid(true, true, false, false);
  engine->printRecord(contact.get(), events.get(), engine->identityBlock);
  const QString nextName = engine->identityBlock.first();
  const auto all = placed();
  EXPECT_EQ(find(all, QStringLiteral("Albright, Megan"))->slot, first);
  EXPECT_FALSE(find(all, QStringLiteral("Albright, Megan"), 1));
  EXPECT_EQ(find(all, QStringLiteral("   Columbus, OH 43215"))->slot, first + 3);
  EXPECT_EQ(find(all, type1)->slot, first);
  // When both events share a type, the second event's type is the second match for that text.
  const auto second = find(all, type2, type1 == type2 ? 1 : 0);
  ASSERT_TRUE(second);
  // The first event uses lines first and first + 1 (Type, then Summary), so the second event's
  // Type starts on first + 2 with no second name line.
  EXPECT_EQ(second->slot, first + 2);
  // The identity block ends on first + 3, so the next contact starts on first + 4.
  EXPECT_EQ(find(all, nextName)->slot, first + 4);
}

TEST_F(ReportTest, ContactGroupMarks) {
  struct Case {
    const char* pseudo;
    int firstGap;     // lines between the headings and the first record
    int groupGap;     // lines from one contact's line to the next
    int rulesAdded;   // rules besides the column rule
    int pages;
  };
  // The cases are an unknown pseudo field name that changes nothing, a blank line, a rule and a
  // page break. Each page has its own column rule, so the expected rule count is pages +
  // rulesAdded.
  const Case cases[] = {{"NOT USED", 0, 1, 0, 1},
                        {"BLANKC", 1, 2, 0, 1},
                        {"LINEC", 0, 1, 1, 1},
                        {"PAGEC", 0, 0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pseudo);
    ASSERT_TRUE(contact->findKey({std::string(letterstest::kMeg)}));
    setFields({field(0, "FIRSTLAST", 1, 0, 30), field(0, c.pseudo, 1, 0, 70)});
    start();
    // Taken before any record prints, so firstGap is measured from the last heading line.
    const int headings = engine->nextRecordLine;
    engine->clearPending();
    record();
    const QString one = QStringLiteral("Megan Albright");
    ASSERT_TRUE(contact->next());
    record();
    // The second contact's name is read from the cursor, since it depends on the table's order.
    const QString two = QString::fromStdString(contact->fieldByName("FirstName").asString() + " " +
                                               contact->fieldByName("LastName").asString());
    const auto all = placed();
    const auto a = find(all, one), b = find(all, two);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->slot, headings + 1 + c.firstGap);
    EXPECT_EQ(pageCount(), c.pages);
    if (c.pages == 1) { EXPECT_EQ(b->slot - a->slot, c.groupGap); }
    // After the page break the second contact lands on the first record slot of page 2, the same
    // slot as the first contact on page 1.
    if (c.pages == 2) { EXPECT_EQ(b->slot, a->slot); }   // the same place on the next page
    const auto lines = rules(all);
    ASSERT_EQ(int(lines.size()), c.pages + c.rulesAdded);
    if (c.rulesAdded) {
      EXPECT_GT(lines.back().y, a->y);
      // The group rule lies between the two contacts' lines, in the upper half of the gap before
      // the second contact.
      EXPECT_LT(lines.back().y, b->y - canvas->lineHeight() / 2);
      // The group rule is 7.41 inches long, that is 7.5 + 0.01 − 0.1.
      EXPECT_NEAR(lines.back().right - lines.back().x, 7.5 + 0.01 - 0.1, 1e-3);
    }
  }
}

TEST_F(ReportTest, RecordsMoveWholeToTheNextPage) {
  setFields({field(0, "Company", 1, 0, 30), field(0, "City", 2, 0, 30), field(0, "State", 3, 0, 30)});
  setContact({{"Company", "Acme"}, {"City", "Columbus"}, {"State", "OH"}});
  // A 24-point font leaves few lines per page, so twenty three-line records need more than two
  // pages and some must cross a page end.
  start(24);
  engine->groupByContact = false;
  for (int n = 0; n < 20; ++n) record();
  const auto all = placed();
  ASSERT_GT(pageCount(), 2);
  int seen = 0;
  for (int n = 0; n < 20; ++n) {
    const auto a = find(all, QStringLiteral("Acme"), n), s = find(all, QStringLiteral("OH"), n);
    ASSERT_TRUE(a && s);
    EXPECT_EQ(a->page, s->page);
    // Each record's State line is on the same page as its Company line, two slots below it; a
    // record is never split.
    EXPECT_EQ(s->slot, a->slot + 2);
    EXPECT_LE(s->slot, engine->linesPerPage);
    ++seen;
  }
  EXPECT_EQ(seen, 20);
}

TEST_F(ReportTest, ARecordTallerThanThePageIsNotMoved) {
  std::vector<layoutstruct> tall{field(0, "Company", 1, 0, 30)};
  for (int n = 2; n < kMaxFields; ++n) tall.push_back(field(0, "BLANK", n, 0, 30));
  tall.push_back(field(0, "City", kMaxFields, 0, 30));
  setFields(tall);
  setContact({{"Company", "Acme"}, {"City", "Columbus"}});
  start(30);
  const int first = engine->nextRecordLine + 1;
  ASSERT_LT(engine->linesPerPage, kMaxFields);
  record();
  const auto all = placed();
  const auto acme = find(all, QStringLiteral("Acme"));
  ASSERT_TRUE(acme);
  EXPECT_EQ(acme->page, 1);
  // The record that cannot fit on any page is printed from the first record slot of page 1, not
  // pushed to a new page.
  EXPECT_EQ(acme->slot, first);
  EXPECT_EQ(pageCount(), 1);
}

TEST_F(ReportTest, AMemoSpillsAcrossPages) {
  QStringList words;
  // Each word starts with 'w', which lets the loop below pick the memo lines out of all the texts.
  for (int n = 0; n < 400; ++n) words << QStringLiteral("w%1").arg(n);
  contact->edit();
  contact->fieldByName("Memo").setAsString(words.join(' ').toStdString());
  contact->post();
  // The Memo entry has only the count flag set, so counting can be checked after the memo runs
  // across pages.
  setFields({field(0, "Company", 1, 0, 30, "", "Firm: "), field(0, "Memo", 2, 0, 40, "", "", "", {false, true})});
  start(14);
  const int first = engine->nextRecordLine + 1;
  record();
  const auto all = placed();
  ASSERT_GT(pageCount(), 1);
  QStringList printed;
  int lastPage = 0, lastSlot = 0;
  for (const Placed& p : all) {
    if (!p.text.startsWith(QLatin1Char('w'))) continue;
    if (printed.isEmpty()) { EXPECT_EQ(p.slot, first + 1); }
    // On one page, memo lines follow each other slot by slot; on a new page the line number starts
    // over, so only lines on the same page are compared.
    if (p.page == lastPage) { EXPECT_EQ(p.slot, lastSlot + 1); }
    EXPECT_LE(p.slot, engine->linesPerPage);
    lastPage = p.page;
    lastSlot = p.slot;
    printed << p.text.split(QLatin1Char(' '));
  }
  // Joined in page order, the printed words are all 400 words in order, none lost or repeated at
  // the page breaks.
  EXPECT_EQ(printed, words);
  // The record is counted once, though its memo spans several pages.
  EXPECT_EQ(def.fields[2].count, 1);
}

TEST_F(ReportTest, PrefixesSuffixesAndDotLeaders) {
  // City is blank, so CITYSTATEZIP must build its text from State and Zip alone.
  setContact({{"Company", "Acme"}, {"City", ""}, {"Salut", "Ms."}, {"State", "OH"}, {"Zip", "43215"}});
  contact->edit();
  contact->fieldByName("Num1").setAsFloat(42);
  contact->post();
  setFields({field(0, "Company", 1, 0, 20, "", "", "...."), field(0, "Num1", 1, 41, 60, "", "#", "...."),
             field(0, "SALUTFIRSTLAST", 2, 0, 30), field(0, "CITYSTATEZIP", 2, 31, 60, "", "[", "]")});
  start();
  record();
  const auto all = placed();
  const double lm = 0.5;
  std::optional<Placed> dots;
  for (const Placed& p : all)
    if (p.text.startsWith(QLatin1String("Acme....."))) dots = p;
  ASSERT_TRUE(dots);
  // The Company suffix is followed by a run of dots that fills the column; the text must be a
  // prefix of "Acme...." plus the alldots() string.
  EXPECT_EQ(dots->text, (QStringLiteral("Acme....") + alldots()).left(dots->text.size()));
  EXPECT_GT(dots->text.size(), 10);
  EXPECT_LE(dots->right, lm + 2.0 + 1e-3);   // cut at the column's edge
  // The dots stop less than one dot's width before the column's right edge.
  EXPECT_GT(dots->right, lm + 2.0 - width(QStringLiteral(".")) - 1e-3);
  const auto number = find(all, QStringLiteral("#42...."));
  ASSERT_TRUE(number);
  // The number entry gets its prefix and suffix but no dot run, and its right edge is at column
  // 60.
  EXPECT_NEAR(number->right, lm + 6.0, 2e-3);
  EXPECT_TRUE(find(all, QStringLiteral("Ms. Megan Albright")));
  // The prefix and suffix enclose the whole composed value, and the blank city leaves no separator
  // behind.
  EXPECT_TRUE(find(all, QStringLiteral("[OH 43215]")));
}

TEST_F(ReportTest, EventPseudoFields) {
  events->setIndexName("iRecno");
  ASSERT_TRUE(events->findKey({std::string(letterstest::kMeg)}));
  events->edit();
  events->fieldByName("Status").setAsString("L");
  events->fieldByName("ElapsedTime").setAsInteger(3725);
  events->post();
  setFields({field(1, "EVENTDATETIME", 1, 0, 30), field(1, "STATUS", 1, 31, 50), field(1, "ELAPSEDTIME", 1, 51, 70)});
  start();
  record();
  const auto all = placed();
  const QDate date = utility::dateOfDay(events->fieldByName("EventDate").asDate().day);
  const QTime time = QTime::fromMSecsSinceStartOfDay(events->fieldByName("EventTime").asTime().ms);
  // EVENTDATETIME prints the date as M/d/yyyy, a space, then the time in the long time format.
  EXPECT_TRUE(find(all, date.toString(QStringLiteral("M/d/yyyy")) + QLatin1Char(' ') +
                            time.toString(utility::LongTimeFormat())));
  EXPECT_TRUE(find(all, QStringLiteral("Left Message")));
  // 3725 seconds is 1 hour, 2 minutes and 5 seconds, printed as 01:02:05.
  EXPECT_TRUE(find(all, QStringLiteral("01:02:05")));
}

// Event dates print in the short date format in force, whichever dates came
// before and in whatever format.
TEST_F(ReportTest, EventDatesFollowTheDayAndTheDateFormat) {
  const QString before = utility::ShortDateFormat();
  events->setIndexName("iRecno");
  ASSERT_TRUE(events->findKey({std::string(letterstest::kMeg)}));
  setFields({field(1, "EventDate", 1, 0, 30)});
  // The dates repeat and the first format comes back, so a date or a format kept from an earlier
  // run would show up as a mismatch.
  const QDate days[] = {QDate(2024, 3, 6), QDate(2031, 11, 23), QDate(2024, 3, 6), QDate(1999, 12, 31)};
  for (const char* format : {"M/d/yyyy", "d MMM yyyy", "M/d/yyyy"}) {
    utility::SetShortDateFormat(QString::fromLatin1(format));
    for (const QDate& day : days) {
      SCOPED_TRACE(std::string(format) + " " + day.toString(Qt::ISODate).toStdString());
      events->edit();
      // The date is stored as the day number that dayOfDate gives, the form the field holds.
      events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(day)});
      events->post();
      // A new run for each date and format, so each recording holds one event date.
      start();
      record();
      EXPECT_TRUE(find(placed(), day.toString(QString::fromLatin1(format))));
    }
  }
  utility::SetShortDateFormat(before);
}

TEST_F(ReportTest, IdentityBlock) {
  struct Case {
    const char* what;
    bool namePrimary, allDatabases, phone;
    const char *company, *first, *last;
    QStringList expected;
  };
  const Case cases[] = {
      {"name first", true, false, false, "Acme", "Megan", "Albright", {"Albright, Megan", "   Acme"}},
      {"company first", false, false, false, "Acme", "Megan", "Albright", {"Acme", "   Albright, Megan"}},
      {"company first, no company", false, false, false, "", "Megan", "Albright", {"Albright, Megan"}},
      {"name first, no company", true, false, false, "", "Megan", "", {"Megan", "   Megan"}},
      {"no name", true, false, false, "Acme", "", "", {"Acme"}},
      {"all databases", true, true, false, "Acme", "", "Albright", {"Albright (FITNESS)", "   Acme"}},
      {"phones", true, false, true, "", "Megan", "Albright",
       {"Albright, Megan", "   Albright, Megan", "   Phone 1 : (614) 555-0100", "   FaxPhone : 555-0199"}},
  };
  // One run serves every case: the flags are changed and the identity block is rebuilt each time,
  // and each check compares the whole list.
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Phone2 is set blank and Fax1 set, so the phones case shows which phone lines appear.
    setContact({{"Company", c.company}, {"FirstName", c.first}, {"LastName", c.last}, {"Phone2", ""},
                {"Fax1", "555-0199"}});
    engine->namePrimary = c.namePrimary;
    engine->allDatabases = c.allDatabases;
    engine->createcustomid(true, true, c.phone, false);
    EXPECT_EQ(engine->identityBlock, c.expected);
  }
}

// ---- totals --------------------------------------------------------------------------------

TEST_F(ReportTest, TotalsBlocks) {
  const Flags all{true, true, true, true, true};
  const QString caption = alias::FieldCaption(QStringLiteral("Num1"), database.get(), settings.get());
  struct Case {
    const char* what;
    int table;
    const char* name;
    std::vector<int> values;
    QStringList expected;   // Totals, Averages, Largest, Smallest, Records Counted
  };
  // Worked: −5 and 15 give a total of 10 and an average of 10 / 2 = 5. With 0 and 4, only 4 is
  // counted, so the average is 4 / 1. With no rows, every block prints 0. For talk time, 3725 +
  // 100 = 3825 seconds, printed as 01:03:45, and the average is 3825 / 2 = 1912.5.
  const Case cases[] = {
      {"signed numbers", 0, "Num1", {-5, 15}, {"10", "5", "15", "-5 Minimum", "2 " + caption}},
      {"zeros are not counted", 0, "Num1", {0, 4}, {"4", "4", "4", "0 Minimum", "1 " + caption}},
      {"nothing printed", 0, "Num1", {}, {"0", "0", "0", "0 Minimum", "0 " + caption}},
      {"talk time", 1, "ELAPSEDTIME", {3725, 100}, {"01:03:45", "1912.5", "3725", "100 Minimum", "2 ELAPSEDTIME"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setFields({field(c.table, c.name, 1, 0, 30, "", "", "", all)});
    start();
    engine->groupByContact = false;
    for (int v : c.values) {
      dbe::Cursor& row = c.table == 0 ? *contact : *events;
      row.edit();
      // The event entry ELAPSEDTIME takes its values from the ElapsedTime field.
      row.fieldByName(c.table == 0 ? "Num1" : "ElapsedTime").setAsInteger(v);
      row.post();
      record();
    }
    engine->groupByContact = true;
    engine->printtotal(contact.get());
    const auto placedTotals = placed();
    const char* labels[] = {"Totals", "Averages", "Largest Value", "Smallest Value", "Records Counted"};
    int previous = 0;
    for (int b = 0; b < 5; ++b) {
      const auto label = find(placedTotals, QLatin1String(labels[b]));
      ASSERT_TRUE(label) << labels[b];
      std::optional<Placed> value;
      for (const Placed& p : placedTotals)
        if (p.text == c.expected[b] && p.page == label->page && p.slot == label->slot + 1) value = p;
      ASSERT_TRUE(value) << c.expected[b].toStdString();
      // Each label is below the previous block's value, so the blocks stack in the order listed.
      EXPECT_GT(label->slot, previous);
      previous = value->slot;
      // The values end at column 30, 3 inches in; the Records Counted value is not checked for
      // place.
      if (b < 4) { EXPECT_NEAR(value->right, 0.5 + 3.0, 2e-3); }
    }
    // The column rule, the full-width rule, then one under each block.
    EXPECT_EQ(rules(placedTotals).size(), 1u + 1u + 5u);
  }
}

TEST_F(ReportTest, TotalsWithoutFlagsDrawOnlyTheRule) {
  setFields({field(0, "Num1", 1, 0, 30), field(0, "Company", 1, 31, 60)});
  start();
  record();
  engine->printtotal(contact.get());
  const auto all = placed();
  const auto lines = rules(all);
  ASSERT_EQ(lines.size(), 2u);   // the column rule and the totals rule
  EXPECT_NEAR(lines[1].x, 0.5 + 0.1, 1e-3);
  // The totals rule runs from 0.1 to 7.51 inches, 0.01 past the report's width.
  EXPECT_NEAR(lines[1].right, 0.5 + 7.51, 1e-3);
  for (const char* label : {"Totals", "Averages", "Largest Value", "Smallest Value", "Records Counted"})
    EXPECT_FALSE(find(all, QLatin1String(label)));
}

// ---- the walks -----------------------------------------------------------------------------

TEST_F(ReportTest, WalksListTheirEvents) {
  setFields({field(0, "FIRSTLAST", 1, 0, 30), field(1, "Type", 1, 31, 45)});
  def.eventKind = QStringLiteral("call");
  // Gathers the texts right of column 30, where Type prints, then removes empties, the date stamp
  // (it contains 11:00) and page numbers, so only event kinds remain.
  auto typesPrinted = [&](const std::vector<Placed>& all) {
    QSet<QString> kinds;
    for (const Placed& p : all)
      if (p.x > 0.5 + 3.0) kinds << p.text;
    kinds.remove(QString());
    for (const Placed& p : all)
      if (p.text.contains(QLatin1String("11:00")) || p.text.startsWith(QLatin1String("Page"))) kinds.remove(p.text);
    return kinds;
  };
  struct Case {
    const char* what;
    bool calendar, filterOn;
    QSet<QString> kinds;
  };
  // The definition names its kind in lower case; in every case only events of kind CALL print.
  const Case cases[] = {
      {"contact report: the definition's kind", false, false, {"CALL"}},
      {"calendar report: the definition's kind", true, false, {"CALL"}},
      {"calendar report, filter confirmed", true, true, {"CALL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fltevent::ResetEventFilter(QStringLiteral("CALL"));
    // The filter's active flag is set apart from the reset, to compare a confirmed filter with an
    // unconfirmed one.
    fltevent::eventFilter.active = c.filterOn;
    start();
    const bool done = c.calendar ? calendarReport(*engine, *contact, *events, {}, {})
                                 : contactReport(*engine, *contact, *events, {}, {});
    EXPECT_TRUE(done);
    EXPECT_EQ(typesPrinted(placed()), c.kinds);
    EXPECT_EQ(events->indexName(), std::string());   // given back as it was
  }
  fltevent::ResetEventFilter(QString());
}

TEST_F(ReportTest, TheDeliveredCalendarOfMeetingsListsMeetingsOnly) {
  ASSERT_TRUE(LoadReportDefinition(dataFolder + QStringLiteral("/meetings.rpt"), def));
  ASSERT_EQ(def.type, QStringLiteral("Calendar"));
  // The kind of each event printed, on a line of its own.
  def.fields[++def.count] = field(1, "Type", 3, 0, 10);
  // The meetings of the contacts of one logical database.
  const std::string db = "FITNESS";
  auto inDb = [&db](dbe::Cursor& c) { return c.fieldByName("DB").asString() == db; };
  std::map<QString, int> kinds;
  // Counts the events of each kind whose contact is found and belongs to the one database; this is
  // the expected result.
  for (events->first(); !events->eof(); events->next())
    if (contact->findKey({events->fieldByName("Recno").asString()}) && inDb(*contact))
      ++kinds[QString::fromStdString(events->fieldByName("Type").asString())];
  ASSERT_GT(kinds["MEETING"], 0);
  // More than one kind among those contacts, so printing meetings only is a real filter and not a
  // property of the data.
  ASSERT_GT(kinds.size(), 1u);

  fltevent::ResetEventFilter(def.eventKind);   // as the filter picker leaves it, not confirmed
  start();
  EXPECT_TRUE(calendarReport(*engine, *contact, *events, inDb, {}));
  std::map<QString, int> printed;
  const QSet<QString> kindNames{"CALL", "MEETING", "TO-DO", "LETTER", "NOTE"};
  for (const Placed& p : placed())
    if (kindNames.contains(p.text)) ++printed[p.text];
  // Exactly the meetings of those contacts print, each once, and no other kind.
  EXPECT_EQ(printed, (std::map<QString, int>{{"MEETING", kinds["MEETING"]}}));
  fltevent::ResetEventFilter(QString());
}

TEST_F(ReportTest, AStoppedWalkKeepsItsPagesAndPrintsTheTotals) {
  setFields({field(0, "FIRSTLAST", 1, 0, 30, "", "", "", {false, true})});
  start();
  ASSERT_TRUE(contact->findKey({std::string(letterstest::kMeg)}));
  const std::string megDb = contact->fieldByName("DB").asString();
  // Only the contacts of one logical database pass; the walk stops at the fourth contact.
  int asked = 0;
  const bool done = contactReport(
      *engine, *contact, *events, [&](dbe::Cursor& c) { return c.fieldByName("DB").asString() == megDb; },
      [&](int n) {
        asked = n;
        return n < 4;
      });
  EXPECT_FALSE(done);
  EXPECT_EQ(asked, 4);
  const auto all = placed();
  const auto counted = find(all, QStringLiteral("Records Counted"));
  ASSERT_TRUE(counted);
  // Only contacts before the stop are counted; the totals, with Records Counted, still print.
  EXPECT_LE(def.fields[1].count, 3);
  // The count printed under Records Counted matches the field's count after the stop.
  EXPECT_TRUE(find(all, QString::number(def.fields[1].count) + QStringLiteral(" FIRSTLAST")));
}

// The walks read only the fields the report uses, many rows per statement:
// their pages are the ones a walk of whole rows, one row per statement,
// prints, a calculated field made from a field the definition does not name
// included, and the cursors read as before once they end.
TEST_F(ReportTest, WalksPrintWhatAWalkOfWholeRowsPrints) {
  contact->addCalculatedField("Place", dbe::FieldType::Alpha, 60);
  // Place is worked out from City, which no entry names, so the walk must still read City for the
  // calculated field.
  contact->onCalcFields = [](dbe::Cursor& c) {
    c.fieldByName("Place").setAsString("in " + c.fieldByName("City").asString());
  };
  setFields({field(0, "CUSTOMID", 1, 0, 25), field(0, "Place", 1, 26, 40), field(1, "EVENTDATETIME", 1, 41, 55),
             field(1, "Type", 1, 56, 62), field(1, "Summary", 2, 41, 75), field(1, "STATUS", 3, 41, 75)});
  // walk chooses between the library walk and a loop written out here that reads whole rows; both
  // record into a new run.
  auto run = [&](bool calendar, bool walk) {
    def.type = QString::fromLatin1(calendar ? "Calendar" : "Contact");
    start();
    engine->allDatabases = engine->showPhone = engine->showAddress = true;
    // A contact report walks contacts by LastFirstname; the calendar loop walks events and looks
    // up each event's contact.
    contact->setIndexName(calendar ? "" : "LastFirstname");
    if (walk) {
      EXPECT_TRUE(calendar ? calendarReport(*engine, *contact, *events, {}, {})
                           : contactReport(*engine, *contact, *events, {}, {}));
    } else if (calendar) {
      engine->groupByContact = false;
      for (events->first(); !events->eof(); events->next())
        if (contact->findKey({events->fieldByName("Recno").asString()})) {
          engine->createcustomid(true, true, true, true);
          engine->printRecord(contact.get(), events.get(), engine->identityBlock);
        }
    } else {
      engine->groupByContact = true;
      events->setIndexName("iRecno");
      for (contact->first(); !contact->eof(); contact->next()) {
        engine->createcustomid(true, true, true, true);
        const std::string recno = contact->fieldByName("Recno").asString();
        // With iRecno, findNearest finds the contact's first event, and the loop ends at the first
        // event of another contact.
        for (events->findNearest({recno}); !events->eof() && events->fieldByName("Recno").asString() == recno;
             events->next())
          engine->printRecord(contact.get(), events.get(), engine->identityBlock);
      }
      // Clears the events index again, leaving the cursor as the walks leave it.
      events->setIndexName("");
      engine->printtotal(contact.get());
    }
    return placed();
  };
  for (const bool calendar : {false, true}) {
    SCOPED_TRACE(calendar ? "calendar report" : "contact report");
    const std::vector<Placed> whole = run(calendar, false), walked = run(calendar, true);
    ASSERT_GT(pageCount(), 2);
    // Same number of items, and then each item the same in text, page and place.
    ASSERT_EQ(walked.size(), whole.size());
    for (size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(whole[n].text.toStdString());
      EXPECT_EQ(walked[n].text, whole[n].text);
      EXPECT_EQ(walked[n].page, whole[n].page);
      EXPECT_DOUBLE_EQ(walked[n].x, whole[n].x);
      EXPECT_DOUBLE_EQ(walked[n].y, whole[n].y);
    }
    // Once the walks end, both cursors are back to reading one row at a time.
    EXPECT_EQ(contact->readAhead(), 1);
    EXPECT_EQ(events->readAhead(), 1);
  }
  // Megan's place is printed from her city, a field the definition does not name.
  ASSERT_TRUE(contact->findKey({std::string(letterstest::kMeg)}));
  const QString megPlace = QStringLiteral("in ") + QString::fromStdString(contact->fieldByName("City").asString());
  // More than the "in " prefix alone, so the contact has a city for the check below.
  ASSERT_GT(megPlace.size(), 3);
  EXPECT_TRUE(find(run(false, true), megPlace));
}
