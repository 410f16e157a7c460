// Mailing labels: writing the label data file for 100,000 contacts against a
// bare loop reading the same addresses with SQLite and writing the same rows
// with shapelib; and printing 10,000 labels to PDF through the label sheet against
// drawing the same texts at the same places straight onto a QPdfWriter. Each
// pair is measured in interleaved rounds of the same run.
//
//   bench_labels [folder] [contacts] [labels] [rounds]
//
// Targets: writing and printing at most 2 times their bare loops.
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "bench/Timing.h"
#include "letters/Lbldef.h"
#include "letters/Maillbl.h"
#include "letters/Mmlbls.h"
#include "letters/Mmwpmrge.h"
#include "platform/dbe/Alias.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/TextPlacement.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <shapefil.h>

#include <cstdio>
#include <cstdlib>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

const char* const kComment = "Attn {{FirstName}}";

// Gives every generated contact a three-line mailing address.
void fillAddresses(const QString& folder) {
  dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
  auto c = db.table(tables::kContact);
  c->open();
  c->setReadAhead(256);
  auto bulk = db.bulk(tables::kContact);
  for (c->first(); !c->eof(); c->next()) {
    if (!c->fieldByName("MailAddr").asString().empty()) continue;
    c->edit();
    c->fieldByName("MailAddr").setAsString(c->fieldByName("FirstName").asString() + " " +
                                           c->fieldByName("LastName").asString() + "\r\n" +
                                           c->fieldByName("Company").asString() + "\r\n12 Main Street\r\n" +
                                           c->fieldByName("City").asString() + ", " + c->fieldByName("State").asString() +
                                           " " + c->fieldByName("Zip").asString());
    c->post();
  }
  bulk.end();
}

// The label data file through the labels window's own routine, with the
// settings row it is given (a blank address would be made from the
// contact's fields), pending events let run as the window lets them.
int writeOurs(dbe::Cursor& contacts, const dbe::Cursor& settings, const QString& path) {
  if (!CreateLabelDataFile(path)) return -1;
  contacts.disableControls();
  ui::PumpTimer pump;
  const int n = mmlbls::AppendContactLabels(contacts, "MailAddr", QString::fromLatin1(kComment), 0, &settings,
                                            [&pump](int) {
                                              if (pump.due()) ui::processMessages();
                                              return true;
                                            });
  contacts.enableControls();
  CloseLabelDataFile();
  return n;
}

// The same rows with bare SQLite and shapelib: the two fields read in the
// cursor's order, the address split at its line ends, the comment's one field
// put first; pending events let run as the window lets them.
int writeBare(const dbe::Cursor& contacts, const QString& path) {
  QFile::remove(path);
  DBFHandle h = DBFCreate(path.toLocal8Bit().constData());
  if (!h) return -1;
  for (int i = 0; i < 10; ++i) DBFAddField(h, ("FIELD_" + std::to_string(i + 1)).c_str(), FTString, 240, 0);
  bench::RawSql raw(contacts.database().tablePath(contacts.tableName()));
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw.db, ("SELECT MailAddr, FirstName FROM data" + bench::walkOrder(contacts)).c_str(), -1, &st,
                     nullptr);
  auto text = [st](int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, col))) : std::string();
  };
  int n = 0;
  ui::PumpTimer pump;
  for (; sqlite3_step(st) == SQLITE_ROW; ++n) {
    if (pump.due()) ui::processMessages();
    const std::string address = text(0);
    DBFWriteStringAttribute(h, n, 0, ("Attn " + text(1)).c_str());
    size_t at = 0;
    for (int field = 1; field < 10 && at <= address.size(); ++field) {
      const size_t end = std::min(address.find("\r\n", at), address.size());
      DBFWriteStringAttribute(h, n, field, address.substr(at, end - at).c_str());
      at = end + 2;
    }
  }
  sqlite3_finalize(st);
  DBFClose(h);
  return n;
}

class MemoryRows : public LabelRows {
 public:
  explicit MemoryRows(int n) {
    for (int i = 0; i < n; ++i)
      rows_.append({QStringLiteral("Attn Anna"), QStringLiteral("Anna Adams %1").arg(i), QStringLiteral("Company %1").arg(i % 5000),
                    QStringLiteral("12 Main Street"), QStringLiteral("Springfield, OH 43%1").arg(i % 1000, 3, 10, QLatin1Char('0'))});
  }
  bool isOpen() const override { return true; }
  void first() override { at_ = 0; }
  void next() override { ++at_; }
  bool eof() const override { return at_ >= rows_.size(); }
  QString line(int index) const override { return rows_[at_].value(index); }
  const QList<QStringList>& rows() const { return rows_; }

