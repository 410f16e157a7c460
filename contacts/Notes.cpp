/*
 * Runs the notes window for one contact: a dialog over the event table limited by index iRecnoType
 * to rows of type NOTE with that contact's Recno. Through a DataSource it adds, edits, saves,
 * cancels and deletes notes, and it opens a browse-and-search dialog and the print dialog on the
 * same cursor. The table's beforePost hook stamps change times and warns about future notes, while
 * beforeCancel asks before throwing away a non-blank memo. Given a date, the window finds that one
 * note and switches to single-note mode, which disables adding and navigating. Saving also records
 * the note's Recno into the main window's database row as LastNote and stores the first displayed
 * memo line as Summary.
 */
#include "contacts/Notes.h"

#include "contacts/Main.h"
#include "core/MainUtil.h"
#include "contacts/Noteprin.h"
#include "core/windows/Popup.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Util2.h"
#include "core/Utility.h"
#include "core/windows/WinPlace.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/spell/SpellDialog.h"
#include "schedule/PickerCombo.h"
#include "schedule/Pickdate.h"
#include "schedule/Timebar.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kNoteType = "NOTE";
constexpr const char* kCaption = "Notes";
constexpr const char* kCaptionFor = "Notes for: %1";
constexpr const char* kFuture = "Note scheduled for the future.";
constexpr const char* kCancelChanges = "Cancel changes?";
constexpr const char* kReallyDelete = "Really delete?";
constexpr const char* kMemoHint = "Double click for quickpick";
constexpr int kHelpContext = 5140;

using mainutil::tr8;
std::string str(const QString& s) { return s.toStdString(); }
using mainutil::fieldText;

// A null field gives an invalid QTime rather than midnight, so callers can tell "no time" from
// 00:00.
QTime timeOf(const dbe::Field& f) { return f.isNull() ? QTime() : QTime::fromMSecsSinceStartOfDay(f.asTime().ms); }
void setDate(dbe::Field& f, const QDate& d) { f.setAsDate(dbe::Date{utility::dayOfDate(d)}); }
void setTime(dbe::Field& f, const QTime& t) { f.setAsTime(dbe::Time{t.msecsSinceStartOfDay()}); }

// True only when the user presses OK; Cancel and closing the box both count as no.
bool ask(const char* question, QWidget* parent) {
  return ui::messageBox(tr8(question), QString(), ui::Icon::Question, ui::Buttons::OkCancel, ui::Sound::None,
                        parent) == ui::IdOk;
}

}  // namespace

// ---- rules ---------------------------------------------------------------------

void SetUpNewNote(dbe::Cursor& note, const QString& recno, const QDateTime& now) {
  // All four stamps come from the same `now`, so a new note's event and added date and time are
  // identical.
  setDate(note.fieldByName("EventDate"), now.date());
  setTime(note.fieldByName("EventTime"), now.time());
  note.fieldByName("Type").setText(kNoteType);
  note.fieldByName("Completed").setAsBoolean(true);
  note.fieldByName("Recno").setText(str(recno));
  setTime(note.fieldByName("TimeAdded"), now.time());
  setDate(note.fieldByName("DateAdded"), now.date());
}

// Marks the row as changed now and reports whether its event lies in the future. A missing time
// counts as midnight: an event dated today with no time gives false, while one dated today at
// 15:00 checked at 14:00 gives true. An undated note gives false.
bool StampNoteChange(dbe::Cursor& note, const QDateTime& now) {
  setDate(note.fieldByName("DateChanged"), now.date());
  setTime(note.fieldByName("TimeChanged"), now.time());
  const QDate d = mainutil::fieldDate(note, "EventDate");
  const QTime t = timeOf(note.fieldByName("EventTime"));
  return d.isValid() && QDateTime(d, t.isValid() ? t : QTime(0, 0)) > now;
}

bool NoteMatches(const QString& memo, const QString& search) {
  // Only the letters a to z fold, as the search always has.
  auto fold = [](QString s) {
    for (QChar& c : s)
      if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return s;
  };
  // An empty search never matches anything.
  return !search.isEmpty() && fold(memo).contains(fold(search));
}

