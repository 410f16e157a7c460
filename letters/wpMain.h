#pragma once
// TfrmWPmain: the built-in word processor. It edits form letters, whose merge
// fields are insert points, test-merges a form against the current contact,
// merges one letter for the current contact, merges the form for every
// contact of the contact cursor into one document (logging a LETTER event per
// contact when asked), and opens any other document as plain rich text.
// Beside it floats the quick list (TfrmWPPopup) with the merge fields and the
// merge button. The launcher (Mmfuncs) creates it, sets one mode, shows it
// modally and frees it.
//
// While the window is open it holds a shared advisory lock on its document,
// so the form-letter catalogue sees the file in use.
#include "letters/wpModes.h"

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QMenuBar;
class QStatusBar;
class QTabBar;
class QTextCursor;
class QTextDocument;
class QToolBar;
class TfrmWPPopup;

namespace dbe {
class Cursor;
}

namespace ui::richtext {
class RichEditor;
class Ruler;
}  // namespace ui::richtext

namespace wpmain {

// Where the merges read and log: the contact cursor whose rows are merged,
// the event cursor letters are logged through, and the template and where of
// a logged letter. The window fills it from the main window.
struct MergeSource {
  dbe::Cursor* contacts = nullptr;
  dbe::Cursor* events = nullptr;
  QString logTemplate;
  QString logSummary;
};
MergeSource MainWindowSource();

// The text an insert point merges as: "Long filename" the document's path,
// "Short filename" its file name, any other text with its merge-field markers
// replaced for the contact the cursor stands on.
QString TextToInsert(const QString& text, const QString& documentFile, const dbe::Cursor* contact);

// The position of the previous (or next) insert point from the caret: the
// search starts one place before (after) it. -1 when there is none.
int AdjacentInsertPoint(const QTextDocument& doc, int caret, bool forward);

// Turns every selected character that lies outside insert points to upper
// (or lower) case, ASCII letters only, keeping each character's format.
void ChangeSelectionCase(QTextCursor& cursor, bool upper);

}  // namespace wpmain

class TfrmWPmain : public QDialog, public wpmain::Modes {
  Q_OBJECT

 public:
  explicit TfrmWPmain(QWidget* parent = nullptr);
  ~TfrmWPmain() override;

  // Set before showing, with the modes (editForm, plainDocument, ...).
  QString documentFile;
  wpmain::MergeSource source;

  ui::richtext::RichEditor* WPRichText1;   // the form
  ui::richtext::RichEditor* AllRTFText;    // the merged text
  QTabBar* TabSet1;                        // "Form", "Merged Text"
  QTextDocument* Backup;
  QToolBar* WPToolBar1;
  ui::richtext::Ruler* WPRuler1;
  QStatusBar* WPAltStatusBar1;
  QLabel *lblPage, *lblLine, *lblFile, *lblCounter;
  QMenuBar* MainMenu;
  QAction *mnuSave, *mnuGraphic, *mnuPrint, *mnuExit;
  QAction *mnuCopy, *mnuCut, *mnuPaste, *mnuUpper, *mnuLower, *mnuSpell;
  QAction *mnuCreateTable, *mnuChangeBorder, *mnuPageSize, *mnuSpacing;
  QAction* CreateTable;   // the tool bar's button

  TfrmWPPopup* quickList() const { return popup_; }
  // Contacts merged by the last merge.
  int mergedCount() const { return count_; }

  void FormShow();
  // The quick list's actions.
  void insertField(int position);
  void mergeAll();
  void moveToInsertPoint(bool forward);
  void viewForm();
  void insertPageBreak();

  // The menu.
  bool saveFile();
  void insertGraphicFile();
  void printVisible();
  void copyText();
  void cutText();
  void pasteText();
  void toUpper();
  void toLower();
  void spellCheck();
  void createTable();
  void changeBorder();
  void pageSize();
  void spacing();

  // The editor showing now (the form while the tab set shows the form tab).
  ui::richtext::RichEditor* visibleEditor() const;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenu();
  void saveFileAction();
  void tabChanged(int index);
  void selectTab(int index);
  void mergeOnce();
  void mergeEveryContact();
  void updateCaretPlace();
  void editStateChanged();
  bool saveEditor(ui::richtext::RichEditor* editor);
  // Whether the document opened for editing (not a merge's copy) may be
  // saved under documentFile: true when it is
  // still the file this window holds, or when another program moved that
  // file into a letter folder (documentFile then names it there, and a box
  // says so); false after a box saying why not.
  bool followDocument();
  bool loadDocument(ui::richtext::RichEditor* editor);
  void lockDocument();
  void unlockDocument();
  void openLink(const QString& anchor, const QString& text);

  TfrmWPPopup* popup_ = nullptr;
  bool popupShown_ = false;
  bool popupExists_ = false;
  bool shownOnce_ = false;
  int count_ = 0;
  int lockFd_ = -1;
};
