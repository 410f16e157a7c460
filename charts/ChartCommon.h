#pragma once
// What the chart windows share: what they need of the main window, the walks
// over the contacts of a scope, and the pieces of their layout (rows of
// meters, the filter panel, printing the window's image).
#include <QColor>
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
// Turns the empty parts of the meters white (their shadow colours are set again
// by their owner afterwards).
void WhitenMeters(const std::vector<MeterBar*>& meters);

}  // namespace charts
