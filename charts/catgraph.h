#pragma once
// The category chart (TfrmCatGraph, "Category graph"): how many contacts of
// the current logical database (with the active contact filter) carry each
// of the 32 categories. Nothing is counted until "&Count" is pressed.
//
// The counting rules live in the catgraph namespace, on a CONTACT.DB cursor
// of its own.
#include "charts/ChartCommon.h"

#include <QDialog>

#include <array>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace catgraph {

inline constexpr int kCategories = 32;
// 'A'..'Z' are 1..26, '0'..'5' are 27..32; 0 for any other character.
int CatToIndex(QChar code);
QChar IndexToCat(int index);

struct Counts {
  std::array<int, kCategories + 1> count{};   // index 1..32
  int maximum = 0;
  bool aborted = false;
};
// Adds one to each category the text names (a code named twice counts once).
void countCategory(Counts& counts, const QString& category);
// Counts the contacts the cursor shows, from its first row.
Counts CountCategories(dbe::Cursor& contacts, const charts::Step& step);

// The scale: the texts of the four marks (quarter, half, three quarters,
// maximum), an empty text for a hidden mark.
std::array<QString, 4> ScaleTexts(int maximum);
// The meter of one category: count x 100 div maximum, at least 2 for a
// category with contacts.
int PlotValue(int count, int maximum);

}  // namespace catgraph

class TfrmCatGraph : public charts::ChartDialog {
  Q_OBJECT
 public:
  explicit TfrmCatGraph(const ChartHandovers& handovers, QWidget* parent = nullptr);
  ~TfrmCatGraph() override;

  catgraph::Counts counts;
  QStringList categoryNames;   // Cat1..Cat32 of the current logical database

  // ---- components ----
  charts::MeterRow meters;   // gr1..gr32 with the code labels
  QLabel* lbl[catgraph::kCategories];
  QLabel *lblQ[4], *lbl1Q[4];
  QFrame *pnlBottom, *pnlBackFilter, *pnlChart;
  QLabel* pnlFilter;
  QPushButton *btCount, *btPrint, *btClose, *btHelp;
  QToolButton* SpeedButton1;

  // ---- handlers ----
  void FormShow() override;
  void FormClose();
  void btCountClick();
  void pnlFilterClick() override;
  void btPrintClick();
  void btHelpClick();

  // ---- methods ----
  void initCountArray();
  void setupCategoryLabels();
  void computeMaxCount();
  void PlotOneValue(int n);
  void toggleFilterGlyph();
  QString IndexToCatName(int n) const;

 protected:
  void stopWalk() override;
  void done(int r) override;

 private:
  void buildWindow();
  void whiten(bool white);
  ChartHandovers h_;
  bool closed_ = false;
};
