#pragma once
// What the chart windows share: what they need of the main window, the walks
// over the contacts of a scope, and the pieces of their layout (rows of
// meters, the filter panel, printing the window's image).
#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QFrame;
class QGridLayout;
class QLabel;
class QToolButton;
class QWidget;
class MeterBar;

namespace dbe {
class Cursor;
class Database;
class RowView;
}  // namespace dbe

// What a chart needs of the main window; each may be left empty.
struct ChartHandovers {
  dbe::Database* db = nullptr;   // the data folder's tables
  QString currentDB;
  bool showHint = true;
  // The current contact of the main window (its Recno) and its name as
  // first name, last name and company.
  std::function<QString()> contactRecno;
  std::function<QString()> contactWho;
  // Moves the main window's contact: 0 first, 1 prior, 2 next, 3 last.
  std::function<void(int how)> moveContact;
  // The active contact filter's row test; true for every row while no
  // filter is active.
  std::function<bool(const dbe::RowView&)> contactFilter;
  // The filter panel's text: the active filter's name or "No filter selected".
  std::function<QString()> filterText;
  // The filter picker; true when a filter was chosen.
  std::function<bool(QWidget* owner)> pickFilter;
  std::function<void(int context)> showHelp;
  // Screen fonts and hints for the windows a chart opens.
  std::function<void(QWidget*)> applyFonts;
};

namespace charts {

// Called on each row of a walk with the rows handled so far; false stops it.
using Step = std::function<bool(int64_t rows)>;
// The step of a contact walk: on the tenth row, and on every tenth row after
// once 10 ms have passed since it last did, shows the rows walked (show, may
// be empty) and lets pending messages run; false once an abort has been
// asked for.
Step PacedStep(std::function<void(int64_t rows)> show);
using RecnoSet = std::unordered_set<std::string>;
using RowTest = std::function<bool(const dbe::RowView&)>;

// The names of the logical databases in DATABASE.DB order.
QStringList DatabaseNames(dbe::Database& db);

// A CONTACT.DB cursor of its own on the contacts of logical database `dbName`
// (every contact when empty) passing `test` (when set), in index order.
std::unique_ptr<dbe::Cursor> OpenContacts(dbe::Database& db, const QString& dbName, const RowTest& test);
// The keys of those contacts, gathered in one pass.
RecnoSet ContactKeys(dbe::Database& db, const QString& dbName, const RowTest& test);

// A row of `count` vertical meters with count labels above them and one or
// two label rows below, added to `grid` from row `row` on.
struct MeterRow {
  std::vector<MeterBar*> bars;
  std::vector<QLabel*> counts, upper, lower;
};
MeterRow AddMeterRow(QWidget* owner, QGridLayout* grid, int row, int count, const QStringList& fixedUpper,
                     bool withLower);
void ColorMeters(const std::vector<MeterBar*>& bars, const QColor& used, const QColor& shadow);

// The period pages' panel: 18 meters with their count and period labels, the
// navigation buttons and the marks for more in the past and in the future
// (hidden at first).
struct PeriodPanel {
  QFrame* panel = nullptr;
  MeterRow bars;
  QToolButton *sbPast = nullptr, *sbFuture = nullptr, *sbNow = nullptr, *sbPastPast = nullptr,
              *sbFutFuture = nullptr;
  QLabel *imLeft = nullptr, *imRight = nullptr;
};
PeriodPanel MakePeriodPanel(QWidget* owner, const char* pastHint, const char* nowHint, const char* futureHint);
// The day-of-week panel ("Sun" to "Sat") and the hour panel ("M", "1".."11",
// "N", "1".."11" over `caption`).
QFrame* MakeWeekdayPanel(QWidget* owner, MeterRow& bars);
QFrame* MakeHourPanel(QWidget* owner, const QString& caption, MeterRow& bars);

// The filter panel: the filter's name on yellow, or "No filter selected" on
// the button face.
void ShowFilterName(QFrame* back, QLabel* panel, const QString& name);
inline constexpr const char* kNoFilter = "No filter selected";
inline constexpr const char* kFilterHint = "Current filter (click to activate)";

// Prints the window's image; whiten(true) turns its panels and the empty parts
// of its meters white, whiten(false) brings the colours back.
bool PrintWindow(QWidget* window, const std::function<void(bool white)>& whiten);
// Turns the widgets' background white, or back to the button face.
void WhitenWidgets(const std::vector<QWidget*>& widgets, bool white);
// Turns the empty parts of the meters white, or back to the window's
// background.
void WhitenMeters(const std::vector<MeterBar*>& meters, bool white);

// A chart window: FormShow runs at its first show, a click on its filter
// panel runs pnlFilterClick, and its walks end before it closes: Close,
// Escape or the title bar during a walk ask the walk to stop (stopWalk), and
// the window closes as soon as the walk has ended.
class ChartDialog : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  virtual void FormShow() {}
  virtual void pnlFilterClick() {}
  bool walking() const { return walking_; }
  // True once a close was asked during the walk.
  bool closeAsked() const { return closeAsked_; }

 protected:
  void beginWalk();
  // Ends the walk; false when the window closed because that was asked meanwhile.
  bool endWalk();
  virtual void stopWalk() {}
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  // The label whose click picks a filter.
  void watchFilterPanel(QLabel* panel);

 private:
  QLabel* filterPanel_ = nullptr;
  bool shown_ = false, walking_ = false, closeAsked_ = false;
  int closeResult_ = 0;
};

}  // namespace charts
