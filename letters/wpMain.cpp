/*
 * The built-in word processor window, which stacks a form editor and a merged-text editor. A
 * bottom tab bar switches between them, and the menu and toolbar act on whichever editor is
 * visible. On first show the document file is opened and held with a shared lock, read through
 * that descriptor, and its typed field markers are turned into insert points. Then, if asked, the
 * form is merged against the current contact or every contact, working from a cloned Backup copy.
 * A save first checks that the held file is still at its path and follows it if it has moved into
 * a letter folder. Closing asks whether to save, writes out the merged text, releases the hold and
 * completes contact moves that were waiting on the letter. The free functions in wpmain hold the
 * rules the window applies.
 */
#include "letters/wpMain.h"

#include "core/Common.h"
#include "core/ContactScreen.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Xfercont.h"
#include "letters/Mmfields.h"
#include "letters/mmNxtltr.h"
#include "core/windows/pabort.h"
#include "letters/wpDialogs.h"
#include "letters/wpPopup.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/SaveFile.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/richtext/InsertPointFormat.h"
#include "platform/ui/richtext/PrintDocument.h"
#include "platform/ui/richtext/RichEditor.h"
#include "platform/ui/richtext/RtfReader.h"
#include "platform/ui/richtext/TextMerge.h"
#include "platform/ui/spell/SpellDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QThread>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace text {
const char* const kCaption = "Ombrex Built-in Word Processor";
const char* const kAborted = "Merge operation aborted.  Not all contacts were merged";
const char* const kMerged = "There were %1 contacts merged";
const char* const kSaveChanges = "Save changes before exiting?";
const char* const kDocumentMoved = "%1 was moved to %2 by another program since it was opened here. It is saved there.";
const char* const kDocumentGone =
    "%1 was moved or deleted by another program since it was opened here, and is in no letter folder now. Nothing "
    "was saved: your changes are still in this window.";
const char* const kMerging = "Merging : ";
const char* const kNotInTable = "Place the caret in a table to change its border.";
const char* const kNoPicture = "The picture %1 could not be read.";
const char* const kPictureNotRead = "The picture %1 could not be read: %2.";
}  // namespace text

// Converts a UTF-8 literal to a QString for captions and messages.
QString tr8(const char* s) { return QString::fromUtf8(s); }

// Field captions in field-number order, so the entry at list index i belongs to field i + 1; the
// list is empty when there are no fields.
QStringList mergeFieldCaptions() {
  QStringList out;
  for (int i = 1; i <= mmfields::MergeFieldCount(); ++i) out << mmfields::MergeFieldCaption(i);
  return out;
}

// Unit factors: 72 points, 96 document units or 1440 twips make one inch, so a 1-point border is
// 96 / 72 ≈ 1.33 document units.
constexpr double kPointsPerInch = 72.0;
constexpr double kUnitsPerInch = 96.0;   // document units
constexpr double kTwipsPerInch = 1440.0;

}  // namespace

// ---- rules -------------------------------------------------------------------------------

namespace wpmain {

// Returns a default, empty source when there is no contact screen; otherwise the tables are
// borrowed as raw pointers and the contact screen keeps ownership.
MergeSource MainWindowSource() {
  MergeSource s;
  if (!contactScreen) return s;
  s.contacts = contactScreen->tblContact.get();
  s.events = contactScreen->tblEvent.get();
  s.logTemplate = contactScreen->mergeLogTemplate;
  s.logSummary = contactScreen->mergeLogSummary;
  return s;
}

// Two fixed field texts give the document's full path and its bare file name; any other text has
// its merge fields replaced from the contact row.
QString TextToInsert(const QString& text, const QString& documentFile, const dbe::Cursor* contact) {
  if (text == QLatin1String("Long filename")) return documentFile;
  if (text == QLatin1String("Short filename")) return QFileInfo(documentFile).fileName();
  return mmfields::ReplaceMergeFields(contact, text);
}

// Forward returns the first point positioned strictly after the caret, backward the last point
// strictly before it, and −1 when there is none. Example: with points at 5 and 12 and the caret at
// 5, forward gives 12 and backward gives −1.
int AdjacentInsertPoint(const QTextDocument& doc, int caret, bool forward) {
  const QList<ui::richtext::InsertPoint> points = ui::richtext::insertPoints(doc);
  if (forward) {
    for (const auto& ip : points)
      if (ip.position >= caret + 1) return ip.position;
    return -1;
  }
  for (qsizetype i = points.size() - 1; i >= 0; --i)
    if (points[i].position <= caret - 1) return points[i].position;
  return -1;
}

// Changes only ASCII letters and leaves characters inside insert points untouched. All changes
// form one edit block, so a single undo reverts them, and the selection is restored afterwards.
void ChangeSelectionCase(QTextCursor& cursor, bool upper) {
  if (!cursor.hasSelection()) return;
  QTextDocument* doc = cursor.document();
  const int start = cursor.selectionStart(), end = cursor.selectionEnd();
  cursor.beginEditBlock();
  for (int pos = start; pos < end; ++pos) {
    const QChar ch = doc->characterAt(pos);
    const bool lower = ch >= QLatin1Char('a') && ch <= QLatin1Char('z');
    const bool capital = ch >= QLatin1Char('A') && ch <= QLatin1Char('Z');
    if (!(upper ? lower : capital)) continue;
    if (ui::richtext::insertPointAt(*doc, pos).length > 0) continue;
    QTextCursor c(doc);
    c.setPosition(pos + 1);
    // A cursor's char format is that of the character just before it, so placing it at pos + 1
    // picks up the format of the letter being replaced and keeps its styling.
    const QTextCharFormat format = c.charFormat();
    c.setPosition(pos, QTextCursor::KeepAnchor);
    // ASCII upper and lower case are 32 apart: 'a' (97) minus 32 is 'A' (65).
    c.insertText(QString(QChar(ch.unicode() + (upper ? -32 : 32))), format);
  }
  cursor.endEditBlock();
  // Each character is replaced one for one, so the original start and end still span the same
  // text.
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
}

}  // namespace wpmain