// Moves the cursor to the next note whose memo contains `search` and returns true. With fromFirst
// the first row is tested too; otherwise the search starts after the current row, so repeated
// calls step through the matches. With no match the cursor goes back to where it started and the
// result is false.
bool FindNote(dbe::Cursor& notes, const QString& search, bool fromFirst) {
  if (!notes.isOpen() || notes.isEmpty()) return false;
  const dbe::Bookmark start = notes.bookmark();
  mainutil::ControlsOff off(notes);
  bool more = true;
  if (fromFirst)
    notes.first();
  else
    more = notes.next();
  for (; more && !notes.eof(); more = notes.next())
    if (NoteMatches(fieldText(notes, "Memo"), search)) return true;
  if (start.valid()) notes.gotoBookmark(start);
  return false;
}

// Returns the first line exactly as the memo widget lays it out, wrapped at the widget's width
// rather than at a newline. Trailing spaces are trimmed and the text is cut to kNoteSummaryRoom
// characters. With no layout yet, the whole first paragraph is used before the cut.
QString FirstDisplayedLine(const QPlainTextEdit* memo) {
  const QTextBlock block = memo->document()->firstBlock();
  QString line = block.text();
  if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
    line = line.mid(layout->lineAt(0).textStart(), layout->lineAt(0).textLength());
  while (line.endsWith(QLatin1Char(' '))) line.chop(1);
  return line.left(kNoteSummaryRoom);
}

// ---- window --------------------------------------------------------------------

TfrmNote::TfrmNote(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNote"));
  setWindowTitle(tr8(kCaption));
  dsNote = new ui::data::DataSource(this);
  auto* outer = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  // The navigator moves the same cursor the memo and date edits show, through dsNote.
  Nav1 = new ui::data::DbNavigator(this);
  Nav1->setObjectName(QStringLiteral("Nav1"));
  Nav1->setVisibleButtons({ui::data::DbNavigator::First, ui::data::DbNavigator::Prior, ui::data::DbNavigator::Next,
                           ui::data::DbNavigator::Last});
  Nav1->setHints({tr8("First note"), tr8("Prior note"), tr8("Next note"), tr8("Last note")});
  Nav1->setDataSource(dsNote);
  top->addWidget(Nav1);
  Panel3 = new QWidget(this);
  auto* pos = new QHBoxLayout(Panel3);
  pos->setContentsMargins(0, 0, 0, 0);
  Panel4 = new QLabel(Panel3);
  Panel5 = new QLabel(Panel3);
  pos->addWidget(Panel4);
  pos->addWidget(new QLabel(tr8("of"), Panel3));
  pos->addWidget(Panel5);
  top->addWidget(Panel3);
  top->addStretch(1);
  outer->addLayout(top);

  auto* when = new QHBoxLayout;
  // Adds an edit bound to `field` and a "..." button that opens the date or time picker on that
  // edit.
  auto combo = [this, when](ui::data::DbEdit*& edit, const char* field, bool isDate) {
    edit = new ui::data::DbEdit(this);
    edit->setDataSource(dsNote);
    edit->setDataField(QLatin1String(field));
    auto* b = new QToolButton(this);
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    when->addWidget(edit);
    when->addWidget(b);
    ui::data::DbEdit* e = edit;
    connect(b, &QToolButton::clicked, this, [e, isDate] {
      DbEditPickerCombo c(e);
      if (isDate)
        PickDateForCombo(c);
      else
        PickTimeForCombo(c);
    });
  };
  combo(cdDate, "EventDate", true);
  combo(cdTime, "EventTime", false);
  lblDow = new QLabel(this);
  lblWhen = new QLabel(this);
  when->addWidget(lblDow);
  when->addWidget(lblWhen);
  when->addStretch(1);
  outer->addLayout(when);

  DBMemo1 = new ui::data::DbMemo(this);
  DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
  DBMemo1->setDataSource(dsNote);
  DBMemo1->setDataField(QStringLiteral("Memo"));
  DBMemo1->setToolTip(tr8(kMemoHint));
  DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DBMemo1->setContextMenuPolicy(Qt::NoContextMenu);
  // The filter is installed on the viewport too, because mouse double-clicks and context menu
  // events go to the viewport, not to the memo itself.
  DBMemo1->installEventFilter(this);
  DBMemo1->viewport()->installEventFilter(this);
  DBMemo1->setMinimumSize(420, 200);
  outer->addWidget(DBMemo1, 1);

  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* t) {
    auto* b = new QPushButton(tr8(t), this);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  btAdd = button("&Add");
  btDelete = button("&Delete");
  btSave = button("&Save");
  btCancel = button("Ca&ncel");
  ui::setDropsEdits(btCancel);
  btBrowse = button("&Browse");
  btPrint = button("&Print");
  btClose = button("&Close");
  ui::setDropsEdits(btClose);
  btHelp = button("&Help");
  outer->addLayout(buttons);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = QStringLiteral("frmNote");
  WinPlace1->Identifier = QStringLiteral("frmNote");

  connect(btAdd, &QPushButton::clicked, this, &TfrmNote::btAddClick);
  connect(btSave, &QPushButton::clicked, this, &TfrmNote::btSaveClick);
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  connect(btDelete, &QPushButton::clicked, this, &TfrmNote::btDeleteClick);
  connect(btClose, &QPushButton::clicked, this, &TfrmNote::btCloseClick);
  connect(btBrowse, &QPushButton::clicked, this, [this] {
    // The browse dialog shares dsNote, so picking a row there moves this window's cursor; the
    // counter is refreshed afterwards.
    if (!tblNote || editing()) return;
    TfrmNoteBrowse browse(dsNote, this);
    browse.setWindowTitle(windowTitle());
    browse.exec();
    showPosition();
  });
  connect(btPrint, &QPushButton::clicked, this, &TfrmNote::btPrintClick);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  // Every edit-state change re-enables buttons and every data change refreshes the "n of m"
  // counter and the date labels.
  connect(dsNote, &ui::data::DataSource::stateChanged, this, &TfrmNote::adjustButtons);
  connect(dsNote, &ui::data::DataSource::dataChanged, this, &TfrmNote::showPosition);
}

