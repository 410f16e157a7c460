// TfrmMain: following the current contact (categories, mark, counts, event
// icons), going to a contact and switching the logical database, the event
// grid, the function-key banks, the tabs and the command wiring.
#include "contacts/Main.h"
#include "charts/Charts.h"
#include "comms/Dial.h"
#include "comms/Inet.h"
#include "comms/Email.h"
#include "comms/Phone.h"
#include "comms/Reference.h"
#include "core/MainUtil.h"
#include "contacts/Mainfields.h"
#include "contacts/Mainmenu.h"
#include "core/Filterrec.h"

#include "contacts/AlarmCheck.h"
#include "contacts/Birth.h"
#include "contacts/Contlist.h"
#include "contacts/Fexport.h"
#include "contacts/MainPlace.h"
#include "contacts/MainTexts.h"
#include "contacts/Mainxtra.h"
#include "contacts/Notes.h"
#include "contacts/Print1.h"
#include "contacts/Profile.h"
#include "schedule/History.h"
#include "contacts/Search.h"
#include "contacts/goodbye.h"
#include "letters/Mmfuncs.h"
#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/About.h"
#include "core/windows/Deldb.h"
#include "core/windows/Indexes.h"
#include "setup/Logutil.h"
#include "letters/Report.h"
#include "core/windows/Newdb.h"
#include "core/windows/Opendb.h"
#include "core/windows/Selindex.h"
#include "setup/Settings.h"
#include "core/windows/Xfercont.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Paths.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/AccessKeys.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/IncrementalSearch.h"
#include "letters/Envlopeu.h"
#include "letters/Mmlbls.h"
#include "letters/Mmmain.h"
#include "schedule/Addevent.h"
#include "schedule/Alarm.h"
#include "schedule/Calfuncs.h"
#include "schedule/Calscr.h"
#include "schedule/Grtask.h"
#include "schedule/Remind.h"
#include "schedule/Setalarm.h"
#include "core/windows/Startup.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <initializer_list>

using namespace mainutil;

namespace {

// Sets the caption's bold state from the check state, and returns early when it already matches,
// so setFont is called only on a real change.
void boldWhenChecked(QCheckBox* box) {
  QFont f = box->font();
  if (f.bold() == box->isChecked()) return;
  f.setBold(box->isChecked());
  box->setFont(f);
}


// Index names and index field names are cut to this many characters before gotoRecno,
// adjustSearchIndex and findEditIndexControl use them.
constexpr int kIndexNameCut = 40;
// %1 is the deleted database and %2 the one checkCurrentDatabase moves to; the second text is for
// when DATABASE.DB has no rows left.
const char* const kDatabaseGone = "The database %1 was deleted by another user. Moving to database %2.";
const char* const kDatabaseGoneNoneLeft = "The database %1 was deleted by another user, and no other database is left.";
// Base colour paintIndexedEdit gives the data edit of the active index's search field.
const QColor kAqua(0x00, 0xFF, 0xFF);


// Runs `act` on a click (button released) on the watched widget; a right
// click runs `onRight` instead when it is set.
class ClickFilter : public QObject {
 public:
  // The watched widget is also the parent, so the filter is destroyed with it; either callback may
  // be empty.
  ClickFilter(QObject* parent, std::function<void()> act, std::function<void()> onRight = {})
      : QObject(parent), act_(std::move(act)), right_(std::move(onRight)) {}
  // Only a button release counts, and a disabled widget is ignored. Every path returns false, so
  // the watched widget still receives the event as usual.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonRelease) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isEnabled()) return false;
    const auto* me = static_cast<QMouseEvent*>(e);
    // A right click runs onRight only when one was given; without it a right click runs nothing,
    // because act runs for the left button only.
    if (me->button() == Qt::RightButton && right_) {
      right_();
      return false;
    }
    if (me->button() == Qt::LeftButton && act_) act_();
    return false;
  }

 private:
  std::function<void()> act_, right_;
};

// Paints the event-kind picture in the grid's "?" column.
class EventPictureDelegate : public QStyledItemDelegate {
 public:
  // The picture hash is read through the pointer on each paint, so pictures loaded after the
  // delegate is made still show; the hash must outlive the grid.
  EventPictureDelegate(ui::data::DbGrid* grid, const QHash<QString, QPixmap>* pictures)
      : QStyledItemDelegate(grid), grid_(grid), pictures_(pictures) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Only the column bound to the calculated field Bmp gets a picture; every other column is
    // painted the usual way.
    if (grid_->columnField(index.column()).compare(QLatin1String("Bmp"), Qt::CaseInsensitive) != 0) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    // Draws the cell's background, selection and focus with the text removed, so only the picture
    // appears on top.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* w = opt.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
    // The kind is read from the Type column of the same row; with no Type column in the grid the
    // cell stays empty.
    const int typeColumn = grid_->columnPosition(QStringLiteral("Type"));
    if (typeColumn < 0) return;
    const QString kind = index.sibling(index.row(), typeColumn).data(Qt::DisplayRole).toString();
    // An unknown kind gives a null pixmap from the hash, and nothing is drawn.
    const QPixmap pic = pictures_->value(kind);
    if (pic.isNull()) return;
    const QRect r = opt.rect;
    // Centres the picture in the cell: a 30 by 20 cell at (100, 40) with a 16 by 16 picture draws
    // it at (107, 42).
    p->drawPixmap(r.x() + (r.width() - pic.width()) / 2, r.y() + (r.height() - pic.height()) / 2, pic);
  }

 private:
  ui::data::DbGrid* grid_;
  const QHash<QString, QPixmap>* pictures_;
};

// The mark pictures: a small red flag, and its grey outline.
QPixmap markPicture(bool on) {
  // Draws a pole line and a triangular flag on a transparent 16 by 16 canvas; the "on" flag is
  // filled red with a darker outline, the "off" one is an unfilled grey outline.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(on ? Qt::black : Qt::gray, 1.5));
  p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 14.5));
  const QPolygonF flag{QPointF(4, 2), QPointF(14, 5), QPointF(4, 9)};
  p.setBrush(on ? QColor(0xD0, 0x20, 0x20) : Qt::transparent);
  p.setPen(on ? QColor(0x90, 0x10, 0x10) : Qt::gray);
  p.drawPolygon(flag);
  return pm;
}

// A null picture is passed back unchanged; otherwise the style's disabled rendering of the icon is
// used for a kind with no open events.
QPixmap offPicture(const QPixmap& on) {
  if (on.isNull()) return on;
  return QIcon(on).pixmap(on.size(), QIcon::Disabled);
}

}  // namespace

// ---- wiring ------------------------------------------------------------------------------------