// ---- the window --------------------------------------------------------------------------

TfrmWPmain::TfrmWPmain(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmWPmain"));
  setWindowTitle(tr8(text::kCaption));
  setMinimumSize(350, 350);
  move(2500, 2500);
  // The merge source is captured once, from the contact screen's state when the window is built.
  source = wpmain::MainWindowSource();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  MainMenu = new QMenuBar(this);
  layout->setMenuBar(MainMenu);

  WPToolBar1 = new QToolBar(this);
  layout->addWidget(WPToolBar1);
  // The form editor and the merged-text editor are both laid out in the same place; their
  // visibility decides which one the user sees.
  WPRichText1 = new ui::richtext::RichEditor(this);
  WPRichText1->setObjectName(QStringLiteral("WPRichText1"));
  AllRTFText = new ui::richtext::RichEditor(this);
  AllRTFText->setObjectName(QStringLiteral("AllRTFText"));
  WPRuler1 = new ui::richtext::Ruler(WPRichText1, this);
  layout->addWidget(WPRuler1);
  layout->addWidget(WPRichText1, 1);
  layout->addWidget(AllRTFText, 1);
  TabSet1 = new QTabBar(this);
  TabSet1->addTab(QStringLiteral("Form"));
  TabSet1->addTab(QStringLiteral("Merged Text"));
  TabSet1->setShape(QTabBar::RoundedSouth);
  layout->addWidget(TabSet1);
  WPAltStatusBar1 = new QStatusBar(this);
  lblPage = new QLabel(WPAltStatusBar1);
  lblLine = new QLabel(WPAltStatusBar1);
  lblFile = new QLabel(WPAltStatusBar1);
  lblCounter = new QLabel(WPAltStatusBar1);
  WPAltStatusBar1->addWidget(lblPage);
  WPAltStatusBar1->addWidget(lblLine);
  WPAltStatusBar1->addWidget(lblFile, 1);
  WPAltStatusBar1->addWidget(lblCounter);
  layout->addWidget(WPAltStatusBar1);
  // A placeholder copy of the form; mergeAll replaces it with a fresh clone before every merge.
  Backup = new QTextDocument(this);

  buildMenu();

  connect(TabSet1, &QTabBar::currentChanged, this, &TfrmWPmain::tabChanged);
  // Caret moves in either editor refresh the page and line labels, and selection changes refresh
  // the enabled state of the menu items.
  for (ui::richtext::RichEditor* e : {WPRichText1, AllRTFText}) {
    connect(e, &ui::richtext::RichEditor::caretPlaceChanged, this, [this] { updateCaretPlace(); });
    connect(e, &QTextEdit::copyAvailable, this, [this] { editStateChanged(); });
  }
  // A change to the clipboard's contents re-evaluates whether Paste can be enabled.
  if (QClipboard* clip = QApplication::clipboard())
    connect(clip, &QClipboard::dataChanged, this, [this] { editStateChanged(); });
  // Mouse releases on the form editor's viewport reach eventFilter, which turns clicks on links
  // into openLink calls.
  WPRichText1->viewport()->installEventFilter(this);
  editStateChanged();
}

TfrmWPmain::~TfrmWPmain() {
  // The popup is deleted here, and the document's file hold is released even when done() never
  // ran.
  delete popup_;
  unlockDocument();
}