TfrmNote::~TfrmNote() {
  // Detaches the data source from the cursor before the table can go away, then saves the window
  // position; errors while saving the position are ignored.
  dsNote->setCursor(nullptr);
  try {
    WinPlace1->SavePlacement();
  } catch (const std::exception&) {
  }
}

bool TfrmNote::editing() const { return dsNote->isEditing(); }

bool TfrmNote::rangeEmpty() { return !tblNote || !tblNote->isOpen() || tblNote->isEmpty(); }

void TfrmNote::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The table is opened only on the first show, because the caller sets noteRecno and the other
  // inputs after construction.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmNote::FormShow() {
  try {
    tblNote = dbe::Session::instance().database(globals::kAlias).table(tables::kEvent);
    tblNote->open();
    // Runs on every post, whether from Save or from the spell check. The future warning is only a
    // message, and the post still proceeds.
    tblNote->beforePost = [this](dbe::Cursor& c) {
      if (StampNoteChange(c, QDateTime::currentDateTime())) utility::ShowErrorBox(tr8(kFuture), this);
    };
    tblNote->beforeCancel = [this](dbe::Cursor&) {
      // No question is asked when the memo is blank or when a delete is discarding the edit.
      if (quietCancel_ || utility::IsBlankMemo(DBMemo1->toPlainText())) return true;
      return ask(kCancelChanges, this);
    };
    tblNote->disableControls();
    tblNote->setIndexName("iRecnoType");
    // Equal low and high keys of (Recno, NOTE) limit the cursor to this contact's notes.
    tblNote->setRange({str(noteRecno), std::string(kNoteType)}, {str(noteRecno), std::string(kNoteType)});
    tblNote->enableControls();
  } catch (const std::exception& e) {
    ui::showException(e);
    // On failure tblNote is null, so every action that checks it does nothing and the window shows
    // nothing.
    tblNote.reset();
    return;
  }
  dsNote->setCursor(tblNote.get());

  // The contact's name for the caption.
  QString first, last, company;
  // The lookup is only for the caption; any error leaves the name blank instead of stopping the
  // window.
  try {
    auto contact = dbe::Session::instance().database(globals::kAlias).table(tables::kContact);
    contact->setReadOnly(true);
    contact->open();
    if (contact->locate("Recno", {str(noteRecno)})) {
      first = fieldText(*contact, "FirstName");
      last = fieldText(*contact, "LastName");
      company = fieldText(*contact, "Company");
    }
  } catch (const std::exception&) {
  }
  firstName_ = first;
  lastName_ = last;
  contactName_ = common::JoinNameParts(first, last, company);
  setWindowTitle(tr8(kCaptionFor).arg(contactName_));

  btAdd->setFocus();
  if (TfrmPopup* p = frmPopup()) p->popupNoteInit(QStringLiteral("Note"), DBMemo1, dsNote);

  // To find one note, the range is lifted and the primary index is searched by date, time (0 when
  // none), Recno and type. Its bookmark is then restored inside the contact's range. If the search
  // ends past the last row, the cursor keeps its place in the restored range.
  if (noteDate.isValid()) {
    try {
      tblNote->disableControls();
      tblNote->cancelRange();
      tblNote->setIndexName("");
      tblNote->findNearest({dbe::Date{utility::dayOfDate(noteDate)},
                            dbe::Time{noteTime.isValid() ? noteTime.msecsSinceStartOfDay() : 0}, str(noteRecno),
                            str(noteType)});
      singleNote = true;
      const dbe::Bookmark at = tblNote->eof() ? dbe::Bookmark{} : tblNote->bookmark();
      tblNote->setIndexName("iRecnoType");
      tblNote->setRange({str(noteRecno), std::string(kNoteType)}, {str(noteRecno), std::string(kNoteType)});
      if (at.valid()) tblNote->gotoBookmark(at);
      tblNote->enableControls();
    } catch (const std::exception& e) {
      tblNote->enableControls();
      ui::showException(e);
    }
    Panel3->hide();
  } else if (!tblNote->isEmpty()) {
    // Without a date the window opens on the contact's last note in index order.
    tblNote->last();
  }
  adjustButtons();
  showPosition();
  WinPlace1->centreWhenNotInSettingsFile();
  WinPlace1->RestorePlacement();
}

