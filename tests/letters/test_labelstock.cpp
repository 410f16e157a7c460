// Labels on their stock: every delivered label format printed to a PDF puts
// its labels where the stock's own margins put them, and a format whose sizes
// or counts no sheet holds is refused.
#include "LettersFixture.h"
#include "PdfText.h"
#include "TestEnv.h"
#include "letters/Lbldef.h"
#include "letters/Maillbl.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QDir>

#include <limits>

namespace {

using letterstest::LettersTest;

// One label per row, its first line "Lab<n>" and an address under it.
class NumberedRows : public LabelRows {
 public:
  explicit NumberedRows(int count) : count_(count) {}
  bool isOpen() const override { return true; }
  void first() override { at_ = 1; }
  void next() override { ++at_; }
  bool eof() const override { return at_ > count_; }
  QString line(int index) const override {
    return index == 0 ? QStringLiteral("Lab%1").arg(at_) : index < 3 ? QStringLiteral("Street%1").arg(index) : QString();
  }

 private:
  int count_ = 0, at_ = 1;
};

std::optional<testenv::PdfWord> word(const QList<testenv::PdfWord>& words, const QString& text) {
  for (const testenv::PdfWord& w : words)
    if (w.page == 1 && w.text == text) return w;
  return std::nullopt;
}

}  // namespace

TEST_F(LettersTest, EveryDeliveredLabelFormatPrintsOnItsStock) {
  auto formats = OpenLabelDefinitions();
  int checked = 0;
  for (formats->first(); !formats->eof(); formats->next()) {
    const QString name = QString::fromStdString(formats->fieldByName("Label Name").asString());
    EXPECT_EQ(LabelRowProblem(*formats), QString()) << qPrintable(name);
    TMailLabel sheet;
    ASSERT_TRUE(sheet.LabelDefinition().readRow(*formats)) << qPrintable(name);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(10);
    sheet.setLabelFont(font);
    const TLabelDefinition& def = sheet.LabelDefinition();
    const int count = def.LabelsAcross() * def.LabelsDown();
    NumberedRows rows(count);
    sheet.rows = &rows;

    ui::print::PrintChoice choice;
    choice.pdfPath = QDir(testenv::scratchDir()).filePath(QStringLiteral("labels.pdf"));
    ui::print::PrintJob job(choice);
    ui::print::PageRecorder pages(job.pageLayout(), job.resolution());
    ASSERT_EQ(sheet.PrintLabels(pages), count);
    job.print(pages);
    // Labels are placed from the paper's edges: within the paper, readable.
    testenv::expectPrintedPages(choice.pdfPath, testenv::wholePaper(), name);

    // The first and the last label's text: the stock's margin, the label's
    // place on the sheet and the text's inset, from the paper's edges.
    const QList<testenv::PdfWord> words = testenv::pdfWords(choice.pdfPath);
    const double res = job.resolution();
    for (int n : {1, count}) {
      const int row = (n - 1) / def.LabelsAcross(), column = (n - 1) % def.LabelsAcross();
      const QRect label = maillbl::LabelRect(def, res, res, row, column);
      const auto found = word(words, QStringLiteral("Lab%1").arg(n));
      ASSERT_TRUE(found) << qPrintable(name) << " " << n;
      const double inset = maillbl::kInset * 72.0 / maillbl::kLayoutDpi;   // points
      EXPECT_NEAR(found->box.left(), label.x() * 72.0 / res + inset, 1.0) << qPrintable(name) << " " << n;
      EXPECT_NEAR(found->box.top(), label.y() * 72.0 / res + inset, 1.0) << qPrintable(name) << " " << n;
    }
    ++checked;
  }
  EXPECT_GE(checked, 12);
}

TEST_F(LettersTest, ALabelFormatNoSheetHoldsIsRefusedByName) {
  // The delivered "Address 1 x 4 in, 20 per sheet" with one value changed.
  struct Case {
    const char* field;
    double value;
    bool refused;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{"Horizontal Gap", 1e22, true},   {"Across", 13e6, true},     {"Down", -1, true},
                        {"Width", -0.5, true},            {"Left Margin", nan, true}, {"Height", 9, false},
                        {"Across", 24, true},             {"Across", 0, false},       {"Vertical Gap", 10, true},
                        {"Top Margin", 100, true},        {"Left Margin", 91.6, false}};
  const QString name = QStringLiteral("Address 1 x 4 in, 20 per sheet");
  auto formats = OpenLabelDefinitions();
  ASSERT_TRUE(formats->findKey({dbe::Value(name.toStdString())}));
  const LabelRowValues delivered = ReadLabelRow(*formats);
  for (const Case& c : cases) {
    LabelRowValues v = delivered;
    const std::string field = c.field;
    if (field == "Horizontal Gap") v.hgap = c.value;
    if (field == "Vertical Gap") v.vgap = c.value;
    if (field == "Width") v.width = c.value;
    if (field == "Height") v.height = c.value;
    if (field == "Left Margin") v.left = c.value;
    if (field == "Top Margin") v.top = c.value;
    if (field == "Across") v.across = static_cast<int64_t>(c.value);
    if (field == "Down") v.down = static_cast<int64_t>(c.value);
    const QString problem = LabelRowProblem(name, v);
    EXPECT_EQ(!problem.isEmpty(), c.refused) << c.field << " " << c.value;
    if (c.refused) {
      EXPECT_TRUE(problem.contains(QLatin1Char('"') + name + QLatin1Char('"'))) << qPrintable(problem);
    }
  }

  // A stored row out of range leaves the definition as it was.
  formats->edit();
  formats->fieldByName("Horizontal Gap").setAsFloat(1e22);
  formats->post();
  TLabelDefinition def;
  def.setLabelsAcross(3);
  EXPECT_FALSE(def.readRow(*formats));
  EXPECT_EQ(def.LabelsAcross(), 3);
  EXPECT_FALSE(LabelRowProblem(*formats).isEmpty());
}
