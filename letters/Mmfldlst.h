#pragma once
// TfrmMMFieldList: the modal list of merge fields ("List of mail/merge
// fields"). Each line is a marker, "{{" + caption + "}}", followed, after a
// tab, by what the field holds when its name does not tell: the field's
// caption in the current logical database in parentheses, or "City/State/Zip",
// "Current date", "Current time", "Current Date (long format)". MailAddr and
// SecondAddr are not listed (their values run over several lines); the
// printout names them at its end.
//
// OK (or a double click) gives the chosen line up to its tab in chosenField.
// Print writes the list as shown, as MergeFieldPrintLines lays it out, in
// Courier 10 to the printer or PDF file the user chooses.
#include <QDialog>
#include <QString>
#include <QStringList>

class QDate;
class QListWidget;
class QPushButton;
class QToolButton;
namespace dbe {
class Cursor;
}

class TfrmMMFieldList : public QDialog {
  Q_OBJECT

 public:
  // The captions come from the logical database's row and the settings row
  // (either may be null: the fields' own names are shown).
  TfrmMMFieldList(QWidget* parent, const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow);

  // ---- result ----
  QString chosenField;

  QListWidget* ListBox1;
  QToolButton* sbSort;
  QPushButton* btOK;
  QPushButton* btCancel;
  QPushButton* btPrint;

  void FormShow();
  void sbSortClick();
  void ListBox1Click();
  void btOKClick();
  void btPrintClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillList();
  const dbe::Cursor* databaseRow_;
  const dbe::Cursor* settingsRow_;
};

// The lines of the list in table order (see above).
QStringList MergeFieldListLines(const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow);
// The printout of the list lines as plain text lines: the heading for the
// logical database and the date, two empty lines, each line "%-25s" (without
// a tab) or "%-25s %s" (the marker, the text after the tab), an empty line,
// and the two multi-line merge fields.
QStringList MergeFieldPrintLines(const QStringList& listLines, const QString& database, const QDate& today);

// The quick-pick window's Fields button: the list over the main window's
// rows, with the screen fonts. True and the chosen marker after OK.
bool ShowMergeFieldList(QWidget* parent, QString& chosenField);