void TfrmNote::adjustButtons() {
  const bool ed = editing();
  const bool multi = !singleNote;
  // Adding and navigating are allowed only outside an edit and outside single-note mode; Save and
  // Cancel are enabled only during an edit.
  btAdd->setEnabled(!ed && multi);
  Nav1->setEnabled(!ed && multi);
  btBrowse->setEnabled(!ed && multi && !rangeEmpty());
  btSave->setEnabled(ed);
  btCancel->setEnabled(ed);
  btClose->setEnabled(!ed);
  btPrint->setEnabled(!ed);
  btDelete->setEnabled(multi && !rangeEmpty());
}

void TfrmNote::showPosition() {
  int seq = 0, count = 0;
  // The counter is shown only when not editing and when GetSeqNoAndCount succeeds; during an edit
  // only the day-name and relative-date labels stay visible.
  const bool known = tblNote && !editing() && common::GetSeqNoAndCount(*tblNote, seq, count);
  Panel3->setVisible(known && !singleNote);
  lblDow->setVisible(known || editing());
  lblWhen->setVisible(known || editing());
  if (known) {
    Panel4->setText(QString::number(seq));
    Panel5->setText(QString::number(count));
  }
  if (tblNote && tblNote->isOpen() && !tblNote->isEmpty()) {
    const QDate d = mainutil::fieldDate(*tblNote, "EventDate");
    lblDow->setText(d.isValid() ? utility::NamesLocale().dayName(d.dayOfWeek(), QLocale::LongFormat) : QString());
    lblWhen->setText(d.isValid() ? utility::RelativeDateText(d) : QString());
  }
}

// ---- actions ----

