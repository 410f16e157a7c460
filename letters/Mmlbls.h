#pragma once
// TfrmMMLabels, "Mailing Labels": prints mailing labels, one for every contact
// the main window's contact table shows after an optional change of filter
// (Merge), or a number of labels of the current contact (Sheet). It writes the
// label data file, opens the label preview, which prints, and after a printed
// merge records a history note (a completed LETTER) for each contact.
//
// One run of labels at a time uses the data folder's label data file: a run
// holds it from writing the file until its preview closes, and a run of
// another copy of the program meanwhile says so and stops.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TAnimated;
class ContactScreen;

namespace dbe {
class Cursor;
}

namespace mmlbls {

// "3 down 2 across (6 per sheet)"; the part in brackets only for more than
// one label a sheet.
QString LabelsPerSheetText(int down, int across);
// The tractor-feed notice for a format: the page height is (height + vertical
// gap) x down, the width (width + horizontal gap) x across, in inches.
QString TractorFeedNotice(double height, double verticalGap, int down, double width, double horizontalGap,
                          int across);
// The label data file of the data folder.
QString LabelDataFilePath();

// The address a contact's label carries: the text of `field` (MailAddr or
// SecondAddr) of the contact row, or, when that is blank and the settings row
// is given, the address built from the contact's fields with the settings'
// formats (no format asked for).
QString LabelAddress(const dbe::Cursor& contact, const char* field, const dbe::Cursor* settingsRow);
// Appends the label of the contact row to the open label data file, the
// comment merged for that contact; false when the file refused it.
bool AppendContactLabel(const dbe::Cursor& contact, const char* field, const QString& comment, int position,
                        const dbe::Cursor* settingsRow);
// Appends the label of every contact `contacts` shows, from its first row to
// its end, to the open label data file, as AppendContactLabel does; the walk
// reads many rows per statement and only the fields the labels use.
// `step`(labels written so far) runs before each contact; false stops the
// walk there. The labels written, or -1 once the file refused one.
int AppendContactLabels(dbe::Cursor& contacts, const char* field, const QString& comment, int position,
                        const dbe::Cursor* settingsRow, const std::function<bool(int)>& step);

// Holds the label data file of the data folder for one run: a lock on the
// file "WRD.DBF.lock" beside it, reached through the data folder (see
// acquire()), which every program on the folder sees.
class LabelRunLock {
 public:
  LabelRunLock();
  LabelRunLock(const LabelRunLock&) = delete;
  LabelRunLock& operator=(const LabelRunLock&) = delete;
  ~LabelRunLock();
  // False, after the message, when another run holds the file. A folder where
  // no lock can be made is left to the file's own creation to report.
  bool acquire(QWidget* parent = nullptr);
  void release();

 private:
  int fd_ = -1;
};

}  // namespace mmlbls

class TfrmMMLabels : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmMMLabels(ContactScreen& main, QWidget* parent = nullptr);
  ~TfrmMMLabels() override;

  QButtonGroup* RGPType;     // 0 "&Laser", 1 "&Tractor Feed"
  QComboBox* cbWhich;        // 0 "Mailing Address", 1 "Secondary Address"
  QListWidget* LBLabelType;  // the label formats of the printer type
  QPushButton *btSheet, *btOK, *BtnCancel, *btHelp;
  TAnimated* aniLabel;
  QLineEdit* Edit1;          // the mailing description of the running merge (hidden)

  // Contacts walked into the label data file by the last merge.
  int labelsWritten = 0;

  void FormShow();
  void RGPTypeClick();
  void FormClose();
  void btHelpClick();
  void btOKClick();
  void btSheetClick();

  void FillLabelBox(bool continuousFeed);
  bool CheckLabelSelection();
  // Writes the label data file (writeFile) or records the history notes
  // (logHistory) for the current contact (oneContact, `copies` labels) or
  // for the contacts of the main window's table.
  void createWordDBFFile(const QString& fileName, bool logHistory, const char* addressField,
                         const QString& comment, int commentPosition, bool writeFile, bool oneContact,
                         int copies);

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  const char* addressField() const;
  bool askComment(QString& comment, int& position);
  // The preview of the selected format, of labels written with the comment
  // line `comment` at `position`; true when it printed.
  bool preview(const QString& comment, int position);
  ContactScreen& main_;
  bool shown_ = false;
};

// The main window's labels command: the window, with the contact table's
// position kept around it.
void ShowMailingLabels(ContactScreen& main);