 private:
  QList<QStringList> rows_;
  qsizetype at_ = 0;
};

// Three across, ten down, 1 x 2-5/8 inches.
void setAvery(TLabelDefinition& d) {
  d.setLabelHeight(1);
  d.setLabelWidth(2.625f);
  d.setLeftMargin(0.1875f);
  d.setTopMargin(0.5f);
  d.setHorizontalGap(0.125f);
  d.setLabelsAcross(3);
  d.setLabelsDown(10);
}

double printOurs(TMailLabel& sheet, const QString& pdf) {
  const auto t0 = Clock::now();
  ui::print::PrintChoice choice;
  choice.pdfPath = pdf;
  ui::print::PrintJob job(choice);
  ui::print::PageRecorder pages(job.pageLayout(), job.resolution());
  sheet.PrintLabels(pages);
  job.print(pages);
  return msSince(t0);
}

double printBare(const MemoryRows& rows, const QFont& font, const QString& pdf) {
  const auto t0 = Clock::now();
  QPdfWriter writer(pdf);
  writer.setPageLayout(ui::print::defaultPageLayout());
  writer.setResolution(1200);
  QPainter p(&writer);
  p.setFont(font);
  TLabelDefinition d;
  setAvery(d);
  const int dpi = writer.resolution();
  const int step = ui::print::textCellHeight(font, &writer) + 2;
  int row = 0, column = 0;
  for (const QStringList& label : rows.rows()) {
    const QRect at = maillbl::LabelRect(d, dpi, dpi, row, column);
    int top = at.y() + 6;
    for (const QString& line : label) {
      if (top + step > at.y() + 6 + at.height()) break;
      ui::print::drawTextFromTop(p, at.x() + 6, top, line);
      top += step;
    }
    if (++column == 3) {
      column = 0;
      if (++row == 10) {
        row = 0;
        writer.newPage();
      }
    }
  }
  p.end();
  return msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  bench::LargeFolderRun run(argc, argv, bench::defaultWork("labels").c_str());
  run.events = 0;
  run.memoLength = 0;   // the third and fourth arguments are the labels and rounds here
  const int labels = argc > 3 ? std::atoi(argv[3]) : 10000;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  ui::Application app(argc, argv);
  if (!run.prepareFolders(argv[0])) return 1;
  fillAddresses(run.large);
  dbe::AliasRegistry::add("OMBRX", "PARADOX", run.large.toStdString());
  auto contacts = dbe::Session::instance().databaseAt(run.large.toStdString()).table(tables::kContact);
  contacts->open();
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  auto settings = dbe::Session::instance().databaseAt(run.large.toStdString()).table(tables::kSettings);
  settings->open();
  settings->first();

  const QString ours = run.work + QStringLiteral("/WRD.DBF"), bare = run.work + QStringLiteral("/bare.dbf");
  std::vector<double> tOurs, tBare;
  int rows = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    rows = writeOurs(*contacts, *settings, ours);
    tOurs.push_back(msSince(t0));
    t0 = Clock::now();
    writeBare(*contacts, bare);
    tBare.push_back(msSince(t0));
  }
  const double w1 = median(tOurs), w0 = median(tBare);
  std::printf("label data file, %d contacts: ours %.0f ms, bare SQLite and shapelib loop %.0f ms\n", rows, w1, w0);
  bench::atMost("label data file against bare SQLite and shapelib", w1 / w0, 2, "x");

  MemoryRows memory(labels);
  TMailLabel sheet;
  setAvery(sheet.LabelDefinition());
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(10);
  sheet.setLabelFont(font);
  sheet.rows = &memory;
  std::vector<double> pOurs, pBare;
  for (int r = 0; r < rounds; ++r) {
    pOurs.push_back(printOurs(sheet, run.work + QStringLiteral("/ours.pdf")));
    pBare.push_back(printBare(memory, font, run.work + QStringLiteral("/bare.pdf")));
  }
  const double p1 = median(pOurs), p0 = median(pBare);
  std::printf("printing %d labels to PDF: ours %.0f ms, straight QPdfWriter %.0f ms\n", labels, p1, p0);
  bench::atMost("label printing against straight QPdfWriter", p1 / p0, 2, "x");
  return bench::exitStatus();
}