void TfrmMain::connectHandlers() {
  // Sets the default connections first; wireEventCommands, wireDatabaseCommands and the other
  // wiring calls at the end disconnect several of these items and buttons and connect their own
  // handlers, so they must stay last.
  connect(ExitItem, &QAction::triggered, this, &TfrmMain::ExitItemClick);
  connect(btClose, &QPushButton::clicked, this, &TfrmMain::btCloseClick);
  connect(Resetbackupwarningoptions1, &QAction::triggered, this, [this] { resetExitOptions(this); });
  connect(About1, &QAction::triggered, this, [this] {
    TfrmAbout about(this);
    about.exec();
  });

  // Edit items act on the focused control.
  const std::pair<QAction*, const char*> editItems[] = {{Undo1, "undo"}, {Cut1, "cut"}, {Copy1, "copy"}, {Paste1, "paste"}};
  for (const auto& [action, slot] : editItems) {
    // The slot name is a string literal, so the captured pointer stays valid for the lambda's
    // whole life.
    const char* name = slot;
    connect(action, &QAction::triggered, this, [name] {
      if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, name);
    });
  }

  // Record navigation.
  auto move = [this](int how) {
    incSearch->clear();
    if (!tblContact || !tblContact->isOpen()) return;
    switch (how) {
      case 0: tblContact->first(); break;
      case 1: tblContact->prior(); break;
      case 2: tblContact->next(); break;
      default: tblContact->last(); break;
    }
  };
  connect(F1, &QAction::triggered, this, [move] { move(0); });
  connect(PreviousRecord1, &QAction::triggered, this, [move] { move(1); });
  connect(NextRecord1, &QAction::triggered, this, [move] { move(2); });
  connect(L1, &QAction::triggered, this, [move] { move(3); });
  connect(Nav1, &ui::data::DbNavigator::clicked, this, [this] { incSearch->clear(); });
  connect(Nexttab1, &QAction::triggered, this, [this] { GotoNextPage(true); });
  connect(Previoustab1, &QAction::triggered, this, [this] { GotoNextPage(false); });
  // Goto items carrying a "lastField" property name a DATABASE.DB column that holds a contact
  // Recno; the item finds the current database's row, reads that Recno and goes there with no
  // error box when it is not found.
  for (QAction* a : Goto1->actions()) {
    const QVariant field = a->property("lastField");
    if (!field.isValid()) continue;
    // Held as a QByteArray so constData() stays valid inside the lambda after the loop moves on.
    const QByteArray name = field.toString().toLatin1();
    connect(a, &QAction::triggered, this, [this, name] {
      if (!tblDatabase || !tblDatabase->isOpen()) return;
      logutil::FindDatabaseRow(*tblDatabase, globals::CurrentDB);
      const QString recno = fieldText(*tblDatabase, name.constData());
      if (!recno.isEmpty()) gotoRecno(recno, false);
    });
  }

  // Tabs.
  for (QAction* a : tabItems) {
    // An item's data is its page index (a Page value), so choosing it selects that notebook page.
    connect(a, &QAction::triggered, this, [this, a] { Notebook1->setCurrentIndex(a->data().toInt()); });
  }
  // summaryTotals returns at once on every page but Summary, so this only refreshes the totals
  // when Summary becomes current.
  connect(Notebook1, &QTabWidget::currentChanged, this, [this](int index) {
    Notebook1PageChange(index);
    summaryTotals();
  });
  connect(Visiblebuttons1, &QAction::toggled, this, [this](bool on) { pnlButtons->setVisible(on); });
  connect(VisibleEventStatus1, &QAction::toggled, this, [this](bool on) {
    pnlEventStatus->setVisible(on);
    // getEventTypes does nothing while the panel is hidden, so the icons are brought up to date
    // when it is shown again.
    if (on) getEventTypes();
  });

  // Function-key banks: F1..F12 press the shown bank's button, F12 and a
  // right click swap the banks.
  for (int n = 1; n <= 24; ++n) {
    // Buttons 12 and 24 swap the banks and 7, 11, 4 and 20 get fixed commands here; the rest get
    // theirs from the wiring functions called at the end.
    QToolButton* b = speedButton(n);
    if (n == 12)
      connect(b, &QToolButton::clicked, this, [this] { swapBanks(true); });
    else if (n == 24)
      connect(b, &QToolButton::clicked, this, [this] { swapBanks(false); });
    else if (n == 7)
      connect(b, &QToolButton::clicked, this, [this] { NoteAction(*this); });
    else if (n == 11)
      connect(b, &QToolButton::clicked, this, &TfrmMain::SpeedButton11Click);
    else if (n == 4)
      connect(b, &QToolButton::clicked, this, [this] { ShowHistory(*this); });
    else if (n == 20)
      connect(b, &QToolButton::clicked, this, [this] { ShowChartChooser(*this); });
    // A right click on any button swaps banks: with bank 1 visible swapBanks(true) shows bank 2,
    // otherwise bank 1 returns.
    b->installEventFilter(new ClickFilter(b, {}, [this] { swapBanks(pnlBut1->isVisible()); }));
  }
  // The same right-click swap on the bank frames, for clicks that land between buttons.
  for (QFrame* bank : {pnlBut1, pnlBut2})
    bank->installEventFilter(new ClickFilter(bank, {}, [this] { swapBanks(pnlBut1->isVisible()); }));
  // F1..F12 as window shortcuts: k = 3 gives Qt::Key_F3, and functionKey(3) presses button 3 or
  // 15, whichever bank is shown.
  for (int k = 1; k <= 12; ++k) {
    auto* sc = new QShortcut(QKeySequence(Qt::Key_F1 + k - 1), this);
    connect(sc, &QShortcut::activated, this, [this, k] { functionKey(k); });
  }

  // Bottom buttons and panels.
  connect(btSearch, &QPushButton::clicked, this, [this] {
    incSearch->clear();
    incSearch->setFocus();
  });
  // Posts only while the contact is being edited or inserted; in browse state the button does
  // nothing.
  connect(btSave, &QPushButton::clicked, this, [this] {
    if (tblContact && editing(*tblContact)) tblContact->post();
  });
  connect(btCancel, &QPushButton::clicked, this, [this] {
    if (tblContact && editing(*tblContact)) tblContact->cancel();
  });
  connect(btPrintForm, &QPushButton::clicked, this, [this] { PrintProfileAction(*this); });
  // A left click on the filter caption does the same as the filter button.
  pnlFilter->installEventFilter(new ClickFilter(pnlFilter, [this] { SpeedButton11Click(); }));
  imNote->installEventFilter(new ClickFilter(imNote, [this] { NoteAction(*this); }));
  // Items are found by caption; a->disconnect(this) drops every connection from the item to this
  // window before the new one, so an item never runs two commands.
  for (QAction* a : Activities1->actions())
    if (a->text() == tr8("&Take a note")) {
      a->disconnect(this);
      connect(a, &QAction::triggered, this, [this] { NoteAction(*this); });
    } else if (a->text() == tr8("Print pr&ofile report")) {
      a->disconnect(this);
      connect(a, &QAction::triggered, this, [this] { PrintProfileAction(*this); });
    }
  for (QAction* a : View1->actions())
    if (a->text() == tr8("C&ontact profile")) {
      a->disconnect(this);
      connect(a, &QAction::triggered, this, [this] { ShowProfile(*this); });
    } else if (a->text() == tr8("&Event list")) {
      a->disconnect(this);
      connect(a, &QAction::triggered, this, [this] { ShowHistory(*this); });
    } else if (a->text() == tr8("Cate&gory chart")) {
      a->disconnect(this);
      connect(a, &QAction::triggered, this, [this] { ShowCategoryChart(*this); });
    } else if (a->text() == tr8("&Date chart")) {
      a->disconnect(this);
      connect(a, &QAction::triggered, this, [this] { ShowDateChart(*this); });
    } else if (a->text() == tr8("Event c&hart")) {
      a->disconnect(this);
      connect(a, &QAction::triggered, this, [this] { ShowEventChart(*this); });
    }
  // A click on the mark picture toggles the mark just like the Mark button.
  imMark->installEventFilter(new ClickFilter(imMark, [this] { btMarkClick(); }));
  pnlDB->installEventFilter(new ClickFilter(pnlDB, [this] { OpenDBClick(); }));
  pnlIndex->installEventFilter(new ClickFilter(pnlIndex, [this] { S1Click(); }));
  // A click on a kind's status picture opens that kind's first open event or schedules a new one;
  // the note picture is wired separately to NoteAction.
  const std::pair<QLabel*, const char*> kindImages[] = {
      {imCall, "CALL"}, {imLett, "LETTER"}, {imMeet, "MEETING"}, {imTodo, "TO-DO"}};
  for (const auto& [image, kind] : kindImages) {
    const QString k = QLatin1String(kind);
    image->installEventFilter(new ClickFilter(image, [this, k] { imEventClick(k); }));
  }

  // Categories.
  for (int i = 0; i < 32; ++i) {
    // clicked comes only from the user, so readCategories' setChecked calls do not write back;
    // toggled comes from both, so the caption's boldness follows every change.
    connect(CheckBox[i], &QCheckBox::clicked, this, [this, i] { CheckBox1Click(i); });
    // A checked category's caption is bold, whatever checked it.
    QCheckBox* box = CheckBox[i];
    connect(box, &QCheckBox::toggled, this, [box] { boldWhenChecked(box); });
  }
  // textEdited is not emitted by setText, so readCategories updating the edit does not start an
  // edit of the record.
  connect(edCategory, &QLineEdit::textEdited, this, [this] { edCategoryChange(); });
  // Key presses in the category edit are filtered by eventFilter, which lets only shown category
  // codes through.
  edCategory->installEventFilter(this);

  // The contact cursor's data source.
  connect(dsContact, &ui::data::DataSource::dataChanged, this, [this](dbe::Field* f) {
    if (!f) dsContactDataChange();
  });
  connect(dsContact, &ui::data::DataSource::stateChanged, this, [this] { dsContactStateChange(); });

  // The event grid's menu: which events it shows, and the commands on one.
  auto* completion = new QActionGroup(PopupMenu1);
  completion->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const char* text : {"All Events", "Done Events", "Not Done Events"}) {
    QAction* a = PopupMenu1->addAction(tr8(text));
    a->setCheckable(true);
    // Only the first item added, "All Events", starts checked, because the group is still empty at
    // that moment.
    a->setChecked(completion->actions().isEmpty());
    completion->addAction(a);
    connect(a, &QAction::triggered, this, &TfrmMain::ShowCompletedEvents1Click);
  }
  PopupMenu1->addSeparator();
  // The kind items are independent checkboxes and start unchecked, so at first no kind restriction
  // applies.
  for (const char* text : {"Show Notes", "Show Calls", "Show Letters", "Show Meetings", "Show To-dos"}) {
    QAction* a = PopupMenu1->addAction(tr8(text));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, &TfrmMain::ShowCompletedEvents1Click);
  }
  PopupMenu1->addSeparator();
  connect(PopupMenu1->addAction(tr8("Goto Event")), &QAction::triggered, this, &TfrmMain::wwDBGrid1DblClick);
  // "Delete" and "Toggle Done Flag" take their commands with the editing rules.
  for (const char* text : {"Delete", "Toggle Done Flag"}) PopupMenu1->addAction(tr8(text));
  // The grid reports positions in its viewport's coordinates, so they are mapped from the viewport
  // to place the menu.
  connect(wwDBGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(wwDBGrid1->viewport()->mapToGlobal(pos)); });
  connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this, &TfrmMain::wwDBGrid1DblClick);
  // Enter and Delete on the grid are taken by eventFilter.
  wwDBGrid1->installEventFilter(this);
  wwDBGrid1->setItemDelegate(new EventPictureDelegate(wwDBGrid1, &eventPictures_));
  // The When cell is red and bold for an event dated today that is not completed; every other cell
  // keeps the default style.
  wwDBGrid1->setCellStyler([](dbe::Cursor& row, const QString& field, ui::data::CellStyle& style) {
    if (field != QLatin1String("When")) return;
    const dbe::Field* done = row.findField("Completed");
    if (fieldText(row, "When") == QLatin1String("Today") && !(done && done->asBoolean())) {
      style.foreground = Qt::red;
      style.bold = true;
    }
  });

  // Built once; markedGlyphs compares cache keys with these two pixmaps to skip redundant updates.
  markOn_ = markPicture(true);
  markOff_ = markPicture(false);
  // These calls replace connections made above (disconnect, then connect), so they must stay after
  // the defaults.
  wireEventCommands();
  wireDatabaseCommands();
  wireEditCommands();
  mainmenu::WireMenuCommands(*this);
  mainfields::WireFieldHelpers(*this);
  settings::WireSettingsCommands(*this);
}

