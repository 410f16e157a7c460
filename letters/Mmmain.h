#pragma once
// TfrmMMMain, the mail-merge window: the user picks a form letter of the
// current logical database and merges it, either into one letter for the
// current contact (a quick letter, mergeMode 0) or into one document for
// every contact of the main window's contact cursor (a group merge,
// mergeMode 3). It prepares the letter copy or the group copy, asks for the
// mailing description, arms the merge server's items for the word-processor
// macros, records the letters sent and hands the document to
// LaunchWordProcessor.
//
// The main window reaches it through QuickLetterAction (Activities > "&Write
// a letter", F6 of the first bank, the event editor's "Write letter now") and
// GroupMailMerge (Activities > "&Mail merge", F6 of the second bank).
#include <QDialog>
#include <QString>

#include <memory>

class QKeyEvent;
class QLabel;
class QPushButton;
class QTime;
class TAnimated;
class ContactScreen;
class TWinPlace;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
class DbGrid;
}  // namespace ui::data

namespace mmmain {

// The help contexts of the window: a group merge and one letter.
inline constexpr int kGroupHelp = 6100;
inline constexpr int kLetterHelp = 5135;
// WordPerfect 6.1 merges at most this many contacts without asking.
inline constexpr int kWordPerfectLimit = 400;

// The form letters' extension: ".frm" when an external word processor is
// chosen (WordProc above 0), ".rtf" for the built-in one.
QString FormExtension(int wordProcessor);
// A FILES.DB row is listed when its Path and the form folder are the same
// folder (compared as clean paths, exactly: folders that differ in case or
// punctuation are different folders) and its Name, lower-cased, contains the
// form extension.
bool ListsForm(const QString& path, const QString& name, const QString& formFolder, const QString& formExt);
// Shows only the rows of `files` that ListsForm lists.
void FilterForms(dbe::Cursor& files, const QString& formFolder, const QString& formExt);
// Letters get short names when the settings file forces them or the word
// processor is Word 6 (1) or WordPerfect 6.1 (3).
bool UseShortNames(bool forced, int wordProcessor);
// Makes the group copy of `formFile` for a merge started at `now`: "MR" +
// hour + minute + second (no leading zeros) + ".DOC" in the form folder. The
// name is made new: an earlier copy, or anything else that has the name (a
// link too), is never replaced or written through; the time moves on a
// second at a time to a free name. `document` gets the name made (or, when
// no copy could be made, the name last tried). The form is read as a file
// of a shared folder (utility::OpenSharedFile): when it is refused (another
// user's link) or missing, nothing is copied and `notRead` gets the reason.
bool MakeGroupCopy(const QString& formFile, const QString& formFolder, const QTime& now, QString& document,
                   QString* notRead = nullptr);

}  // namespace mmmain

class TfrmMMMain : public QDialog {
  Q_OBJECT

 public:
  TfrmMMMain(ContactScreen& main, QWidget* parent = nullptr);
  ~TfrmMMMain() override;

  // ---- set by the caller before showing ----
  int mergeMode = 0;     // 0 one letter to the current contact, 3 a group of contacts
  QString formExt;       // ".frm" or ".rtf"
  QString formPath;      // the current logical database's form folder

  // ---- read back by the caller ----
  // A merge was handed to the word processor (the window closed with OK).
  bool merged = false;
  // The group merge went to a word processor of another program: its macros
  // walk the contacts over the merge server, which puts the filter back at
  // the end of the walk.
  bool handedToPeer = false;

  std::unique_ptr<dbe::Cursor> tblFiles;   // FILES.DB, the form folder's forms
  ui::data::DataSource* dsFiles;
  ui::data::DbGrid* wwDBGrid1;
  QPushButton *btMerge, *btProperties, *btClose, *btHelp;
  TAnimated* anLetter;
  QLabel* imMany;
  TWinPlace* WinPlace1;
  bool forceShortNames = false;

  void FormShow();
  void btMergeClick();
  void btPropertiesClick();
  void btHelpClick();
  void FormClose();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  // The group's questions: the filter, the WordPerfect limit, the
  // description. False when one of them was cancelled.
  bool askGroupQuestions(QString& description, bool& logging);
  QString rowText(const char* field) const;
  // A letter or digit typed without Shift, Alt or Ctrl moves to the first
  // form whose name comes at or after it; any other key clears the search
  // letter.
  bool searchKey(QKeyEvent* event);

  ContactScreen& main_;
  bool running_ = false;
  bool shown_ = false;
  bool closed_ = false;
  QString searchLetter_;
};

// Activities > "&Write a letter", F6 of the first bank and the event editor's
// "Write letter now": the window for one letter to the current contact, or
// the folders dialog while the form and letter folders are not valid. True
// when a letter was merged.
bool QuickLetterAction(ContactScreen& main);
// Activities > "&Mail merge" and F6 of the second bank: the window for a
// group of contacts. Afterwards the main window shows its contact and filter
// as before (when the merge ran here; a word processor of another program
// walks the contacts over the merge server, which puts the filter back).
void GroupMailMerge(ContactScreen& main);