void TfrmWPmain::buildMenu() {
  // Adds a menu entry with an optional shortcut and runs the given member function when it is
  // triggered.
  const auto item = [this](QMenu* menu, const char* caption, const QKeySequence& key, void (TfrmWPmain::*slot)()) {
    QAction* a = menu->addAction(tr8(caption));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return a;
  };
  QMenu* file = MainMenu->addMenu(QStringLiteral("&File"));
  mnuSave = item(file, "Save file", QKeySequence(Qt::ALT | Qt::Key_S), &TfrmWPmain::saveFileAction);
  mnuGraphic = item(file, "Insert graphic file", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G),
                    &TfrmWPmain::insertGraphicFile);
  mnuPrint = item(file, "Print", QKeySequence(Qt::ALT | Qt::Key_P), &TfrmWPmain::printVisible);
  mnuExit = file->addAction(QStringLiteral("Exit"));
  mnuExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  connect(mnuExit, &QAction::triggered, this, &QWidget::close);
  QMenu* edit = MainMenu->addMenu(QStringLiteral("&Edit"));
  mnuCopy = item(edit, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &TfrmWPmain::copyText);
  mnuCut = item(edit, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), &TfrmWPmain::cutText);
  mnuPaste = item(edit, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), &TfrmWPmain::pasteText);
  mnuUpper = item(edit, "To UPPER", {}, &TfrmWPmain::toUpper);
  mnuLower = item(edit, "To lower", {}, &TfrmWPmain::toLower);
  mnuSpell = item(edit, "Spell Check", {}, &TfrmWPmain::spellCheck);
  // The editors keep their own copy, cut and paste keys.
  for (QAction* a : {mnuCopy, mnuCut, mnuPaste}) a->setShortcutContext(Qt::WidgetShortcut);
  QMenu* table = MainMenu->addMenu(QStringLiteral("&Table"));
  mnuCreateTable = item(table, "Create a table", {}, &TfrmWPmain::createTable);
  mnuChangeBorder = item(table, "Change Border", {}, &TfrmWPmain::changeBorder);
  QMenu* attributes = MainMenu->addMenu(QStringLiteral("&Attributes"));
  mnuPageSize = item(attributes, "Page Size", {}, &TfrmWPmain::pageSize);
  mnuSpacing = item(attributes, "Spacing", {}, &TfrmWPmain::spacing);

  // The tool bar: the character formats, the table button and Exit.
  const auto toggle = [this](const char* caption, const char* hint, auto apply) {
    QAction* a = WPToolBar1->addAction(tr8(caption));
    a->setToolTip(tr8(hint));
    connect(a, &QAction::triggered, this, [this, apply] {
      ui::richtext::RichEditor* e = visibleEditor();
      QTextCharFormat f;
      apply(f, e->textCursor().charFormat());
      e->mergeCurrentCharFormat(f);
    });
  };
  toggle("B", "Bold", [](QTextCharFormat& f, const QTextCharFormat& now) {
    // Any weight above Normal counts as bold, so semi-bold text is also switched back to Normal.
    f.setFontWeight(now.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
  });
  toggle("I", "Italic", [](QTextCharFormat& f, const QTextCharFormat& now) { f.setFontItalic(!now.fontItalic()); });
  toggle("U", "Underline",
         [](QTextCharFormat& f, const QTextCharFormat& now) { f.setFontUnderline(!now.fontUnderline()); });
  const auto align = [this](const char* caption, const char* hint, Qt::Alignment a) {
    QAction* act = WPToolBar1->addAction(tr8(caption));
    act->setToolTip(tr8(hint));
    connect(act, &QAction::triggered, this, [this, a] { visibleEditor()->setAlignment(a); });
  };
  align("L", "Align left", Qt::AlignLeft);
  align("C", "Center", Qt::AlignHCenter);
  align("R", "Align right", Qt::AlignRight);
  CreateTable = WPToolBar1->addAction(QStringLiteral("Table"));
  CreateTable->setToolTip(QStringLiteral("Create Table"));
  connect(CreateTable, &QAction::triggered, this, &TfrmWPmain::createTable);
  QAction* exit = WPToolBar1->addAction(QStringLiteral("Exit"));
  exit->setToolTip(QStringLiteral("Exit"));
  connect(exit, &QAction::triggered, this, &QWidget::close);
}

ui::richtext::RichEditor* TfrmWPmain::visibleEditor() const {
  // The merged-text editor is chosen whenever the form editor is hidden.
  return WPRichText1->isHidden() ? AllRTFText : WPRichText1;
}

// ---- showing -----------------------------------------------------------------------------

void TfrmWPmain::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show loads the document and merges; later shows, such as after a minimize,
  // leave the contents alone.
  if (shownOnce_) return;
  shownOnce_ = true;
  FormShow();
}

bool TfrmWPmain::loadDocument(ui::richtext::RichEditor* editor) {
  // Read through the hold taken on it: what is read is the file held.
  if (lockFd_ < 0 && !QFileInfo::exists(documentFile)) return true;
  QString message;
  // (Not opened for the hold: the reading names why.)
  const bool ok = lockFd_ >= 0 ? ui::richtext::loadRtf(lockFd_, documentFile, editor->document(), &message)
                               : ui::richtext::loadRtf(documentFile, editor->document(), &message);
  // A failed read shows the reader's message and returns false, leaving whatever the editor holds.
  if (!ok) utility::ShowErrorBox(message, this);
  return ok;
}