// ---- events and alarms -------------------------------------------------------------------------

namespace {

// The item of `menu` captioned `text`, without a command so far.
QAction* takeItem(QMenu* menu, TfrmMain* owner, const char* text) {
  // The caption must match exactly, access-key ampersand included. Only connections from the
  // item's triggered signal to `owner` are removed, and nullptr is returned when no item carries
  // that caption.
  for (QAction* a : menu->actions()) {
    if (a->text() == QLatin1String(text)) {
      QObject::disconnect(a, &QAction::triggered, owner, nullptr);
      return a;
    }
  }
  return nullptr;
}

}  // namespace

void TfrmMain::wireEventCommands() {
  // A null action (an item takeItem did not find) is skipped; otherwise any earlier handler on
  // this window is dropped before the new one.
  auto rewire = [this](QAction* a, void (TfrmMain::*handler)()) {
    if (!a) return;
    disconnect(a, &QAction::triggered, this, nullptr);
    connect(a, &QAction::triggered, this, handler);
  };
  // The actions on the current contact that have no check of their own start
  // with the empty-contact message, from the menus, the buttons and the keys.
  auto onContact = [this](auto action) {
    return [this, action] {
      if (!isNullContact()) action(*this);
    };
  };
  rewire(takeItem(Activities1, this, "&Schedule an event"), &TfrmMain::SpeedButton5Click);
  rewire(takeItem(Activities1, this, "Log &completed event"), &TfrmMain::SpeedButton21Click);
  rewire(takeItem(View1, this, "&Planning grid"), &TfrmMain::Planninggrid1Click);
  connect(takeItem(View1, this, "&Calendar"), &QAction::triggered, this, onContact(CalendarAction));
  // Each button is disconnected from this window first, so a click does not also run the handler
  // connectHandlers may have given it.
  disconnect(speedButton(2), &QToolButton::clicked, this, nullptr);
  connect(speedButton(2), &QToolButton::clicked, this, onContact(CalendarAction));
  WireUsMap(*this, takeItem(View1, this, "&US map"));
  connect(takeItem(Activities1, this, "Compute &distances"), &QAction::triggered, this,
          [this] { Computedistances1Click(*this); });
  connect(takeItem(View1, this, "Contact &List"), &QAction::triggered, this, [this] { ContactList1Click(*this); });
  connect(takeItem(Activities1, this, "&Reports"), &QAction::triggered, this, onContact(ReportsAction));
  disconnect(speedButton(13), &QToolButton::clicked, this, nullptr);
  connect(speedButton(13), &QToolButton::clicked, this, onContact(ReportsAction));
  disconnect(Export1, &QAction::triggered, this, nullptr);
  connect(Export1, &QAction::triggered, this, [this] { Export1Click(*this); });
  rewire(Alarms1, &TfrmMain::Alarms1Click);
  rewire(OpenDB, &TfrmMain::OpenDBClick);
  rewire(takeItem(Setup1, this, "A&larm settings"), &TfrmMain::Alarmsettings1Click);
  connect(takeItem(Setup1, this, "&Phone Dialer"), &QAction::triggered, this, [this] { OpenDialerSettings(this); });
  connect(takeItem(Activities1, this, "Access &favorite web site"), &QAction::triggered, this,
          [this] { AccessInternetSites1Click(*this); });
  connect(takeItem(Activities1, this, "&Answer call"), &QAction::triggered, this, [this] { ReceiveCallAction(*this); });
  connect(takeItem(Activities1, this, "&Place a call"), &QAction::triggered, this, [this] { PlaceCallAction(*this); });
  connect(takeItem(Activities1, this, "Send an &email message"), &QAction::triggered, this, onContact(EmailAction));
  disconnect(speedButton(22), &QToolButton::clicked, this, nullptr);
  connect(speedButton(22), &QToolButton::clicked, this, onContact(EmailAction));
  disconnect(speedButton(3), &QToolButton::clicked, this, nullptr);
  connect(speedButton(3), &QToolButton::clicked, this, [this] { PlaceCallAction(*this); });
  disconnect(speedButton(15), &QToolButton::clicked, this, nullptr);
  connect(speedButton(15), &QToolButton::clicked, this, [this] { ReceiveCallAction(*this); });
  // Buttons 5 and 21 run the same handlers as the Activities items, so button, menu and F-key
  // behave alike.
  for (const auto& [n, handler] : {std::pair{5, &TfrmMain::SpeedButton5Click}, std::pair{21, &TfrmMain::SpeedButton21Click}}) {
    disconnect(speedButton(n), &QToolButton::clicked, this, nullptr);
    connect(speedButton(n), &QToolButton::clicked, this, handler);
  }
  // The searches.
  connect(takeItem(Query1, this, "&Search"), &QAction::triggered, this, [this] { ShowSearch(*this); });
  connect(takeItem(Query1, this, "Date Search"), &QAction::triggered, this, [this] { ShowDateSearch(*this); });
  disconnect(speedButton(8), &QToolButton::clicked, this, nullptr);
  connect(speedButton(8), &QToolButton::clicked, this, [this] { ShowSearch(*this); });
  // Mailing labels.
  connect(takeItem(Activities1, this, "&Labels"), &QAction::triggered, this, onContact(ShowMailingLabels));
  disconnect(speedButton(16), &QToolButton::clicked, this, nullptr);
  connect(speedButton(16), &QToolButton::clicked, this, onContact(ShowMailingLabels));
  // Envelopes.
  connect(takeItem(Activities1, this, "Print an en&velope"), &QAction::triggered, this, onContact(ShowEnvelope));
  disconnect(speedButton(17), &QToolButton::clicked, this, nullptr);
  connect(speedButton(17), &QToolButton::clicked, this, onContact(ShowEnvelope));
  // Letters and mail merge.
  connect(takeItem(Activities1, this, "&Write a letter"), &QAction::triggered, this, onContact(QuickLetterAction));
  disconnect(speedButton(6), &QToolButton::clicked, this, nullptr);
  connect(speedButton(6), &QToolButton::clicked, this, onContact(QuickLetterAction));
  connect(takeItem(Activities1, this, "&Mail merge"), &QAction::triggered, this, [this] { GroupMailMerge(*this); });
  disconnect(speedButton(18), &QToolButton::clicked, this, nullptr);
  connect(speedButton(18), &QToolButton::clicked, this, [this] { GroupMailMerge(*this); });

  // alarmCheck must exist before connectHandlers runs, since it is dereferenced here. The scan
  // reaches the window only through these callbacks: it asks whether the contact is being edited,
  // styles alarm windows with the screen fonts, and goes to contacts or opens events through this
  // window.
  AlarmCheck& check = *alarmCheck;
  check.contactBeingEdited = [this] { return tblContact && tblContact->isOpen() && editing(*tblContact); };
  check.prepareAlarmWindow = [this](TfrmAlarm& w) { ApplyScreenFonts(&w, screenFonts, FormShowHint(this)); };
  check.gotoContact = [this](const QString& db, const QString& recno) { gotoContactIn(db, recno); };
  check.openEvent = [this](QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                           const QString& type) { openEventEditor(owner, date, time, recno, type); };
}

// The alarm scan object owns the alarm window and its logic; the menu only forwards to it.
void TfrmMain::Alarms1Click() { alarmCheck->Alarms1Click(); }