void TfrmNote::btAddClick() {
  if (!tblNote) return;
  // The memo gets the focus first so typing can start as soon as the row is inserted.
  DBMemo1->setFocus();
  try {
    tblNote->insert();
    SetUpNewNote(*tblNote, noteRecno, QDateTime::currentDateTime());
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmNote::btSaveClick() {
  if (!tblNote || !editing()) return;
  try {
    // The main window's database row is updated and posted before the note, recording this note's
    // Recno as LastNote; a row in Browse state is first put into edit.
    if (databaseRow && databaseRow->isOpen()) {
      if (databaseRow->state() == dbe::State::Browse) databaseRow->edit();
      databaseRow->fieldByName("LastNote").setText(str(fieldText(*tblNote, "Recno")));
      databaseRow->post();
    }
    // The summary is taken from the memo widget's layout, so it ends where the first screen line
    // wrapped.
    tblNote->fieldByName("Summary").setText(str(FirstDisplayedLine(DBMemo1)));
    tblNote->post();
    tblNote->flush();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  adjustButtons();
}

// Returns true when there was nothing to cancel or when the cancel ended the edit. It returns
// false while the row is still being edited, which callers treat as a refusal to close.
bool TfrmNote::btCancelClick() {
  if (!tblNote || !editing()) return true;
  tblNote->cancel();
  return !editing();
}

void TfrmNote::btDeleteClick() {
  if (rangeEmpty() || !ask(kReallyDelete, this)) return;
  try {
    if (editing()) {
      // The user has already agreed to delete, so quietCancel_ stops beforeCancel from also asking
      // about changes; it is cleared again if the delete throws.
      quietCancel_ = true;
      tblNote->cancel();
      quietCancel_ = false;
    }
    tblNote->deleteRecord();
  } catch (const std::exception& e) {
    quietCancel_ = false;
    ui::showException(e);
  }
  adjustButtons();
}

void TfrmNote::btCloseClick() {
  // Close, Escape (through reject) and the title-bar close all pass through the cancel check, so
  // an edit with unsaved text is asked about before the window goes.
  if (!btCancelClick()) return;
  done(QDialog::Rejected);
}

void TfrmNote::reject() {
  if (!btCancelClick()) return;
  QDialog::reject();
}

void TfrmNote::closeEvent(QCloseEvent* e) {
  if (!btCancelClick()) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TfrmNote::btPrintClick() {
  if (!tblNote || editing()) return;
  TfrmNotePrint print(*tblNote, this);
  ApplyScreenFonts(&print, frmMain ? frmMain->screenFonts : ScreenFonts{}, FormShowHint(this));
  print.singleNote = singleNote;
  // The date box is seeded with the current note's date, or left invalid when the contact has no
  // notes.
  print.noteDate = rangeEmpty() ? QDate() : mainutil::fieldDate(*tblNote, "EventDate");
  print.contactName = contactName_;
  print.firstName = firstName_;
  print.lastName = lastName_;
  print.memoFont = DBMemo1->font();
  // The viewport width is passed so that the printout wraps memos at the same points as the
  // screen.
  print.memoWidth = DBMemo1->viewport()->width();
  print.exec();
  showPosition();
}

int TfrmNote::SpellCheck1Click() {
  // Returns the spell dialog's result; without an open table it returns Rejected and does not
  // open.
  if (!tblNote) return QDialog::Rejected;
  // A post of its own: Summary and LastNote stay as they were.
  const int result = ui::spell::SpellCheckRecord(*dsNote, DBMemo1, [this] {
    tblNote->post();
    tblNote->flush();
  }, this);
  adjustButtons();
  return result;
}

void TfrmNote::openQuickPick(bool clickFirst, QPoint at) {
  ShowMemoQuickPick(DBMemo1, clickFirst, at);
}

bool TfrmNote::eventFilter(QObject* o, QEvent* e) {
  if (o == DBMemo1 && e->type() == QEvent::FocusIn) {
    if (TfrmPopup* p = frmPopup()) p->popupNoteInit(QStringLiteral("Notes"), DBMemo1, dsNote);
  } else if (o == DBMemo1 && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // The keypad flag is masked so that Alt with the keypad Enter key works the same as
    // Alt+Return.
    const auto mods = k->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::AltModifier &&
        (k->key() == Qt::Key_Down || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      // The keyboard path opens the quick pick without a click position.
      openQuickPick(false, QPoint());
      return true;
    }
    // Escape is always consumed here so it never reaches the dialog's reject: during an edit it
    // cancels, otherwise it moves the focus to the navigator.
    if (mods == Qt::NoModifier && k->key() == Qt::Key_Escape) {
      if (editing() && btCancel->isEnabled()) {
        btCancelClick();
      } else if (Nav1->isEnabled()) {
        Nav1->setFocus();
      }
      return true;
    }
  } else if (o == DBMemo1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
    openQuickPick(true, static_cast<QMouseEvent*>(e)->pos());
    return true;
  } else if (o == DBMemo1->viewport() && e->type() == QEvent::ContextMenu) {
    // Right-clicking the memo offers only Spell Check.
    QMenu menu(this);
    QAction* spell = menu.addAction(tr8("Spell Check"));
    if (menu.exec(static_cast<QContextMenuEvent*>(e)->globalPos()) == spell) SpellCheck1Click();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

// ---- browser ----

TfrmNoteBrowse::TfrmNoteBrowse(ui::data::DataSource* notes, QWidget* parent) : QDialog(parent), notes_(notes) {
  setObjectName(QStringLiteral("frmNoteBrowse"));
  setWindowTitle(tr8("Browse notes"));
  auto* outer = new QVBoxLayout(this);
  grid = new ui::data::DbGrid(this);
  grid->setDataSource(notes);
  grid->setColumns({{QStringLiteral("EventDate"), QString(), 10, true, true},
                    {QStringLiteral("EventTime"), QString(), 11, true, true},
                    {QStringLiteral("Memo"), QString(), 50, true, true}});
  grid->setReadOnly(true);
  grid->setMinimumSize(560, 300);
  outer->addWidget(grid, 1);
  auto* row = new QHBoxLayout;
  edSearch = new QLineEdit(this);
  edSearch->setToolTip(tr8("Search string (looks within notes for match)"));
  btSearch = new QPushButton(tr8("&Search notes"), this);
  btSearch->setToolTip(tr8("Find first/next matching note"));
  btClose = new QPushButton(tr8("&Close"), this);
  row->addWidget(edSearch, 1);
  row->addWidget(btSearch);
  row->addWidget(btClose);
  outer->addLayout(row);
  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = QStringLiteral("frmNoteBrowse");
  WinPlace1->Identifier = QStringLiteral("frmNoteBrowse");
  connect(btSearch, &QPushButton::clicked, this, &TfrmNoteBrowse::btSearchClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
  // Changing the search text makes the next search start again from the first note.
  connect(edSearch, &QLineEdit::textChanged, this, [this] { fromFirst_ = true; });
}

TfrmNoteBrowse::~TfrmNoteBrowse() {
  // The grid is detached from the shared data source before the dialog goes away, and the
  // placement is saved with errors ignored.
  grid->setDataSource(nullptr);
  try {
    WinPlace1->SavePlacement();
  } catch (const std::exception&) {
  }
}

void TfrmNoteBrowse::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  fromFirst_ = true;
  WinPlace1->centreWhenNotInSettingsFile();
  WinPlace1->RestorePlacement();
}

// The first search after a show or a text change tests from the first note on. Later searches
// start after the current row, so pressing Search repeatedly steps through the matches. When
// nothing matches, the grid stays where it was.
void TfrmNoteBrowse::btSearchClick() {
  if (edSearch->text().isEmpty()) {
    utility::ShowErrorBox(tr8("You must first specify a search string before searching."), this);
    return;
  }
  dbe::Cursor* c = notes_ ? notes_->cursor() : nullptr;
  if (!c) return;
  const bool first = fromFirst_;
  fromFirst_ = false;
  try {
    FindNote(*c, edSearch->text(), first);
  } catch (const std::exception& ex) {
    ui::showException(ex);
  }
}

// ---- entry routines ----

namespace {

void runNoteWindow(TfrmMain& main, TfrmNote& note) {
  ApplyScreenFonts(&note, main.screenFonts, FormShowHint(&main));
  // Saving a note writes LastNote into this row, as btSaveClick shows.
  note.databaseRow = main.tblDatabase.get();
  note.exec();
}

}  // namespace

void NoteAction(TfrmMain& main) {
  // Does nothing when the main window has no current contact.
  if (main.isNullContact()) return;
  TfrmNote note(&main);
  // The Recno is cut to 30 characters before it is used as the note range's key.
  note.noteRecno = fieldText(*main.tblContact, "Recno").left(30);
  runNoteWindow(main, note);
  // Notes may have been added or deleted, so the main window's totals and event types are rebuilt
  // after the window closes.
  main.summaryTotals();
  main.getEventTypes();
}

// Opens the window on the one note of `recno` found by `date` and `time`, in single-note mode.
// Unlike NoteAction, it does not refresh the main window's totals afterwards.
void ShowSingleNote(TfrmMain& main, const QString& recno, const QDate& date, const QTime& time) {
  TfrmNote note(&main);
  note.noteRecno = recno.left(30);
  note.noteDate = date;
  note.noteTime = time;
  runNoteWindow(main, note);
}