// Shows the document in one of two ways: a plain document in the merged-text editor alone, or a
// form in the form editor with its tab bar. It then starts the popup and any merge the flags ask
// for.
void TfrmWPmain::FormShow() {
  // The hold comes first: a move or a deletion looking at the document
  // sees it held before a word of it is read, and a move that went first
  // is followed (the hold is on the file, wherever it is renamed).
  lockDocument();
  testpoint::reach("wpmain.held");
  WPRichText1->clear();
  AllRTFText->clear();
  TabSet1->show();
  if (plainDocument) {
    WPRichText1->hide();
    WPRuler1->hide();
    AllRTFText->show();
    loadDocument(AllRTFText);
    // Cleared after loading, so the load itself never causes a save prompt on close.
    AllRTFText->document()->setModified(false);
    AllRTFText->moveCursor(QTextCursor::Start);
    TabSet1->hide();
    AllRTFText->setFocus();
  } else {
    AllRTFText->hide();
    WPRichText1->show();
    WPRichText1->setFocus();
    loadDocument(WPRichText1);
    // Markers typed as text, as the delivered forms have them, become insert points.
    ui::richtext::markersToInsertPoints(WPRichText1->document(), mergeFieldCaptions());
    // Cleared after the markers are converted, so the conversion itself is not taken for a user
    // edit.
    WPRichText1->document()->setModified(false);
    WPRichText1->moveCursor(QTextCursor::Start);
  }
  // When editing a form, the popup is recorded as shown before it exists.
  if (editForm) popupShown_ = true;
  // Cleared before any merge, so an abort left over from an earlier run cannot cut this one short.
  TfrmAbort::setAbortRequested(false);
  const bool merging = mergeCurrent || mergeGroup || mergeGroupLogged;
  if (editForm || merging) {
    // The popup is created for editing a form and for every merge; with testMergeOnly it is
    // created but nothing is merged.
    popup_ = new TfrmWPPopup(*this, testMergeOnly, this);
    popupExists_ = true;
    if (!testMergeOnly) mergeAll();
    if (editForm) {
      popup_->placeOnScreen();
      popup_->show();
    }
  }
  // An abort during the merge is reported once here, and the flag is cleared for the next run.
  if (TfrmAbort::abortRequested()) {
    TfrmAbort::setAbortRequested(false);
    utility::ShowWarningBox(tr8(text::kAborted), this);
  }
  // With the tab bar hidden after a merge, saveFile and done() treat the merged text as the
  // document.
  if (merging) TabSet1->hide();
  lblFile->setText(documentFile);
  setWindowState(windowState() | Qt::WindowMaximized);
  updateCaretPlace();
}

// ---- tabs --------------------------------------------------------------------------------

void TfrmWPmain::selectTab(int index) {
  // setCurrentIndex signals only on a change, so when the tab is already current, tabChanged is
  // called directly to apply the visibility anyway.
  if (TabSet1->currentIndex() == index)
    tabChanged(index);
  else
    TabSet1->setCurrentIndex(index);
}

void TfrmWPmain::tabChanged(int index) {
  // Index 0 shows the form with its ruler; any other index shows the merged text.
  const bool form = index == 0;
  WPRichText1->setVisible(form);
  WPRuler1->setVisible(form);
  AllRTFText->setVisible(!form);
  if (popup_) popup_->formTabShown(form);
  editStateChanged();
  updateCaretPlace();
}

void TfrmWPmain::viewForm() {
  selectTab(0);
  WPRichText1->setFocus();
}

// ---- the quick list's actions ------------------------------------------------------------

void TfrmWPmain::insertField(int position) {
  // Fields go only into a visible, editable form, and field numbers are 1-based up to
  // MergeFieldCount.
  if (WPRichText1->isHidden() || WPRichText1->isReadOnly()) return;
  if (position < 1 || position > mmfields::MergeFieldCount()) return;
  QTextCursor c = WPRichText1->textCursor();
  // Refused with the protected-text notice when typing at the caret would alter an existing insert
  // point.
  if (ui::richtext::editHitsInsertPoint(c, ui::richtext::EditAction::Type)) {
    ui::richtext::RichEditor::showProtected(this);
    return;
  }
  ui::richtext::insertInsertPoint(c, position, mmfields::MergeFieldCaption(position));
  WPRichText1->setTextCursor(c);
  WPRichText1->setFocus();
}

void TfrmWPmain::moveToInsertPoint(bool forward) {
  QTextCursor c = WPRichText1->textCursor();
  const int at = wpmain::AdjacentInsertPoint(*WPRichText1->document(), c.position(), forward);
  // With no insert point in that direction the caret stays where it is, but the form still gets
  // focus.
  if (at >= 0) {
    c.setPosition(at);
    WPRichText1->setTextCursor(c);
  }
  WPRichText1->setFocus();
}

void TfrmWPmain::insertPageBreak() { WPRichText1->insertPageBreak(); }

// Appends one merged copy of Backup to the merged text. Fields are resolved against the contact
// row current at the call and the current document path, both captured by value.
void TfrmWPmain::mergeOnce() {
  const dbe::Cursor* contact = source.contacts;
  const QString file = documentFile;
  ui::richtext::mergeAppend(*Backup, AllRTFText->document(), [contact, file](const QString& t, int) {
    return wpmain::TextToInsert(t, file, contact);
  });
}