void TfrmMain::Alarmsettings1Click() {
  {
    // The dialog lives in its own block, so it is destroyed before the refresh below. A failing
    // refresh is shown in an exception box instead of propagating.
    TfrmSetAlarm dlg(this);
    dlg.exec();
  }
  // The dialog wrote the row through its own cursor.
  if (tblSettings && tblSettings->isOpen()) {
    try {
      tblSettings->refresh();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
}

void TfrmMain::Planninggrid1Click() {
  // The planning grid opens on the month of today with every event kind, done and not done.
  TfrmTaskGrid grid(this);
  SetFormShowHint(&grid, FormShowHint(this));
  grid.allEvents = true;
  grid.completedOnly = false;
  grid.showCalls = grid.showMeetings = grid.showLetters = grid.showTodos = true;
  grid.gridMonth = common::Today();
  grid.exec();
}

AddEventHandovers TfrmMain::addEventHandovers() {
  // The cursors are raw pointers owned by this window, valid only while the window and its tables
  // live; the callbacks capture this.
  AddEventHandovers h;
  h.gridFont = screenFonts.grid.font;
  h.tblEvent = tblEvent.get();
  h.tblContact = tblContact.get();
  h.tblSettings = tblSettings.get();
  h.isNullContact = [this] { return isNullContact(); };
  h.prepareEditor = [this](TfrmRemind& editor) {
    ApplyScreenFonts(&editor, screenFonts, FormShowHint(this));
    editor.handovers = remindHandovers();
  };
  h.summaryTotals = [this] { summaryTotals(); };
  h.refreshEventGrid = [this] {
    if (tblEvent2 && tblEvent2->isOpen()) tblEvent2->refresh();
  };
  return h;
}

RemindHandovers TfrmMain::remindHandovers() {
  // markDone callbacks let the event editor follow an event to its contact: switch logical
  // database, go to the Recno, then place a call, send email or write a letter; email and letter
  // give false for an empty contact without running.
  RemindHandovers h;
  h.markDone.tblContact = tblContact.get();
  h.markDone.currentDB = [] { return globals::CurrentDB; };
  h.markDone.switchDatabase = [this](const QString& db) { enterOtherDatabase(db); };
  h.markDone.gotoRecno = [this](const QString& recno, bool showError) { return gotoRecno(recno, showError); };
  h.markDone.placeCall = [this] { PlaceCallAction(*this); };
  h.markDone.sendEmail = [this] { return !isNullContact() && EmailAction(*this); };
  h.markDone.quickLetter = [this] { return !isNullContact() && QuickLetterAction(*this); };
  // The call summary is stored in dial's shared PendingCallSummary for the call window to pick up.
  h.markDone.setCallSummary = [](const QString& summary) { dial::PendingCallSummary = summary; };
  h.refreshEventGrid = [this] {
    if (tblEvent2 && tblEvent2->isOpen()) tblEvent2->refresh();
  };
  h.letterPath = [this](const QString& db) { return letterPathOf(db); };
  h.launchWordProcessor = [](const QString& fileName) { LaunchWordProcessor(fileName, 6, 0, false); };
  // Closes every visible top-level window except this one, the elapse and popup windows and any
  // event editor.
  h.closeOtherWindows = [this] {
    const QWidget* keep[] = {this, startup::elapseWindow(), startup::popupWindow()};
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || std::find(std::begin(keep), std::end(keep), w) != std::end(keep)) continue;
      if (qobject_cast<TfrmRemind*>(w)) continue;
      w->close();
    }
  };
  h.animations = AnimationsEnabled();
  return h;
}

void TfrmMain::SpeedButton5Click() {
  // Lets pending events run before the add-event dialog opens; afterwards the status icons are
  // recounted.
  QCoreApplication::processEvents();
  AddEventForContact(this, addEventHandovers(), false);
  getEventTypes();
}

void TfrmMain::SpeedButton21Click() {
  // The program help file stays in force while the dialog is open, then the previous value returns
  // (bank 2 leaves it empty, see swapBanks).
  const QString help = qApp->property("helpFile").toString();
  qApp->setProperty("helpFile", utility::ProgramHelpFile());
  AddEventForContact(this, addEventHandovers(), true);
  qApp->setProperty("helpFile", help);
  getEventTypes();
}

void TfrmMain::wwDBGrid1DblClick() {
  // Opens the grid's current event; a null EventTime becomes midnight, since 0 ms from the start
  // of day is 00:00.
  if (!tblEvent2 || !tblEvent2->isOpen()) return;
  const dbe::Field* time = tblEvent2->findField("EventTime");
  DisplayTheEvent(fieldText(*tblEvent2, "Recno"), fieldText(*tblEvent2, "Type"), *tblEvent2,
                  fieldDate(*tblEvent2, "EventDate"),
                  QTime::fromMSecsSinceStartOfDay(time && !time->isNull() ? time->asTime().ms : 0));
}

void TfrmMain::imEventClick(const QString& kind) {
  // Walks the current contact's events from the first and opens the first one of `kind` that is
  // not completed, leaving tblEvent on that row.
  if (tblEvent && tblEvent->isOpen()) {
    const dbe::Bookmark bm = tblEvent->bookmark();
    for (tblEvent->first(); !tblEvent->eof(); tblEvent->next()) {
      const dbe::Field* done = tblEvent->findField("Completed");
      if (fieldText(*tblEvent, "Type") != kind || (done && done->asBoolean())) continue;
      const dbe::Field* time = tblEvent->findField("EventTime");
      DisplayTheEvent(fieldText(*tblEvent, "Recno"), kind, *tblEvent, fieldDate(*tblEvent, "EventDate"),
                      QTime::fromMSecsSinceStartOfDay(time && !time->isNull() ? time->asTime().ms : 0));
      return;
    }
    // With no open event of that kind the cursor goes back to where it stood (a failing bookmark
    // is ignored), and a new event is scheduled, as is also the case while tblEvent is closed.
    if (bm.valid()) {
      try {
        tblEvent->gotoBookmark(bm);
      } catch (const dbe::Error&) {
      }
    }
  }
  SpeedButton5Click();
}

void TfrmMain::DisplayTheEvent(const QString& recno, const QString& type, dbe::Cursor& table, const QDate& date,
                               const QTime& time) {
  // With no event rows there is nothing to open; only an error box is shown.
  if (table.isEmpty()) {
    utility::ShowErrorBox(tr8(maintext::kNothingToEdit), this);
    return;
  }
  if (type == QLatin1String("NOTE"))
    ShowSingleNote(*this, recno, date, time);
  else
    openEventEditor(this, date, time, recno, type);
  // Both event cursors are refreshed after the editor closes, since it may have changed, added or
  // deleted events, and the status icons are recounted.
  for (dbe::Cursor* c : {tblEvent2.get(), tblEvent.get()})
    if (c && c->isOpen()) c->refresh();
  getEventTypes();
}

void TfrmMain::openEventEditor(QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                               const QString& type) {
  // Recno is cut to 30 characters and the type to 20 before the modal editor opens.
  TfrmRemind editor(owner ? owner : this);
  ApplyScreenFonts(&editor, screenFonts, FormShowHint(this));
  editor.eventDate = date;
  editor.eventTime = time;
  editor.eventRecno = recno.left(30);
  editor.eventType = type.left(20);
  editor.handovers = remindHandovers();
  editor.exec();
}

void TfrmMain::enterOtherDatabase(const QString& db) {
  // An empty name or the current one changes nothing.
  if (db.isEmpty() || db == globals::CurrentDB) return;
  // Controls are detached and change tracking is off while leaving and entering, so
  // dsContactDataChange does not react to the in-between states. The old database is left while
  // globals::CurrentDB still names it, and entered after it is set.
  tblContact->disableControls();
  trackContactChanges = false;
  logutil::LeaveDatabase(globals::CurrentDB);
  globals::CurrentDB = db.left(globals::kCurrentDBRoom);
  logutil::EnterDatabase(globals::CurrentDB);
  trackContactChanges = true;
  tblContact->enableControls();
  // switchDatabase then ranges the contacts, sets panel captions, fonts, user pages and
  // categories; the search index and index caption are refreshed for the new range.
  switchDatabase(globals::CurrentDB);
  adjustSearchIndex();
  pnlIndex->setText(QString::fromStdString(tblContact->indexName()));
  findEditIndexControl();
}

