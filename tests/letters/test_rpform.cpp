// Report definition files: reading them line by line into the definition
// record, with their defaults, limits and failures.
#include "TestEnv.h"
#include "letters/Rpform.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

using namespace rpform;

namespace {

// Thirteen lines of one field entry.
QStringList entry(const QString& table, const QString& name, const QString& line = QStringLiteral("1"),
                  const QString& start = QStringLiteral("0"), const QString& end = QStringLiteral("10"),
                  QStringList logicals = {"FALSE", "FALSE", "FALSE", "FALSE", "FALSE"}) {
  // The thirteen lines follow the order the loader reads them in: table, prefix, suffix, heading,
  // field name, line, start, end, then five logicals. The loader maps those logicals to Totals,
  // Count, Averages, Largest and Smallest, in that order.
  return QStringList{table, QStringLiteral("pre"), QStringLiteral("suf"), QStringLiteral("<fieldname>"), name, line,
                     start, end} +
         logicals;
}

// Truncates, so reusing one name across cases leaves only the latest definition. The line ending
// is configurable, so each of the three endings can be tested. EXPECT rather than ASSERT lets a
// failed open still return the path.
QString writeDefinition(const QString& name, const QStringList& lines, const char* lineEnd = "\r\n") {
  const QString path = QDir(testenv::scratchDir()).filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  for (const QString& l : lines) f.write(l.toUtf8() + lineEnd);
  return path;
}

// Open descriptors of this process that lead to the file.
int openHandles(const QString& path) {
  // Descriptors under /proc/self/fd are links to the files they hold. Resolving the path the same
  // way lets a plain string comparison count them.
  const QString real = QFileInfo(path).canonicalFilePath();
  int n = 0;
  for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
    if (fd.symLinkTarget() == real) ++n;
  return n;
}

}  // namespace

// Field slots are numbered from 1. The "31 entries" case expects usedFields() to stop at 30
// although the header's count says 31. Every slot past the used ones must still hold the blank
// template.
TEST(ReportDefinition, ReadsHeaderAndEntriesWithTheirDefaults) {
  struct Case {
    const char* what;
    QStringList lines;
    int width, count, used;
  };
  // The header is title, type, event kind, width and count. The 31 entries follow it.
  QStringList thirtyOne = {"Many", "Contact", "EVENT", "80", "31"};
  for (int n = 1; n <= 31; ++n) thirtyOne += entry(QStringLiteral("0"), QStringLiteral("F%1").arg(n));
  const Case cases[] = {
      {"title and type only", {"Only two", "Contact"}, 75, 0, 0},
      {"blank width and count", {"Blank", "Contact", "CALL", "", ""}, 75, 0, 0},
      {"31 entries", thirtyOne, 80, 31, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reportstruct r;
    // The same file name is rewritten for each case, so each load reads only its own lines.
    ASSERT_TRUE(LoadReportDefinition(writeDefinition(QStringLiteral("d.rpt"), c.lines), r));
    EXPECT_EQ(r.title, c.lines[0]);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.usedFields(), c.used);
    for (int n = 1; n <= kMaxFields; ++n) {
      if (n <= c.used) {
        EXPECT_EQ(r.fields[n].fieldName, QStringLiteral("F%1").arg(n));
      } else {
        // The template's table number is 2, which matches neither table 0 nor table 1 of a real
        // entry.
        EXPECT_EQ(r.fields[n].table, 2);   // the blank template
        EXPECT_TRUE(r.fields[n].fieldName.isEmpty());
      }
    }
  }
}

// Logicals count as true only when they read exactly "TRUE". In field 1, "TRUE ", "True", "1" and
// "" are all false; only the fourth, Largest, is set. Numbers are trimmed, so " 0 " reads as table
// 0.
TEST(ReportDefinition, LogicalsNumbersAndLineEnds) {
  const QStringList lines = QStringList{"Calls", "Contact", "call", "90", "2"} +
                            entry("1", "Summary", "x", "x", "x", {"TRUE ", "True", "1", "TRUE", ""}) +
                            entry(" 0 ", "Company", "3", "12", "40", {"TRUE", "FALSE", "TRUE", "false", "TRUE"});
  // The three endings are CR LF, LF alone and CR alone, so each one must split lines.
  for (const char* end : {"\r\n", "\n", "\r"}) {
    // The hex form names the ending in the trace, e.g. "0d0a".
    SCOPED_TRACE(QByteArray(end).toHex().constData());
    reportstruct r;
    ASSERT_TRUE(LoadReportDefinition(writeDefinition(QStringLiteral("calls.rpt"), lines, end), r));
    EXPECT_EQ(r.eventKind, QStringLiteral("call"));
    EXPECT_EQ(r.width, 90);
    const layoutstruct& a = r.fields[1];
    EXPECT_EQ(a.table, 1);
    EXPECT_EQ(a.prefix, QStringLiteral("pre"));
    EXPECT_EQ(a.suffix, QStringLiteral("suf"));
    EXPECT_EQ(a.heading, QStringLiteral("<fieldname>"));
    EXPECT_EQ(a.line, 1);   // "x" falls back to the defaults
    EXPECT_EQ(a.start, 0);
    // The end position falls back to 0, not to the 10 that entry() writes by default.
    EXPECT_EQ(a.end, 0);
    EXPECT_FALSE(a.Totals || a.Count || a.Averages || a.Smallest);
    EXPECT_TRUE(a.Largest);
    const layoutstruct& b = r.fields[2];
    EXPECT_EQ(b.table, 0);
    EXPECT_EQ(b.line, 3);
    EXPECT_EQ(b.start, 12);
    EXPECT_EQ(b.end, 40);
    EXPECT_TRUE(b.Totals && b.Averages && b.Smallest);
    EXPECT_FALSE(b.Count || b.Largest);
    // Field 2 is in table 0 and field 1 in table 1. Each table sets its own flag, so both flags
    // are set.
    EXPECT_TRUE(r.hasContactFields);
    EXPECT_TRUE(r.hasEventFields);
  }
}