// Walks every contact row from the first, merging each one into the merged text until the end or
// an abort. The record numbers of the merged contacts are gathered for the letter log.
void TfrmWPmain::mergeEveryContact() {
  dbe::Cursor& contacts = *source.contacts;
  TfrmAbort* progress = AbortWindow(this);
  progress->Panel1->setText(tr8(text::kMerging) + QLatin1Char('0'));
  progress->show();
  contacts.disableControls();
  // The letters are logged once they are all merged, as one unit: a merge
  // that never finishes logs nothing.
  mmnxtltr::LetterLog log;
  log.where = source.logSummary;
  log.templateName = source.logTemplate;
  log.stampLastLetterName = true;
  log.takeKeptNotes = true;
  try {
    contacts.first();
    while (!contacts.eof() && !TfrmAbort::abortRequested()) {
      // The progress text is updated and pending events are processed at counts 0, 10, 20 and so
      // on. This is what lets an abort click be seen during the loop.
      if (count_ % 10 == 0) {
        progress->Panel1->setText(tr8(text::kMerging) + QString::number(count_));
        ui::processMessages();
      }
      log.recnos.push_back(contacts.fieldByName("Recno").asString());
      ++count_;
      lblCounter->setText(QString::number(count_));
      mergeOnce();
      contacts.next();
    }
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromLocal8Bit(e.what()), this);
  }
  // The log is written only for a logged group merge that has an events table.
  if (mergeGroupLogged && source.events) mmnxtltr::LogLetters(source.events->database(), log, this);
  contacts.enableControls();
  progress->hide();
}

// Each merge starts over: the count is reset, the merged tab is shown and cleared, and the form is
// cloned into Backup. With no open contact table it stops there, leaving the count at 0 and the
// merged text empty. The merged document takes the form's page layout.
void TfrmWPmain::mergeAll() {
  count_ = 0;
  selectTab(1);
  AllRTFText->clear();
  AllRTFText->document()->setModified(false);
  {
    // The copy the merges work from; the form itself stays as it is.
    QTextDocument* copy = WPRichText1->document()->clone(this);
    delete Backup;
    Backup = copy;
  }
  if (!source.contacts || !source.contacts->isOpen()) return;
  ui::richtext::setPageLayout(AllRTFText->document(), ui::richtext::pageLayout(*Backup));
  if (mergeGroup || mergeGroupLogged) {
    mergeEveryContact();
  } else {
    // A single-contact merge counts as 1, so done() still saves the merged text, while the summary
    // box stays hidden.
    count_ = 1;
    mergeOnce();
  }
  QTextCursor start(AllRTFText->document());
  AllRTFText->setTextCursor(start);
  AllRTFText->verticalScrollBar()->setValue(0);
  updateCaretPlace();
  // Example: 25 merged contacts show "There were 25 contacts merged"; a single merge or an aborted
  // one shows nothing.
  if (!TfrmAbort::abortRequested() && count_ > 1) utility::ShowInfoBox(tr8(text::kMerged).arg(count_), this);
}

// ---- saving and closing ------------------------------------------------------------------

void TfrmWPmain::lockDocument() {
  // Any earlier hold is released first, so taking the hold again after a save does not leak the
  // old descriptor.
  unlockDocument();
  if (documentFile.isEmpty()) return;
  // Opened through its folder: another user's link or FIFO put under the
  // letter's name in a shared letter folder is not followed or waited on.
  const int fd = sys::openSavedFile(documentFile);
  // If the file cannot be opened, lockFd_ stays −1: loading falls back to the path, and
  // followDocument skips its check.
  if (fd < 0) return;
  // A program looking whether it is held takes the whole-file lock for an
  // instant: tried again a while. Not had, the file is still kept open, so
  // a save follows it wherever another program renames it.
  for (int tries = 0; tries < 100 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK; ++tries)
    QThread::msleep(10);
  lockFd_ = fd;
}

void TfrmWPmain::unlockDocument() {
  if (lockFd_ < 0) return;
  ::close(lockFd_);
  lockFd_ = -1;
}

// Returns true when the save can go ahead at documentFile, which may first be moved to the file's
// new path. Returns false after telling the user, when the held file is no longer in any letter
// folder.
bool TfrmWPmain::followDocument() {
  // A merge writes the copy it made itself, wherever it is.
  if (lockFd_ < 0 || documentFile.isEmpty() || mergeCurrent || mergeGroup || mergeGroupLogged) return true;
  std::string folderPath, name;
  sys::splitPath(QFile::encodeName(documentFile).toStdString(), folderPath, name);
  const sys::OpenFolder folder = sys::OpenFolder::openFollowing(folderPath);
  // The name still in the folder refers to the held file, so nothing has moved.
  if (folder.ok() && folder.entryIs(name, lockFd_)) return true;
  // Another program moved the document since it was opened here (a move of
  // its contact renames it into another letter folder): it is saved where
  // it is now, when that is a letter folder of the databases. Saved under
  // its old name, it would be a new file that nothing names.
  struct stat st {};
  // A link count of 0 means the file was deleted; the resulting empty path is not absolute, so the
  // save is refused.
  const QString now = ::fstat(lockFd_, &st) == 0 && st.st_nlink > 0
                          ? QFile::decodeName(sys::pathOfDescriptor(lockFd_).c_str())
                          : QString();
  bool inLetterFolder = false;
  // Every letter folder of the database behind the alias is searched; a database error is
  // swallowed and counts as not found.
  if (QFileInfo(now).isAbsolute()) {
    try {
      const QString data = common::AliasPath(QLatin1String(globals::kAlias));
      if (!data.isEmpty()) {
        for (const QString& letters :
             common::LetterFolders(dbe::Session::instance().databaseAt(data.toStdString()))) {
          QString found;
          if (common::FindLetterFile(now, letters, found) == common::LetterFile::Inside) inLetterFolder = true;
        }
      }
    } catch (const dbe::Error&) {
    }
  }
  if (!inLetterFolder) {
    // Nothing is written and false is returned, so the caller's save and close both stop with the
    // edits still in the editor.
    utility::ShowErrorBox(tr8(text::kDocumentGone).arg(documentFile), this);
    return false;
  }
  utility::ShowInfoBox(tr8(text::kDocumentMoved).arg(documentFile, now), this);
  // Later saves and the status bar use the file's new path.
  documentFile = now;
  lblFile->setText(documentFile);
  return true;
}

