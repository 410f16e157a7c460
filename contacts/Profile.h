#pragma once
// The profile view: the main window's contacts one at a time in a compact,
// read-only layout, browsing the main window's own contact and event cursors.
#include <QDialog>
#include <QList>
#include <QStringList>

class QKeyEvent;
class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;
class TfrmMain;
class TWinPlace;

namespace dbe {
class Cursor;
}
namespace ui::data {
class DbEdit;
class DbGrid;
class DbMemo;
class DbNavigator;
}  // namespace ui::data

// ---- rules ----
inline constexpr int kProfileBioRows = 45;    // entries of grid1 below its title
inline constexpr int kProfileUserRows = 30;   // entries of grid2 below its title
// grid1's entries: the named categories of the contact, then its non-empty
// phones, faxes and e-mail addresses ("phone1" ... "email3").
QList<QStringList> ProfileBioEntries(const dbe::Cursor& contact, const dbe::Cursor* database);
// grid2's entries: the user, date, number and money fields that the logical
// database labels and the contact fills, as the label and the value's text.
QList<QStringList> ProfileUserEntries(const dbe::Cursor& contact, const dbe::Cursor* database);
// A stored splitter position: above 99 it stands, anything else is `fallback`.
int ProfileSplitterPosition(int stored, int fallback);

class TfrmProfile : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmProfile(TfrmMain& main);
  ~TfrmProfile() override;

  ui::data::DbEdit *edFirst, *edLast, *edCompany, *edCity, *edState, *edZip;
  QTableWidget *grid1, *grid2;
  ui::data::DbMemo *DBMemo2, *DBMemo1;
  ui::data::DbGrid* dbGrid;
  ui::data::DbNavigator* Nav1;
  QLabel* pnlFilter;
  QPushButton *btClose, *btHelp;
  QSplitter *OvcSplitter1, *OvcSplitter2;

  void contactChanged();
  void pnlFilterClick();
  void showFilter();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool pageKey(QKeyEvent* e);   // PgUp, PgDn with or without Ctrl: true when taken
  void readSplitters();
  void writeSplitters();
  TfrmMain& main_;
  TWinPlace* WinPlace1;
  bool shown_ = false;
};

// View > Contact profile.
void ShowProfile(TfrmMain& main);