// This test uses the global definition: Alloc creates it, Reset returns it to the template, and
// Free clears the pointer.
TEST(ReportDefinition, EachLoadStartsFromTheTemplate) {
  ASSERT_TRUE(AllocReportDefinition());
  const QString contact = writeDefinition(
      QStringLiteral("c.rpt"), QStringList{"C", "Contact", "EVENT", "75", "2"} + entry("0", "Company") + entry("1", "Type"));
  const QString calendar =
      writeDefinition(QStringLiteral("k.rpt"), QStringList{"K", "Calendar", "MEETING", "75", "1"} + entry("1", "Where"));
  // The second load must find no trace of the first. The calendar file's table-1 field leaves
  // hasContactFields false and slot 2 blank.
  ResetReportDefinition();
  ASSERT_TRUE(LoadReportDefinition(contact));
  EXPECT_TRUE(reportDefinition->hasContactFields);
  ResetReportDefinition();
  ASSERT_TRUE(LoadReportDefinition(calendar));
  EXPECT_FALSE(reportDefinition->hasContactFields);
  EXPECT_TRUE(reportDefinition->hasEventFields);
  EXPECT_EQ(reportDefinition->fields[1].fieldName, QStringLiteral("Where"));
  EXPECT_TRUE(reportDefinition->fields[2].fieldName.isEmpty());
  FreeReportDefinition();
  EXPECT_FALSE(reportDefinition);
}

// Each case fails on a different unreadable number: the table ("contact"), the width ("wide") or
// the count ("some").
TEST(ReportDefinition, BadNumbersAndMissingFilesFailWithTheFileClosed) {
  struct Case {
    const char* what;
    QStringList lines;
  };
  const Case cases[] = {
      {"table line", QStringList{"T", "Contact", "EVENT", "75", "1"} + entry("contact", "Company")},
      {"width line", {"T", "Contact", "EVENT", "wide", "0"}},
      {"count line", {"T", "Contact", "EVENT", "75", "some"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::testing::clearShownBoxes();
    const QString path = writeDefinition(QStringLiteral("bad.rpt"), c.lines);
    reportstruct r;
    r.title = QStringLiteral("kept");
    // Queues the OK answer for the error box this load is expected to show.
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_FALSE(LoadReportDefinition(path, r));
    // A failed load must still leave no descriptor open on the file.
    EXPECT_EQ(openHandles(path), 0);
    // The title is set beforehand so the test can see that the record is left exactly as it was.
    EXPECT_EQ(r.title, QStringLiteral("kept"));   // a failed load changes nothing
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(path));
    EXPECT_EQ(ui::testing::shownBoxes()[0].icon, ui::Icon::Error);
  }

  // A missing file is named by its whole path, however long.
  const QString deep = QDir(testenv::scratchDir())
                           .filePath(QStringLiteral("a folder with a rather long name/and another one below it/x.rpt"));
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  reportstruct r;
  EXPECT_FALSE(LoadReportDefinition(deep, r));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  // The whole message is compared, so a long path appears in full rather than cut short.
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("unable to reset the Report File called ") + deep);
}

// Every shipped definition must load, have type Contact or Calendar, and use at least one field.
TEST(ReportDefinition, DeliveredDefinitionsLoad) {
  const QDir reports(testenv::sourceDir() + QStringLiteral("/data/reports"));
  const QStringList names = reports.entryList({QStringLiteral("*.rpt")}, QDir::Files);
  ASSERT_FALSE(names.isEmpty());
  QStringList pseudo;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    reportstruct r;
    ASSERT_TRUE(LoadReportDefinition(reports.filePath(name), r));
    EXPECT_TRUE(r.type == QLatin1String("Contact") || r.type == QLatin1String("Calendar"));
    EXPECT_GT(r.usedFields(), 0);
    // Upper-casing makes the pseudo-field check independent of how each file writes the names.
    for (int n = 1; n <= r.usedFields(); ++n) pseudo << r.fields[n].fieldName.toUpper();
  }
  // Between them they show every pseudo field.
  for (const char* p : {"BLANK", "BLANKC", "NOT USED", "LINE", "LINEC", "PAGEC", "SALUTFIRSTLAST", "FIRSTLAST",
                        "ELAPSEDTIME", "CITYSTATEZIP", "EVENTDATETIME", "CUSTOMID", "STATUS"})
    EXPECT_TRUE(pseudo.contains(QLatin1String(p))) << p;
}