bool TfrmWPmain::saveEditor(ui::richtext::RichEditor* editor) {
  // A refused follow returns false before anything is written.
  if (!followDocument()) return false;
  const bool saved = ui::richtext::saveDocument(editor->document(), documentFile, this);
  // The saved file is a new one: the lock goes with it.
  if (saved) lockDocument();
  return saved;
}

bool TfrmWPmain::saveFile() {
  // The form editor is saved while either the tab bar or the form is visible; only when both are
  // hidden is the merged text saved.
  const bool form = !TabSet1->isHidden() || !WPRichText1->isHidden();
  return saveEditor(form ? WPRichText1 : AllRTFText);
}

void TfrmWPmain::saveFileAction() { saveFile(); }

// Closing stops when the user cancels or a chosen save fails. A merge that produced at least one
// contact must also save its merged text, or the window stays open.
void TfrmWPmain::done(int result) {
  const bool tabs = !TabSet1->isHidden();
  // The editor offered for saving follows the tab bar, not the visible tab, so a form with both
  // tabs asks about the form even while the merged text is showing.
  ui::richtext::RichEditor* changed = tabs ? WPRichText1 : AllRTFText;
  if (changed->document()->isModified()) {
    const int answer = ui::messageBox(tr8(text::kSaveChanges), QString(), ui::Icon::Question,
                                      ui::Buttons::YesNoCancel, ui::Sound::None, this);
    if (answer == ui::IdCancel) return;
    if (answer == ui::IdYes && !saveFile()) return;
  }
  // The copy always ends up holding what was merged (a merge that found no
  // contacts leaves the form in it).
  if ((mergeCurrent || mergeGroup || mergeGroupLogged) && count_ > 0 && !saveEditor(AllRTFText)) return;
  if (popup_) {
    popup_->hide();
    // Deleted later, since done() may be running from inside a call the popup started.
    popup_->deleteLater();
    popup_ = nullptr;
    popupExists_ = false;
    popupShown_ = false;
  }
  // The hold is released before pending contact moves are completed, so those moves find the
  // letter free.
  unlockDocument();
  // A move of the letter's contact left it here while it was open: it
  // follows now.
  const QString data = documentFile.isEmpty() ? QString() : common::AliasPath(QLatin1String(globals::kAlias));
  if (!data.isEmpty()) {
    const QStringList said = xfercont::FinishMovesWaitingFor(data, documentFile);
    if (!said.isEmpty()) utility::ShowInfoBox(said.join(QLatin1Char('\n')), this);
  }
  QDialog::done(result);
}

// ---- the menu ----------------------------------------------------------------------------

void TfrmWPmain::insertGraphicFile() {
  // The popup is hidden during the file dialog and shown again afterwards, whatever the outcome.
  const bool wasShown = popup_ && popup_->isVisible();
  if (wasShown) popup_->hide();
  const QString file = ui::getOpenFileName(this, QStringLiteral("Insert Picture ..."), QString(),
                                           QStringLiteral("Pictures|*.png;*.jpg;*.jpeg;*.bmp;*.gif|All files|*"));
  if (!file.isEmpty()) {
    // The picture may lie in a folder other users write: it is read through
    // its folder, a regular file only and never through another user's link.
    QString why;
    QImage image;
    const int fd = utility::OpenSharedFile(file, &why);
    if (fd >= 0) {
      QFile in;
      // The QFile takes over the descriptor and closes it; if it cannot be opened, the descriptor
      // is closed here instead.
      if (in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) image = QImage::fromData(in.readAll());
      else ::close(fd);
    }
    // Three outcomes: the open failed, giving the reason; the data was not a readable image; or
    // the image is inserted.
    if (fd < 0) {
      utility::ShowErrorBox(tr8(text::kPictureNotRead).arg(file, why), this);
    } else if (image.isNull()) {
      utility::ShowErrorBox(tr8(text::kNoPicture).arg(file), this);
    } else {
      ui::richtext::RichEditor* e = visibleEditor();
      // The file's URL names the image resource, and the image format refers to it at the
      // picture's own pixel size.
      const QUrl name = QUrl::fromLocalFile(file);
      e->document()->addResource(QTextDocument::ImageResource, name, image);
      QTextImageFormat f;
      f.setName(name.toString());
      f.setWidth(image.width());
      f.setHeight(image.height());
      e->textCursor().insertImage(f);
    }
  }
  if (wasShown) popup_->show();
}

