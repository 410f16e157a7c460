#pragma once
// The Reports window: the report definitions of the data folder listed by
// title, the destination, the report font, the detail of a contact's
// identity block and the sort order; OK runs the chosen report (filter
// picker, title, status window, then the preview or the printer).
#include <QDialog>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TAnimated;
class ContactScreen;

namespace dbe {
class Cursor;
}

namespace report {

// One listed definition.
struct ReportFile {
  QString title, type, name;   // name lower-cased, as listed
  QString path;                // the file itself
};

// The first two lines of a definition; false (after the reader's message)
// when they cannot be read.
bool getDescription(const QString& path, QString& title, QString& type);
// The "*.rpt" files of the folder (any letter case) whose first two lines
// can be read, sorted by title without regard to case.
QList<ReportFile> ListReportFiles(const QString& folder);
// Type-ahead: the row after `current` (wrapping round) whose title starts
// with `letter`, upper and lower case alike; -1 when none.
int TypeAheadRow(const QList<ReportFile>& rows, int current, QChar letter);

}  // namespace report

class TfrmReport : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmReport(ContactScreen& main, QWidget* parent = nullptr);
  ~TfrmReport() override;

  bool reportsReady = false;
  bool detailName = true, detailCompany = true, detailPhone = false, detailAddress = false;

  QTableWidget* grid;
  QLabel* lblCount;
  TAnimated* anPrinter;
  QRadioButton *rbScreen, *rbPrinter;
  QComboBox* CBdestination;
  QLabel* LblFont;
  QPushButton* btFont;
  QCheckBox *cbName, *cbCompany, *cbAddress, *cbPhone;
  QComboBox* cbPriority;
  QPushButton *btSort, *btOk, *btQuit, *btHelp, *btPrintSetup;
  QLabel* lblSort;

  QList<report::ReportFile> files;
  QFont reportFont;
  QColor reportColor;
  int printerNumber = -1;

  bool LoadIntoGrid();
  void FormShow();
  void FormClose();
  void btFontClick();
  void cbNameClick();
  void gridSelectCell(int row);
  // The main window's change-index choice; the label shows the new order.
  void btSortClick();
  void btOKClick();
  // Runs the loaded definition: destination 1 prints, any other previews.
  void showreport(int destination);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  ContactScreen& main_;
  std::unique_ptr<dbe::Cursor> wwTblevent_;
  QString folder_;
  QString previousHelpFile_;
  bool closed_ = false;
};

// "Select Contact or Event Filter".
class Tfrmfltpick1 : public QDialog {
  Q_OBJECT
 public:
  Tfrmfltpick1(ContactScreen& main, bool hasContactFields, bool hasEventFields, const QString& eventKind,
               QWidget* parent = nullptr);
  QLabel *lblContactfilter, *lblEventFilter;
  QPushButton *btContactFilter, *btEventFilter, *btAll, *BitBtn1, *btHelp;
  QCheckBox* cbALL;

  void btContactFilterClick();
  void btEventFilterClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void showContactFilter();
  ContactScreen& main_;
  QString kind_;
};

// "Report Title": the title of the run, changed or not.
class TfrmReportTitle : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmReportTitle(const QString& title, QWidget* parent = nullptr);
  QLineEdit* Edit1;
  QPushButton* btOK;
};

// Runs the Reports window from the main window (nothing when no definition
// can be listed) and gives the contact cursor its index and row back.
void ReportsAction(ContactScreen& main);