bool TfrmMain::checkCurrentDatabase() {
  // A closed contact table counts as present. The check uses a separate cursor on DATABASE.DB so
  // it sees rows another program has removed, whatever tblDatabase still shows.
  if (!tblContact || !tblContact->isOpen()) return true;
  auto rows = dbe::Session::instance().database(globals::kAlias).table(tables::kDatabase);
  rows->open();
  if (logutil::FindDatabaseRow(*rows, globals::CurrentDB)) return true;
  const QString gone = globals::CurrentDB;
  // A new contact being typed goes along, unsaved.
  const bool typing = tblContact->state() == dbe::State::Insert;
  if (typing) {
    // Pending edits are written into the fields before they are copied, so the copy includes what
    // is still only in the controls; the memo text goes separately.
    dsContact->writePendingChanges();
    copycont::CopyContactFields(*tblContact, dbmMemo->toPlainText());
  }
  // Nothing is asked on the way: neither whether to cancel what goes along
  // nor whether to copy the contact shown.
  struct Quiet {
    // Clears the contact cursor's beforeCancel and beforeInsert hooks and restores them in the
    // destructor, so they come back on every return path and on exceptions.
    dbe::Cursor& c;
    decltype(c.beforeCancel) cancel = std::exchange(c.beforeCancel, nullptr);
    decltype(c.beforeInsert) insert = std::exchange(c.beforeInsert, nullptr);
    ~Quiet() {
      c.beforeCancel = std::move(cancel);
      c.beforeInsert = std::move(insert);
    }
  } quiet{*tblContact};
  // Cancels the edit or insert without the usual question, because the hook is cleared.
  if (editing(*tblContact)) tblContact->cancel();
  if (tblDatabase && tblDatabase->isOpen()) tblDatabase->refresh();
  rows->first();
  // With no row left there is nowhere to go: the kept copy is dropped, the database caption is
  // emptied and the window is disabled.
  if (rows->isEmpty()) {
    utility::ShowErrorBox(tr8(kDatabaseGoneNoneLeft).arg(gone), this);
    if (typing) copycont::PasteContactFields(*tblContact, false);   // drops the kept copy
    pnlDB->clear();
    disableAllScreenControls();
    return false;
  }
  // The move goes to DATABASE.DB's first row, cut to the width of globals::CurrentDB.
  const QString next = fieldText(*rows, "DB").left(globals::kCurrentDBRoom);
  utility::ShowErrorBox(tr8(kDatabaseGone).arg(gone, next), this);
  // The deleted database is not left first: its row is gone.
  globals::CurrentDB = next;
  // Entered without tracking so the intermediate row changes do not refresh the screen.
  trackContactChanges = false;
  logutil::EnterDatabase(next);
  trackContactChanges = true;
  tblContact->disableControls();
  setRangeOnCurrentDB();
  tblContact->enableControls();
  switchDatabase(next);
  // The typed contact is inserted again in the new database, its fields pasted, and its DB field
  // set so it belongs there; a failure is shown and leaves the insert as it is.
  if (typing) {
    try {
      tblContact->insert();
      copycont::PasteContactFields(*tblContact, false);
      tblContact->fieldByName("DB").setAsString(next.toStdString());
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  // False on both moves: the database that was current no longer exists.
  return false;
}

void TfrmMain::OpenDBClick() {
  QString chosen;
  {
    // The choice dialog is destroyed before the switch, and its selection is cut to 10 characters;
    // a cancel changes nothing.
    TfrmSelectDatabase choice(this);
    SetFormShowHint(&choice, FormShowHint(this));
    if (choice.exec() != QDialog::Accepted) return;
    chosen = choice.SelectedDB.left(10);
  }
  if (chosen.isEmpty() || !tblContact || !tblContact->isOpen()) return;
  // Unsaved changes of the shown contact: the contact's cancel rule asks once;
  // No keeps editing here and the switch is abandoned.
  if (chosen != globals::CurrentDB && editing(*tblContact)) {
    // cancel() runs the contact's cancel rule, which may ask; if the cursor is still editing
    // afterwards the user chose to keep the changes, and the switch stops.
    tblContact->cancel();
    if (editing(*tblContact)) return;
  }
  enterOtherDatabase(chosen);
}

// ---- logical databases, indexes, transfer ------------------------------------------------------

namespace {

// The data folder's database under the program's alias, used by the index, delete and transfer
// dialogs.
dbe::Database& dataFolder() { return dbe::Session::instance().database(globals::kAlias); }

}  // namespace

void TfrmMain::wireDatabaseCommands() {
  // Same replacing scheme as wireEventCommands: button 10 sorts, button 14 transfers.
  auto rewire = [this](QAction* a, void (TfrmMain::*handler)()) {
    if (!a) return;
    disconnect(a, &QAction::triggered, this, nullptr);
    connect(a, &QAction::triggered, this, handler);
  };
  rewire(NewDB, &TfrmMain::NewDBClick);
  rewire(DelDB, &TfrmMain::DelDBClick);
  rewire(takeItem(Setup1, this, "&Indexes"), &TfrmMain::Indexes1Click);
  rewire(S1, &TfrmMain::S1Click);
  for (const auto& [n, handler] : {std::pair{10, &TfrmMain::S1Click}, std::pair{14, &TfrmMain::SpeedButton14Click}}) {
    disconnect(speedButton(n), &QToolButton::clicked, this, nullptr);
    connect(speedButton(n), &QToolButton::clicked, this, handler);
  }
}

void TfrmMain::refreshContactCursors() {
  // Each cursor is refreshed on its own: a failure on one is shown and the rest are still
  // refreshed.
  for (dbe::Cursor* c : {tblContact.get(), tblEvent.get(), tblEvent2.get()}) {
    if (!c || !c->isOpen()) continue;
    try {
      c->refresh();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
}

void TfrmMain::NewDBClick() {
  // `first` and rowsBefore both come from the row count; rowsBefore is compared after the dialog
  // to see whether a row was really added.
  if (!tblDatabase || !tblDatabase->isOpen() || !tblContact || !tblContact->isOpen()) return;
  const bool first = common::TableRecordCount(*tblDatabase) == 0;
  const int rowsBefore = common::TableRecordCount(*tblDatabase);
  QString name;
  {
    TfrmNewDB dlg(*tblDatabase, this);
    SetFormShowHint(&dlg, FormShowHint(this));
    dlg.FirstDatabase = first;
    // The dialog enters the new database itself through this callback, with tracking off so the
    // screen does not react meanwhile.
    dlg.enterDatabase = [this](const QString& db) {
      trackContactChanges = false;
      logutil::EnterDatabase(db);
      trackContactChanges = true;
    };
    if (dlg.exec() != QDialog::Accepted) return;
    // The name is taken upper-cased and cut to the width of globals::CurrentDB.
    name = dlg.edName->text().toUpper().left(globals::kCurrentDBRoom);
  }
  // Only the very first logical database becomes current (an empty name or a
  // taken one creates nothing); another one leaves the current one current.
  if (name.isEmpty() || common::TableRecordCount(*tblDatabase) <= rowsBefore) return;
  // The dialog may have moved tblDatabase onto the new row; it is put back on the current
  // database's row.
  if (!first) {
    logutil::FindDatabaseRow(*tblDatabase, globals::CurrentDB);
    return;
  }
  // The dialog entered it already; the contacts were never ranged.
  globals::CurrentDB = name;
  tblContact->disableControls();
  setRangeOnCurrentDB();
  tblContact->enableControls();
  switchDatabase(name);
  mainxtra::SetAddressLabelCaptions();
  // OpenDB is disabled while no logical database exists, so the first database created enables the
  // whole window again.
  if (!OpenDB->isEnabled()) enableAllScreenControls();
}

void TfrmMain::DelDBClick() {
  if (!tblDatabase || !tblDatabase->isOpen()) return;
  {
    // The dialog does the deletion and calls back: enterDatabase with tracking off, switchDatabase
    // to move the range and screen, and noDatabaseLeft to blank the caption and disable the
    // window.
    TfrmDelDB dlg(this, &dataFolder());
    SetFormShowHint(&dlg, FormShowHint(this));
    dlg.tblDatabase = tblDatabase.get();
    dlg.enterDatabase = [this](const QString& db) {
      trackContactChanges = false;
      logutil::EnterDatabase(db);
      trackContactChanges = true;
    };
    dlg.switchDatabase = [this](const QString& db) {
      // The range may still be on the deleted database, whatever the count left.
      globals::CurrentDB = db.left(globals::kCurrentDBRoom);
      if (tblContact && tblContact->isOpen()) {
        tblContact->disableControls();
        setRangeOnCurrentDB();
        tblContact->enableControls();
      }
      switchDatabase(db);
    };
    dlg.noDatabaseLeft = [this] {
      pnlDB->clear();
      disableAllScreenControls();
    };
    dlg.exec();
  }
  // The contact and event cursors are re-read after the dialog closes, whatever it did.
  refreshContactCursors();
}

void TfrmMain::Indexes1Click() {
  {
    // The maintenance dialog may drop or rename indexes while the contact cursor uses one.
    TfrmIndex dlg(this, &dataFolder(), tblDatabase.get());
    SetFormShowHint(&dlg, FormShowHint(this));
    dlg.exec();
  }
  if (!tblContact || !tblContact->isOpen()) return;
  // The active index may be gone: the contacts then take the default order.
  const QString active = QString::fromStdString(tblContact->indexName());
  // The name is compared case-insensitively with the contact table's index names; when it is
  // missing the default index is set, and a failure there is shown.
  if (!active.isEmpty() && !indexes::ContactIndexNames(dataFolder()).contains(active, Qt::CaseInsensitive)) {
    try {
      tblContact->setIndexName(kDefaultIndex);
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  refreshContactCursors();
  ChangeContactIndexAndBookmarks();
}

void TfrmMain::S1Click() {
  // A cancelled choice changes nothing; on acceptance the dialog has set the new index, and the
  // search field, caption, range and position follow before the cursors are re-read.
  if (!tblContact || !tblContact->isOpen()) return;
  {
    TfrmSelectIndex dlg(tblContact.get(), this, &dataFolder());
    SetFormShowHint(&dlg, FormShowHint(this));
    dlg.databaseRow = tblDatabase.get();
    dlg.refreshContacts = [this] { refreshContactCursors(); };
    if (dlg.exec() != QDialog::Accepted) return;
  }
  ChangeContactIndexAndBookmarks();
  refreshContactCursors();
}

void TfrmMain::SpeedButton14Click() {
  // An empty contact is never transferred. The memo text is read through the callback at transfer
  // time; afterwards the cursors are re-read and ranged on the current database again.
  if (isNullContact()) return;
  xfercont::TransferContact(
      dataFolder(), *tblContact, this, [this] { return dbmMemo->toPlainText(); },
      [this] {
        refreshContactCursors();
        rangeAndReturn(false);
      });
}

void TfrmMain::gotoContactIn(const QString& db, const QString& recno) {
  // The logical database is entered first, since gotoRecno ranges the contacts on the current
  // database after finding the row.
  if (!tblContact || !tblContact->isOpen()) return;
  enterOtherDatabase(db);
  gotoRecno(recno, true);
}

// Typing in the category edit: lower case letters become upper case, and
// only the codes of named categories get through (Delete still works).
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Enter on the event grid opens the event, as a double click does; Delete
  // there deletes the contact (with its question), not the event.
  if (watched == wwDBGrid1 && event->type() == QEvent::KeyPress) {
    // Taken keys return true, so the grid does not act on them itself; other keys pass on.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Delete) {
      btDeleteClick();
      return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    wwDBGrid1DblClick();
    return true;
  }
  if (watched == edCategory && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    const QString text = ke->text();
    // Delete, keys without text and Ctrl or Alt combinations pass through to the edit unchanged.
    if (ke->key() == Qt::Key_Delete || text.isEmpty() || ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
      return false;
    // Any other key is swallowed: its character, upper-cased, is inserted only when it is
    // printable (code 32 or more) and a shown category code; edCategoryChange then writes the
    // edit's text into the record.
    const QChar ch = utility::UpperAscii(text.at(0));
    if (ch.unicode() >= 32 && mainxtra::ShownCategoryCodes.contains(ch)) {
      edCategory->insert(QString(ch));
      edCategoryChange();
    }
    return true;
  }
  // The repaint is queued so it runs after focus has moved; paintIndexedEdit does nothing while
  // the edit still has focus.
  if (watched == IndexedEditControl && event->type() == QEvent::FocusOut) {
    QTimer::singleShot(0, this, &TfrmMain::paintIndexedEdit);
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::swapBanks(bool toSecond) {
  // Exactly one bank is visible after each call; bank 2 clears the application's help file and
  // bank 1 restores the program's.
  pnlBut1->setVisible(!toSecond);
  pnlBut2->setVisible(toSecond);
  qApp->setProperty("helpFile",
                    toSecond ? QString() : utility::ProgramHelpFile());
}

void TfrmMain::functionKey(int key) {
  // Key n presses button n on bank 1 or button n + 12 on bank 2, whichever bank is shown; F5 with
  // bank 2 up presses button 17. A disabled button is not pressed.
  QToolButton* first = speedButton(key);
  QToolButton* second = speedButton(key + 12);
  if (pnlBut1->isVisible() && first->isEnabled())
    first->click();
  else if (pnlBut2->isVisible() && second->isEnabled())
    second->click();
}

// ---- event grid --------------------------------------------------------------------------------

void TfrmMain::setUpEventGrid() {
  // The calculated fields are added only once, detected by whether When exists; onCalcFields fills
  // When and Dow for each row, while Bmp stays empty and is painted by the delegate from Type.
  dbe::Cursor& c = *tblEvent2;
  if (!c.findField("When")) {
    c.addCalculatedField("When", dbe::FieldType::Alpha, 12);
    c.addCalculatedField("Bmp", dbe::FieldType::Alpha, 3);
    c.addCalculatedField("Dow", dbe::FieldType::Alpha, 3);
    c.onCalcFields = [](dbe::Cursor& row) {
      const QDate date = fieldDate(row, "EventDate");
      row.fieldByName("When").setAsString(utility::RelativeDateText(date).toStdString());
      // Dow is the short day name from "ddd", empty for an invalid date.
      row.fieldByName("Dow").setAsString(date.isValid() ? date.toString(QStringLiteral("ddd")).toStdString() : "");
    };
  }
  // The column layout runs once, and only while the cursor is open.
  if (!c.isOpen() || eventGridArranged_) return;
  eventGridArranged_ = true;
  // The grid's columns in order, with titles and widths; the rest hidden.
  const struct {
    const char* name;
    const char* title;
    int width;
  } shown[] = {{"EventDate", "Date", 10}, {"EventTime", "Time", 11}, {"When", "When", 12},   {"Bmp", "?", 3},
               {"Completed", "Done?", 5}, {"Where", "Where", 40},    {"Dow", "Day", 4},      {"Summary", "Summary", 80}};
  // Every field is hidden, the eight shown ones take positions 0..7 with their titles and widths,
  // and Type, Recno and Memo follow at 8..10 still hidden.
  for (int i = 0; i < c.fieldCount(); ++i) c.field(i).visible = false;
  int pos = 0;
  for (const auto& s : shown) {
    dbe::Field& f = c.fieldByName(s.name);
    f.setPosition(pos++);
    f.displayLabel = s.title;
    f.displayWidth = s.width;
    f.visible = true;
  }
  for (const char* hidden : {"Type", "Recno", "Memo"}) c.fieldByName(hidden).setPosition(pos++);
  // The grid then rebuilds its columns from the fields' new order and visibility.
  wwDBGrid1->useFieldColumns();
  wwDBGrid1->cursorModel()->reloadColumns();
}

void TfrmMain::ShowCompletedEvents1Click() {
  // Builds tblEvent2's filter text from the popup's checked items.
  const QList<QAction*> items = PopupMenu1->actions();
  auto checked = [&](const char* text) {
    for (QAction* a : items)
      if (a->text() == QLatin1String(text)) return a->isChecked();
    return false;
  };
  QString completion;
  // Unless All Events is checked the filter keeps completed events, and Not Done Events changes
  // that to open ones, so with no completion item checked only completed events show.
  if (!checked("All Events")) completion = QStringLiteral("Completed = \"TRUE\"");
  if (checked("Not Done Events")) completion = QStringLiteral("Completed = \"FALSE\"");
  QStringList kinds;
  const std::pair<const char*, const char*> kindItems[] = {{"Show Notes", "NOTE"},     {"Show Calls", "CALL"},
                                                           {"Show Letters", "LETTER"}, {"Show Meetings", "MEETING"},
                                                           {"Show To-dos", "TO-DO"}};
  for (const auto& [text, kind] : kindItems)
    if (checked(text)) kinds << QStringLiteral("Type = \"%1\"").arg(QLatin1String(kind));
  QString filter;
  // Example: Done Events with Show Notes and Show Calls gives Completed = "TRUE" AND (Type =
  // "NOTE" OR Type = "CALL"); All Events with no kind gives an empty filter and the cursor is
  // unfiltered.
  if (!completion.isEmpty() && !kinds.isEmpty())
    filter = completion + QStringLiteral(" AND (") + kinds.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  else
    filter = completion.isEmpty() ? kinds.join(QStringLiteral(" OR ")) : completion;
  tblEvent2->setFilter(filter.toStdString());
  tblEvent2->setFiltered(!filter.isEmpty());
  wwDBGrid1->refresh();
}

void TfrmMain::loadPictures() {
  // Only the event kinds' pictures, each read by its key: the table also
  // holds the US map's state pictures, which this window never shows.
  if (eventPictures_.isEmpty()) eventPictures_ = common::EventKindPictures(tblContact->database());
}

// ---- following the current contact ---------------------------------------------------------

void TfrmMain::dsContactDataChange() {
  // Reacts only while tracking is on, the contact is browsed and the source is enabled, so edits
  // and database switches do not recount. Category boxes are rebuilt only when the Category page
  // is showing.
  if (trackContactChanges && tblContact && tblContact->state() == dbe::State::Browse && dsContact->isEnabled()) {
    readCategories(Notebook1->currentIndex() == pgCategory);
    markedGlyphs(tblContactMarked && tblContactMarked->asBoolean());
    summaryTotals();
    getEventTypes();
  }
  // Mark and Delete always follow the navigator's enabled state, whatever the branch above did.
  btMark->setEnabled(Nav1->isEnabled());
  btDelete->setEnabled(Nav1->isEnabled());
}

void TfrmMain::dsContactStateChange() {
  if (!tblContact) return;
  // Painting is suspended while many controls change, then resumed.
  setUpdatesEnabled(false);
  const bool edit = editing(*tblContact);
  for (QWidget* w : std::initializer_list<QWidget*>{Nav1, btAdd, btSearch, incSearch, pnlDB, pnlIndex, pnlFilter, btMark,
                                                    pnlBut1, pnlBut2})
    w->setEnabled(!edit);
  for (QToolButton* b : speedButtons_) b->setEnabled(!edit);
  btDelete->setEnabled(Nav1->isEnabled());
  // speedButton(1) was just set to !edit, so the menus, contact items and status pictures all
  // follow the same edit state.
  const bool on = speedButton(1)->isEnabled();
  for (QMenu* m : {Tabs1, Setup1, Query1, Activities1, View1, FileMenu}) m->menuAction()->setEnabled(on);
  for (QAction* a : {Addnewcontact1, Deletecontact1, Markallcontacts1, Unmarkallcontacts1}) a->setEnabled(on);
  for (QLabel* im : {imMark, imNote, imCall, imMeet, imLett, imTodo}) im->setEnabled(on);
  btSave->setEnabled(edit);
  btCancel->setEnabled(edit);
  // Alarms may run only after the first show and while no contact is being edited.
  alarmsReady = !edit && shown_;
  setUpdatesEnabled(true);
}

void TfrmMain::readCategories(bool showBoxes) {
  if (!tblContact || !tblContact->isOpen()) return;
  // The edit always mirrors the field; the 32 boxes are set only when asked, and
  // clearingCategories_ makes CheckBox1Click ignore them meanwhile.
  const QString text = fieldText(*tblContact, "Category");
  if (edCategory->text() != text) edCategory->setText(text);
  if (!showBoxes) return;
  const uint32_t set = utility::CategoryTextToSet(text);
  clearingCategories_ = true;
  for (int n = 0; n < 32; ++n) {
    CheckBox[n]->setChecked(utility::IsBitSet(set, n));
    boldWhenChecked(CheckBox[n]);   // the screen fonts may have been applied since
  }
  clearingCategories_ = false;
}

void TfrmMain::clearAllCategories() {
  clearingCategories_ = true;
  for (QCheckBox* b : CheckBox) b->setChecked(false);
  clearingCategories_ = false;
}

void TfrmMain::CheckBox1Click(int bit) {
  // `bit` is the box's index 0..31. Nothing happens on a closed or empty table, or while the boxes
  // are being set from the record.
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty()) return;
  QCheckBox* box = CheckBox[bit];
  if (clearingCategories_) return;
  // Example: a set holding bits 0 and 2 and box 5 checked gives a set holding 0, 2 and 5; an
  // unchanged set, or an edit the source refuses, writes nothing.
  const uint32_t before = utility::CategoryTextToSet(fieldText(*tblContact, "Category"));
  const uint32_t after = box->isChecked() ? utility::SetBit(before, bit) : utility::ClearBit(before, bit);
  if (after == before) return;
  if (!dsContact->edit()) return;
  const QString text = utility::CategorySetToText(after);
  tblContact->fieldByName("Category").setAsString(text.toStdString());
  edCategory->setText(text);
}

void TfrmMain::edCategoryChange() {
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty()) return;
  // Nothing happens when the edit already matches the field or the source refuses edit mode.
  if (edCategory->text() == fieldText(*tblContact, "Category")) return;
  if (!dsContact->edit()) return;
  // The normalised text is stored, then readCategories puts it back into the edit and, on the
  // Category page, into the boxes.
  tblContact->fieldByName("Category").setAsString(utility::NormalizeCategoryText(edCategory->text()).toStdString());
  readCategories(Notebook1->currentIndex() == pgCategory);
}

void TfrmMain::markedGlyphs(bool marked) {
  QString wanted = marked ? QStringLiteral("&Unmark") : QStringLiteral("&Mark");
  // Alt+U opens the Setup menu.
  if (ui::menuClaims(*this, QKeySequence::mnemonic(wanted))) wanted = ui::withoutAccessKey(wanted);
  // Nothing is set when caption and picture are already right; cache keys are compared with the
  // two pixmaps built in connectHandlers.
  if (btMark->text() == wanted && imMark->pixmap().cacheKey() == (marked ? markOn_ : markOff_).cacheKey()) return;
  btMark->setText(wanted);
  imMark->setPixmap(marked ? markOn_ : markOff_);
  imMark->setToolTip(tr8(marked ? maintext::kMarked : maintext::kNotMarked));
}

void TfrmMain::summaryTotals() {
  // Only the Summary page shows these labels, so the work is skipped elsewhere.
  if (Notebook1->currentIndex() != pgSummary || !tblContact || !tblContact->isOpen()) return;
  lblLastCall->setText(utility::RelativeDateText(fieldDate(*tblContact, "DateCall")));
  lblLastAttempt->setText(utility::RelativeDateText(fieldDate(*tblContact, "DateAttempt")));
  lblLastMeet->setText(utility::RelativeDateText(fieldDate(*tblContact, "DateMeet")));
  lblLastLetter->setText(utility::RelativeDateText(fieldDate(*tblContact, "DateLetter")));

  // Counted on a cursor of its own, so the event grid does not move.
  const EventTotals totals = CountEventTotals(tblContact->database(), fieldText(*tblContact, "Recno"));
  QLabel* labels[4][4] = {{lblCallTot, lblCallDone, lblCallNot, lblCallSch},
                          {lblMtgTot, lblMtgDone, lblMtgNot, lblMtgSch},
                          {lblTodoTot, lblTodoDone, lblTodoNot, lblTodoSch},
                          {lblLtrTot, lblLtrDone, lblLtrNot, lblLtrSch}};
  for (int k = 0; k < 4; ++k) {
    const QStringList row = totals.row(k);
    for (int i = 0; i < 4; ++i) labels[k][i]->setText(row[i]);
  }
  lblNoteTot->setText(QString::number(totals.notes));
}

EventTotals CountEventTotals(dbe::Database& db, const QString& recno) {
  // Counts on its own EVENT.DB cursor on iRecno, ranged to the one Recno; an empty Recno gives all
  // zeros.
  const char* kinds[] = {"CALL", "MEETING", "TO-DO", "LETTER"};
  EventTotals t;
  if (recno.isEmpty()) return t;
  auto events = db.table(tables::kEvent);
  events->setIndexName("iRecno");
  events->open(dbe::OpenMode::Shared);
  events->setRange({dbe::Value(recno.toStdString())}, {dbe::Value(recno.toStdString())});
  // next() returns whether a row was reached, so the loop ends after the last row of the range; an
  // empty range never enters it.
  for (bool more = !events->isEmpty(); more; more = events->next()) {
    const QString type = fieldText(*events, "Type");
    // Notes are counted without regard to Completed.
    if (type == QLatin1String("NOTE")) {
      ++t.notes;
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      if (type != QLatin1String(kinds[k])) continue;
      const dbe::Field* completed = events->findField("Completed");
      if (completed && completed->asBoolean()) {
        ++t.done[k];
      } else if (t.due[k]++ == 0) {
        t.firstDate[k] = fieldDate(*events, "EventDate");
        const dbe::Field* f = events->findField("EventTime");
        t.firstTime[k] = f && !f->isNull() ? QTime::fromMSecsSinceStartOfDay(f->asTime().ms) : QTime(0, 0);
      }
    }
  }
  return t;
}

QStringList EventTotals::row(int k) const {
  // Example: due 2 and done 1 give "3", "1", "2" and the first open event's text; with due 0 the
  // last text is empty.
  QString first;
  if (due[k] > 0) {
    // An event due today shows its time in the long format; any other date shows the short date
    // followed by the relative text.
    if (firstDate[k] == common::Today())
      first = tr8(maintext::kTodayAt).arg(firstTime[k].toString(utility::LongTimeFormat()));
    else
      first = firstDate[k].toString(utility::ShortDateFormat()) + QLatin1Char(' ') +
              utility::RelativeDateText(firstDate[k]);
  }
  return {QString::number(due[k] + done[k]), QString::number(done[k]), QString::number(due[k]), first};
}

void TfrmMain::getEventTypes() {
  // Skipped while the status panel is hidden. The counts come from tblEvent2, so they cover the
  // rows its current filter passes.
  if (!tblEvent2 || !tblEvent2->isOpen() || pnlEventStatus->isHidden()) return;
  int notes = 0, calls = 0, letters = 0, meetings = 0, todos = 0;
  const QString recno = tblContact && tblContact->isOpen() ? fieldText(*tblContact, "Recno") : QString();
  {
    // The grid is enabled again however the walk ends (a read that fails
    // midway reaches the exception box).
    ControlsOff off(*tblEvent2);
    const dbe::Bookmark bm = tblEvent2->bookmark();
    tblEvent2->first();
    // Rows are counted only when the first row belongs to the current contact. Notes count whether
    // done or not; the other kinds count only when not completed.
    if (!tblEvent2->isEmpty() && !recno.isEmpty() && fieldText(*tblEvent2, "Recno") == recno) {
      do {
        const QString type = fieldText(*tblEvent2, "Type");
        const dbe::Field* completed = tblEvent2->findField("Completed");
        const bool open = !(completed && completed->asBoolean());
        if (type == QLatin1String("NOTE"))
          ++notes;
        else if (open && type == QLatin1String("CALL"))
          ++calls;
        else if (open && type == QLatin1String("LETTER"))
          ++letters;
        else if (open && type == QLatin1String("MEETING"))
          ++meetings;
        else if (open && type == QLatin1String("TO-DO"))
          ++todos;
      } while (tblEvent2->next());
    }
    try {
      if (bm.valid()) tblEvent2->gotoBookmark(bm);
    } catch (const dbe::Error&) {
    }
  }

  const struct {
    QLabel* image;
    const char* kind;
    int count;
    const char* none;
    const char* some;
  } icons[] = {{imNote, "NOTE", notes, "No notes available", "%1 note%2"},
               {imCall, "CALL", calls, "No pending calls", "%1 pending call%2"},
               {imLett, "LETTER", letters, "No pending letters", "%1 pending letter%2"},
               {imMeet, "MEETING", meetings, "No pending meetings", "%1 pending meeting%2"},
               {imTodo, "TO-DO", todos, "No pending to-dos", "%1 pending to-do%2"}};
  // Each picture is the kind's own when the count is above zero, else its greyed form. The tooltip
  // adds "s" except for 1: 2 calls give "2 pending calls".
  for (const auto& ic : icons) {
    const QPixmap on = eventPictures_.value(QLatin1String(ic.kind));
    ic.image->setPixmap(ic.count > 0 ? on : offPicture(on));
    ic.image->setToolTip(ic.count > 0 ? tr8(ic.some).arg(ic.count).arg(ic.count == 1 ? QString() : QStringLiteral("s"))
                                      : tr8(ic.none));
  }
}

// ---- tabs --------------------------------------------------------------------------------------

void TfrmMain::Notebook1PageChange(int index) {
  // The boxes are not updated while another page is showing, so they are read again on arriving;
  // the View > Tabs items follow the current page.
  if (index == pgCategory) readCategories(true);
  for (QAction* a : tabItems) a->setChecked(a->data().toInt() == index);
}

void TfrmMain::GotoNextPage(bool forward) {
  if (!Notebook1->isEnabled() || !Notebook1->isVisible()) return;
  // Steps one page at a time with wrap-around, skipping hidden or disabled tabs: forward from
  // Events (9) reaches Category (0). After kPageCount tries it stops on the page it reached.
  int next = Notebook1->currentIndex();
  for (int tries = 0; tries < kPageCount; ++tries) {
    next = forward ? (next + 1) % kPageCount : (next + kPageCount - 1) % kPageCount;
    if (Notebook1->isTabVisible(next) && Notebook1->isTabEnabled(next)) break;
  }
  Notebook1->setCurrentIndex(next);
  // Focus goes to the first widget after the page in the focus chain when it lies inside the page,
  // else to the window.
  if (QWidget* pg = page(next); pg->isEnabled()) {
    QWidget* target = pg->nextInFocusChain();
    (target && pg->isAncestorOf(target) ? target : static_cast<QWidget*>(this))->setFocus();
  }
}

// ---- going to a contact, switching the logical database ------------------------------------

void TfrmMain::setRangeOnCurrentDB() {
  // The range has the same value at both ends, so only contacts of the current logical database
  // show; the active index must begin with DB.
  const dbe::Value db(globals::CurrentDB.toStdString());
  tblContact->setRange({db}, {db});
}

// With the contact's controls disabled: the range on the current logical
// database, then back to the row the cursor stood on when that row is in it.
void TfrmMain::rangeAndReturn(bool onlyWhenRows) {
  // The position is kept as a bookmark before the range and restored when that row lies in the
  // range.
  tblContact->disableControls();
  const dbe::Bookmark bm = tblContact->bookmark();
  setRangeOnCurrentDB();
  // With onlyWhenRows set and nothing in the range, no return is tried.
  if (!(onlyWhenRows && tblContact->isEmpty()) && bm.valid()) {
    try {
      tblContact->gotoBookmark(bm);
    } catch (const dbe::Error&) {
      // A row of another logical database: the range's first row stays.
    }
  }
  tblContact->enableControls();
}

bool TfrmMain::gotoRecno(const QString& recno, bool showError) {
  // A blank Recno or a closed table finds nothing and shows no error.
  if (utility::IsBlankText(recno) || !tblContact || !tblContact->isOpen()) return false;
  const QString index = QString::fromStdString(tblContact->indexName()).left(kIndexNameCut);
  // The primary index finds the Recno in every logical database; the active index name is kept,
  // cut, to be restored afterwards.
  tblContact->setIndexName("");   // the primary index: every logical database
  const std::vector<dbe::Value> key{dbe::Value(recno.toStdString())};
  bool found = tblContact->findKey(key);
  bool report = showError;
  // Not found while a filter is active: Yes turns the filter off and searches again; No or Cancel
  // keeps the filter and suppresses the error box.
  if (!found && currentFilter && currentFilter->active) {
    const int answer = ui::messageBox(tr8(maintext::kNotInFilter), QString(), ui::Icon::Question,
                                      ui::Buttons::YesNoCancel, ui::Sound::None, this);
    if (answer == ui::IdYes) {
      turnOffFilter();
      found = tblContact->findKey(key);
    } else {
      report = false;
    }
  }
  if (!found && report) utility::ShowErrorBox(tr8(maintext::kNoRecno).arg(recno), this);
  // The saved index comes back, or the default one when there was none, and the range is set
  // again; the found row stays current only when it belongs to the current database.
  tblContact->setIndexName(index.isEmpty() ? std::string(kDefaultIndex) : index.toStdString());
  rangeAndReturn(false);
  return found;
}

void TfrmMain::switchDatabase(const QString& name) {
  // tblDatabase is put on the named row first, so LoadScreenFonts and ReapplyScreenFonts below
  // read that database's settings.
  if (tblDatabase) logutil::FindDatabaseRow(*tblDatabase, name);
  globals::CurrentDB = name.left(globals::kCurrentDBRoom);
  turnOffFilter();
  // The range is set again only with more than one logical database row; an empty index name is
  // replaced by the default first, since the range needs DB as the leading field.
  if (tblDatabase && common::TableRecordCount(*tblDatabase) > 1) {
    if (tblContact->indexName().empty()) tblContact->setIndexName(kDefaultIndex);
    rangeAndReturn(true);
  }
  pnlDB->setText(calfuncs::CapitalizeFirstLetter(globals::CurrentDB));
  pnlIndex->setText(QString::fromStdString(tblContact->indexName()));
  findEditIndexControl();
  LoadScreenFonts(*tblDatabase, screenFonts);
  mainxtra::LayOutUserPages();
  mainxtra::ShowCategoryBoxes();
  // Hints follow SETTINGS.DB ShowHint, false when the table or field is missing.
  const dbe::Field* showHint = tblSettings && tblSettings->isOpen() ? tblSettings->findField("ShowHint") : nullptr;
  const bool hints = showHint && showHint->asBoolean();
  SetFormShowHint(this, hints);
  ReapplyScreenFonts(*tblDatabase, *tblSettings, screenFonts, longLivedWindows(), hints);
  readCategories(Notebook1->currentIndex() == pgCategory);
}

void TfrmMain::turnOffFilter() {
  // The contact cursor is not re-read: its filter test passes every row now.
  if (!currentFilter || !currentFilter->active) return;
  // The flag is cleared and the caption and colour updated; nothing is re-read.
  currentFilter->active = false;
  toggleFilterGlyph();
}

void TfrmMain::toggleFilterGlyph() {
  // An active filter shows its name on a yellow background; otherwise the no-filter caption on a
  // fresh default palette.
  const bool on = currentFilter && currentFilter->active;
  pnlFilter->setText(on ? currentFilter->filterName : tr8(maintext::kNoFilter));
  QPalette p;
  if (on) p.setColor(QPalette::Window, Qt::yellow);
  pnlBackFilter->setAutoFillBackground(on);
  pnlBackFilter->setPalette(p);
}

void TfrmMain::ChangeContactIndexAndBookmarks() {
  // Search field, index caption and highlighted edit follow the new index; an empty index name
  // becomes the default before the contacts are ranged again.
  adjustSearchIndex();
  pnlIndex->setText(QString::fromStdString(tblContact->indexName()));
  findEditIndexControl();
  if (tblContact->indexName().empty()) tblContact->setIndexName(kDefaultIndex);
  rangeAndReturn(false);
}

void TfrmMain::adjustSearchIndex() {
  if (!tblContact || !tblContact->isOpen()) return;
  // The search field is the index's second field, after DB, except for the all-databases index,
  // where it is the first; no such field gives an empty search field.
  const std::vector<std::string> fields = tblContact->indexFieldNames();
  const bool allDatabases = tblContact->indexName() == kAllDatabasesIndex;
  const size_t pos = allDatabases ? 0 : 1;
  const QString field = pos < fields.size() ? QString::fromStdString(fields[pos]).left(kIndexNameCut) : QString();
  incSearch->setSearchField(field);
  // The tooltip is cut to 56 characters.
  incSearch->setToolTip((tr8(maintext::kIndexSearchOn) + field).left(56));
  incSearch->clear();
  findEditIndexControl();
}

void TfrmMain::findEditIndexControl() {
  // The previous highlighted edit's base colour goes back to the application palette's Button
  // colour for that widget.
  if (IndexedEditControl) {
    QWidget* old = IndexedEditControl;
    IndexedEditControl = nullptr;
    QPalette p = old->palette();
    p.setColor(QPalette::Base, QApplication::palette(old).color(QPalette::Button));
    old->setPalette(p);
  }
  if (!tblContact || !tblContact->isOpen()) return;
  const std::string indexName = tblContact->indexName();
  const std::vector<std::string> fields = tblContact->indexFieldNames();
  // Field 0 is used for the primary index (empty name) and the all-databases index, field 1
  // otherwise.
  const size_t pos = indexName.empty() || indexName == kAllDatabasesIndex ? 0 : 1;
  if (pos >= fields.size()) return;
  const QString field = QString::fromStdString(fields[pos]).left(kIndexNameCut);
  // The first data edit bound to that field becomes IndexedEditControl; its focus-out filter is
  // installed once, as the "indexWatch" property shows.
  for (ui::data::DbEdit* e : centralWidget()->findChildren<ui::data::DbEdit*>()) {
    if (e->dataField() != field) continue;
    IndexedEditControl = e;
    if (!e->property("indexWatch").toBool()) {
      e->setProperty("indexWatch", true);
      e->installEventFilter(this);
    }
    paintIndexedEdit();
    return;
  }
}

void TfrmMain::paintIndexedEdit() {
  // Painted only while the edit lacks focus; eventFilter queues this call again when focus leaves
  // it.
  if (!IndexedEditControl || IndexedEditControl->hasFocus()) return;
  QPalette p = IndexedEditControl->palette();
  p.setColor(QPalette::Base, kAqua);
  IndexedEditControl->setPalette(p);
}