void TfrmWPmain::printVisible() {
  ui::richtext::RichEditor* e = visibleEditor();
  ui::print::PrintChoice choice;
  // A cancelled print choice prints nothing.
  if (!ui::print::choosePrint(this, choice)) return;
  try {
    // Print failures of type PrintError are reported to the user; other exceptions are not caught
    // here.
    ui::richtext::printDocument(*e->document(), choice);
  } catch (const ui::print::PrintError& error) {
    ui::print::showPrintFailure(error, this);
  }
}

void TfrmWPmain::copyText() { visibleEditor()->copy(); }
void TfrmWPmain::cutText() { visibleEditor()->cut(); }
void TfrmWPmain::pasteText() { visibleEditor()->paste(); }

void TfrmWPmain::toUpper() {
  QTextCursor c = visibleEditor()->textCursor();
  wpmain::ChangeSelectionCase(c, true);
  visibleEditor()->setTextCursor(c);
}

void TfrmWPmain::toLower() {
  QTextCursor c = visibleEditor()->textCursor();
  wpmain::ChangeSelectionCase(c, false);
  visibleEditor()->setTextCursor(c);
}

void TfrmWPmain::spellCheck() {
  ui::richtext::RichEditor* e = visibleEditor();
  ui::spell::SpellCheckText(e, [e](int start, int length) {
    // Merge fields are not words of the letter.
    for (const auto& ip : ui::richtext::insertPoints(*e->document()))
      if (start < ip.position + ip.length && ip.position < start + length) return true;
    return false;
  }, this);
}

void TfrmWPmain::createTable() {
  wpdialogs::TfrmTableSize dlg(this);
  // The dialog opens just below the toolbar's left edge.
  dlg.move(WPToolBar1->mapToGlobal(QPoint(0, WPToolBar1->height())));
  if (dlg.exec() != QDialog::Accepted) return;
  ui::richtext::RichEditor* e = visibleEditor();
  QTextTableFormat f;
  // Borders on gives a solid 1-unit border; off gives none. The table is always full width, with 2
  // units of cell padding and no cell spacing.
  f.setBorder(dlg.cbBorders->isChecked() ? 1 : 0);
  f.setBorderStyle(dlg.cbBorders->isChecked() ? QTextFrameFormat::BorderStyle_Solid
                                              : QTextFrameFormat::BorderStyle_None);
  f.setCellPadding(2);
  f.setCellSpacing(0);
  f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  QTextCursor c = e->textCursor();
  c.insertTable(dlg.edRows->value(), dlg.edColumns->value(), f);
  // insertTable leaves the cursor in the first cell, so setting it back places the caret there.
  e->setTextCursor(c);   // in the first cell
}

void TfrmWPmain::changeBorder() {
  // Only the form editor's caret is looked at, even while the merged text is showing.
  QTextCursor c = WPRichText1->textCursor();
  QTextTable* table = c.currentTable();
  if (!table) {
    utility::ShowInfoBox(tr8(text::kNotInTable), this);
    return;
  }
  QTextTableFormat f = table->format();
  wpdialogs::TfrmBorder dlg(this);
  // Document units are turned into points: a 1.33-unit border shows as 1 point.
  dlg.edWidth->setValue(f.border() * kPointsPerInch / kUnitsPerInch);
  dlg.cbStyle->setCurrentIndex(f.border() <= 0 ? 0 : std::clamp(int(f.borderStyle()), 1, 3));
  if (dlg.exec() != QDialog::Accepted) return;
  const int style = dlg.cbStyle->currentIndex();
  // Points back to units: 1.5 points become 2 units; choosing None sets the width to 0, whatever
  // was typed.
  f.setBorder(style == 0 ? 0 : dlg.edWidth->value() * kUnitsPerInch / kPointsPerInch);
  f.setBorderStyle(style == 0   ? QTextFrameFormat::BorderStyle_None
                   : style == 2 ? QTextFrameFormat::BorderStyle_Dotted
                   : style == 3 ? QTextFrameFormat::BorderStyle_Dashed
                                : QTextFrameFormat::BorderStyle_Solid);
  table->setFormat(f);
  visibleEditor()->viewport()->update();
}

void TfrmWPmain::pageSize() {
  ui::richtext::RichEditor* e = visibleEditor();
  ui::richtext::PageLayout layout = ui::richtext::pageLayout(*e->document());
  wpdialogs::TfrmPageSize dlg(this);
  // Twips to inches: 12240 twips become 8.5 inches.
  const auto inches = [](int twips) { return twips / kTwipsPerInch; };
  dlg.edWidth->setValue(inches(layout.width));
  dlg.edHeight->setValue(inches(layout.height));
  dlg.edLeft->setValue(inches(layout.left));
  dlg.edTop->setValue(inches(layout.top));
  dlg.edRight->setValue(inches(layout.right));
  dlg.edBottom->setValue(inches(layout.bottom));
  if (dlg.exec() != QDialog::Accepted) return;
  // Inches back to twips, rounded: 0.75 inch becomes 1080 twips.
  const auto twips = [](const QDoubleSpinBox* box) { return qRound(box->value() * kTwipsPerInch); };
  layout = {twips(dlg.edWidth), twips(dlg.edHeight), twips(dlg.edLeft),
            twips(dlg.edTop),   twips(dlg.edRight),  twips(dlg.edBottom)};
  ui::richtext::setPageLayout(e->document(), layout);
  // Marked modified so that closing asks whether to save the new layout.
  e->document()->setModified(true);
}

void TfrmWPmain::spacing() {
  ui::richtext::RichEditor* e = visibleEditor();
  QTextCursor c = e->textCursor();
  const QTextBlockFormat now = c.blockFormat();
  wpdialogs::TfrmSpacing dlg(this);
  // Document units to points: 12 units become 9 points.
  const auto points = [](qreal units) { return units * kPointsPerInch / kUnitsPerInch; };
  dlg.edBefore->setValue(points(now.topMargin()));
  dlg.edAfter->setValue(points(now.bottomMargin()));
  // A line height that is not proportional is read as 100, so the dialog shows Single.
  dlg.cbLineSpacing->setCurrentIndex(wpdialogs::TfrmSpacing::indexOfLineHeight(
      now.lineHeightType() == QTextBlockFormat::ProportionalHeight ? int(now.lineHeight()) : 100));
  // Indents are stored in document units: 48 units show as 0.5 inch.
  dlg.edIndentLeft->setValue(now.leftMargin() / kUnitsPerInch);
  dlg.edIndentRight->setValue(now.rightMargin() / kUnitsPerInch);
  dlg.edIndentFirst->setValue(now.textIndent() / kUnitsPerInch);
  if (dlg.exec() != QDialog::Accepted) return;
  // A fresh format holds only the dialog's values; merging it keeps the other properties of every
  // block in the selection, such as alignment.
  QTextBlockFormat f;
  f.setTopMargin(dlg.edBefore->value() * kUnitsPerInch / kPointsPerInch);
  f.setBottomMargin(dlg.edAfter->value() * kUnitsPerInch / kPointsPerInch);
  // Line height is always written as proportional, e.g. Double as 200 percent.
  f.setLineHeight(wpdialogs::TfrmSpacing::lineHeightOf(dlg.cbLineSpacing->currentIndex()),
                  QTextBlockFormat::ProportionalHeight);
  f.setLeftMargin(dlg.edIndentLeft->value() * kUnitsPerInch);
  f.setRightMargin(dlg.edIndentRight->value() * kUnitsPerInch);
  f.setTextIndent(dlg.edIndentFirst->value() * kUnitsPerInch);
  c.mergeBlockFormat(f);
}

// ---- editor events -----------------------------------------------------------------------

void TfrmWPmain::updateCaretPlace() {
  ui::richtext::RichEditor* e = visibleEditor();
  lblPage->setText(e->pageText());
  lblLine->setText(e->lineText());
}

void TfrmWPmain::editStateChanged() {
  // Copy, Cut and both case changes need a selection in the visible editor; Paste follows what the
  // editor says it can paste.
  const bool selected = visibleEditor()->textCursor().hasSelection();
  for (QAction* a : {mnuCopy, mnuCut, mnuUpper, mnuLower}) a->setEnabled(selected);
  mnuPaste->setEnabled(visibleEditor()->canPaste());
}

bool TfrmWPmain::eventFilter(QObject* watched, QEvent* event) {
  // Only mouse releases on the form editor's viewport are handled; a release on a link is
  // consumed, so the editor does not also act on it.
  if (watched == WPRichText1->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QString anchor = WPRichText1->anchorAt(mouse->position().toPoint());
    if (!anchor.isEmpty()) {
      const QTextCursor at = WPRichText1->cursorForPosition(mouse->position().toPoint());
      // The link's text: the run of characters carrying the same address.
      const QTextBlock block = at.block();
      QString text;
      // Fragment ends are inclusive, so a click just past a link's last character still picks it
      // up; when several fragments match, the last one wins.
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().anchorHref() == anchor && fragment.position() <= at.position() &&
            at.position() <= fragment.position() + fragment.length())
          text = fragment.text();
      }
      openLink(anchor, text);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmWPmain::openLink(const QString& anchor, const QString& text) {
  // The "DELETE" link empties the whole form instead of opening anything.
  if (anchor == QLatin1String("DELETE")) {
    WPRichText1->clear();
    WPRichText1->document()->setModified(true);   // closing asks before the form is lost
    return;
  }
  // Any other link is only reported, as its text, an arrow and its address.
  utility::ShowInfoBox(text + QStringLiteral("->") + anchor, this);
}
