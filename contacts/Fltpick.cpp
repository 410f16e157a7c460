/*
 * Runs the filter picker. The constructor builds the list, the buttons and an animated funnel.
 * showEvent limits SELECT.DB to rows of the offered kind and fills the visible list and its hidden
 * full-name twin from it. Every path that touches SELECT.DB goes through openSelect, which makes
 * and opens the cursor on first use. Activate and Count load the chosen filter into the bound
 * filterstruct through filterrec, against tested_. Count points tested_ at a private cursor while
 * it runs and puts it back afterwards. The count loop pumps events, so a second Count press
 * re-enters BtcountClick and stops it.
 */
#include "contacts/Fltpick.h"

#include "core/Filterrec.h"
#include "contacts/Fltconta.h"
#include "contacts/Main.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TTablist.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Help topic number used both for the dialog's helpContext property and by the Help button.
constexpr int kHelpContext = 5160;
constexpr const char* kActivated = "Activated filter: ";
constexpr const char* kNone = "None";
constexpr const char* kDeleteQuestion = "Delete filter. Are you sure?";
constexpr const char* kCountAborted = "Count Aborted.";
constexpr const char* kNotSet = "Not Set";
constexpr const char* kCount = "&Count";
constexpr const char* kAbortCount = "&Abort count";

// Eight frames of a funnel with a drop falling through it.
QPixmap funnelStrip() {
  // Frames sit side by side, 32 pixels each, giving a 256 by 32 strip; the white fill is the
  // colour the animation treats as transparent.
  constexpr int size = 32;
  QPixmap strip(size * 8, size);
  strip.fill(Qt::white);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 8; ++i) {
    const int x = i * size;
    p.setPen(QPen(QColor(40, 60, 120), 1.5));
    p.setBrush(QColor(200, 215, 245));
    const QPointF funnel[] = {{x + 4.0, 4.0}, {x + 28.0, 4.0}, {x + 18.0, 16.0}, {x + 18.0, 26.0},
                              {x + 14.0, 26.0}, {x + 14.0, 16.0}};
    p.drawPolygon(funnel, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 200));
    // The drop moves down 3.8 pixels a frame. Its centre is at y 2 in frame 0 and at y 28.6 in
    // frame 7, from above the rim to just past the spout's end at 26.
    p.drawEllipse(QPointF(x + 16.0, 2.0 + i * 3.8), 2.2, 2.2);
  }
  return strip;
}

}  // namespace

Tfrmfltpick::Tfrmfltpick(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmfltpick"));
  setWindowTitle(QStringLiteral("Select a filter"));
  setProperty("helpContext", kHelpContext);
  resize(621, 393);

  lbSelections = new TTabListBox(this);
  lbSelections->setObjectName(QStringLiteral("lbSelections"));
  lbSelections->setTabWidth(200);
  lbselectlist = new QListWidget(this);
  lbselectlist->hide();
  PFiltername = new QLabel(this);
  PFiltername->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  LblCounting = new QLabel(QString::fromLatin1(kNotSet), this);
  // No button gets auto-default, so Enter goes only to Activate, the one default button.
  auto button = [this](const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  btActivate = button("Acti&vate", "btActivate");
  btActivate->setDefault(true);
  btDeactivate = button("&Deactivate", "btDeactivate");
  Btcount = button(kCount, "Btcount");
  btHelp = button("&Help", "btHelp");
  btClose = button("Cancel", "btClose");
  btAdd = button("&Add", "btAdd");
  btDelete = button("D&elete", "btDelete");
  btEdit = button("Edi&t", "btEdit");
  aniFilter = new TAnimated(this);
  aniFilter->setBitMap(funnelStrip());
  aniFilter->setFrameCount(8);
  aniFilter->setFixedSize(32, 32);
  aniFilter->setTransparentColor(Qt::white);
  aniFilter->setInterval(300);
  aniFilter->setLoop(true);
  PlayOrStopOnClick(aniFilter);

  auto* headings = new QHBoxLayout;
  auto* description = new QLabel(QStringLiteral("Description"), this);
  // The heading is as wide as the list's tab stop of 200 dialog units, so it sits over the name
  // column.
  description->setFixedWidth(lbSelections->dialogUnitsToPixels(200));
  headings->addWidget(description);
  headings->addWidget(new QLabel(QStringLiteral("Modified in Database"), this), 1);
  auto* left = new QVBoxLayout;
  left->addLayout(headings);
  left->addWidget(lbSelections, 1);
  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(btAdd);
  listButtons->addWidget(btEdit);
  listButtons->addWidget(btDelete);
  listButtons->addStretch(1);
  left->addLayout(listButtons);
  left->addWidget(PFiltername);

  auto* right = new QVBoxLayout;
  right->addWidget(aniFilter, 0, Qt::AlignHCenter);
  for (QPushButton* b : {btActivate, btDeactivate, Btcount, btHelp, btClose}) right->addWidget(b);
  auto* count = new QFrame(this);
  count->setObjectName(QStringLiteral("PnlCOunt"));
  count->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* countLayout = new QVBoxLayout(count);
  countLayout->addWidget(new QLabel(QStringLiteral("Record count"), count));
  countLayout->addWidget(LblCounting);
  right->addWidget(count);
  right->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);

  // Default editor: the contact filter editor, run modally on the given SELECT.DB cursor. It shows
  // its Help button only when this dialog's Help is not hidden. Callers may put another function
  // here.
  openEditor = [this](dbe::Cursor& table, QWidget* parent) {
    TfrmFilterContact editor(table, parent);
    editor.btHelp->setVisible(!btHelp->isHidden());
    editor.exec();
  };

  connect(btActivate, &QPushButton::clicked, this, &Tfrmfltpick::btActivateClick);
  // A double click on a row acts as Activate.
  connect(lbSelections, &QListWidget::itemDoubleClicked, this, &Tfrmfltpick::btActivateClick);
  connect(btDeactivate, &QPushButton::clicked, this, &Tfrmfltpick::btDeactivateClick);
  connect(btAdd, &QPushButton::clicked, this, &Tfrmfltpick::btAddClick);
  connect(btEdit, &QPushButton::clicked, this, &Tfrmfltpick::btEditClick);
  connect(btDelete, &QPushButton::clicked, this, &Tfrmfltpick::btDeleteClick);
  connect(Btcount, &QPushButton::clicked, this, &Tfrmfltpick::BtcountClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
}

Tfrmfltpick::~Tfrmfltpick() = default;

// Creates the SELECT.DB cursor on first use and reopens it when closed; every method that reads
// wwTblselect calls this first.
void Tfrmfltpick::openSelect() {
  if (!wwTblselect)
    wwTblselect = std::make_unique<dbe::Cursor>(dbe::Session::instance().database(globals::kAlias), tables::kSelect);
  if (!wwTblselect->isOpen()) wwTblselect->open();
}

// dbName is unused, and kind is cut to 15 characters. The cursor's filter is switched off here;
// showEvent sets it again for the new kind before the list is built.
void Tfrmfltpick::selectinit(dbe::Cursor* contactTable, filterstruct* ref, const QString& kind, const QString&) {
  filter_ = ref;
  tested_ = contactTable;
  kind_ = kind.left(15);
  if (wwTblselect) wwTblselect->setFiltered(false);
}

void Tfrmfltpick::filterinit(dbe::Cursor& dataSet, filterstruct* ref) {
  tested_ = &dataSet;
  filter_ = ref;
  if (filter_) filterrec::filterinit(*filter_, dataSet, this);
}

// Fails without touching SELECT.DB when no record or no tested cursor is bound.
bool Tfrmfltpick::activatethisfilter(const QString& name) {
  if (!filter_ || !tested_) return false;
  openSelect();
  return filterrec::activatethisfilter(*filter_, *wwTblselect, name, *tested_, this);
}

bool Tfrmfltpick::applyselection(const dbe::RowView& row) {
  // With no bound record, every row passes.
  return !filter_ || filterrec::applyselection(*filter_, row);
}

void Tfrmfltpick::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  openSelect();
  QString kind = kind_;
  // A double quote in the kind would close the quoted literal of the filter expression early, so
  // quotes are removed.
  kind.replace(QLatin1Char('"'), QString());
  wwTblselect->setFilter(QStringLiteral("Type = \"%1\"").arg(kind).toStdString());
  wwTblselect->setFiltered(true);
  // The bound record's filter name picks the row to select, so the current filter is highlighted
  // on opening.
  preparelist(filter_ ? filter_->filterName : QString());
  SetButtons();
  showActiveFilter();
  aniFilter->setPlay(AnimationsEnabled());
}

void Tfrmfltpick::hideEvent(QHideEvent* event) {
  aniFilter->setPlay(false);
  QDialog::hideEvent(event);
}

void Tfrmfltpick::preparelist(const QString& name) {
  lbSelections->clear();
  lbselectlist->clear();
  openSelect();
  int select = -1;
  // Both lists are filled from the same rows in the same order, so a row index in the visible list
  // finds the full name in the hidden one.
  for (wwTblselect->first(); !wwTblselect->eof(); wwTblselect->next()) {
    const QString full = QString::fromStdString(wwTblselect->fieldByName("shortname").asString());
    const QString db = QString::fromStdString(wwTblselect->fieldByName("dbase").asString());
    lbselectlist->addItem(full);
    // The visible text is the name cut to 55 characters, then a tab and the dbase column.
    lbSelections->addItem(full.left(55) + QLatin1Char('\t') + db);
    if (!name.isEmpty() && full == name) select = lbSelections->count() - 1;
  }
  // Row chosen: the last row whose full name equals name, the first row when name is empty, none
  // when name is not found. For rows A, Clients, Z and name Clients, row 1 is selected.
  if (name.isEmpty() && lbSelections->count() > 0) select = 0;
  lbSelections->setCurrentRow(select);
}

void Tfrmfltpick::SetButtons() {
  const bool any = lbSelections->count() > 0;
  // With an empty list, only Add, Help and Cancel stay usable.
  for (QPushButton* b : {btActivate, btDeactivate, Btcount, btDelete, btEdit}) b->setEnabled(any);
}

void Tfrmfltpick::showActiveFilter() {
  const bool on = filter_ && filter_->active;
  PFiltername->setText(QString::fromLatin1(kActivated) + (on ? filter_->filterName : QString::fromLatin1(kNone)));
}

QString Tfrmfltpick::selectedName() const {
  const int row = lbSelections->currentRow();
  // The name comes from the hidden list because the visible text may be cut. It is empty when no
  // row is current.
  return row >= 0 && row < lbselectlist->count() ? lbselectlist->item(row)->text() : QString();
}

void Tfrmfltpick::btActivateClick() {
  const QString name = selectedName();
  if (!name.isEmpty() && filter_) {
    // Cleared before loading, so afterwards the record is active only if activatethisfilter made
    // it so.
    filter_->active = false;
    activatethisfilter(name);
    showActiveFilter();
  }
  // The dialog closes with OK even when no row was selected, so the opener applies the record's
  // state in every case.
  accept();
}

void Tfrmfltpick::btDeactivateClick() {
  if (filter_) {
    // A cleared name and flag is the state the opener applies on OK: no filter.
    filter_->filterName.clear();
    filter_->active = false;
  }
  showActiveFilter();
  accept();
}

void Tfrmfltpick::btAddClick() {
  if (kind_ == QLatin1String("CONTACT")) {
    // The editor is the filter editor unless a caller (a test) put another in.
    openSelect();
    // Once the editor returns, the list is rebuilt to select the row the cursor rests on, which is
    // the new filter if it was posted.
    wwTblselect->insert();
    openEditor(*wwTblselect, this);
    preparelist(QString::fromStdString(wwTblselect->fieldByName("shortname").asString()));
  }
  SetButtons();
}

void Tfrmfltpick::btEditClick() {
  const QString name = selectedName();
  if (name.isEmpty()) return;
  openSelect();
  // A name no longer in SELECT.DB, or a kind other than CONTACT, skips the editor and leaves the
  // list as it was.
  if (wwTblselect->locate("shortname", {dbe::Value{name.toStdString()}}) && kind_ == QLatin1String("CONTACT")) {
    openEditor(*wwTblselect, this);
    preparelist(QString::fromStdString(wwTblselect->fieldByName("shortname").asString()));
  }
  // The bound record is marked inactive after every Edit, whether the editor ran or not.
  if (filter_) filter_->active = false;
  showActiveFilter();
}

void Tfrmfltpick::btDeleteClick() {
  const QString name = selectedName();
  if (name.isEmpty()) return;
  if (ui::messageBox(QString::fromLatin1(kDeleteQuestion), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                     ui::Sound::None, this) == ui::IdNo)
    return;
  openSelect();
  if (wwTblselect->locate("shortname", {dbe::Value{name.toStdString()}})) wwTblselect->deleteRecord();
  // After the delete, the list selects the row the cursor moved to; it selects nothing when
  // SELECT.DB has no rows left.
  preparelist(wwTblselect->isEmpty() ? QString()
                                     : QString::fromStdString(wwTblselect->fieldByName("shortname").asString()));
  SetButtons();
}

void Tfrmfltpick::BtcountClick() {
  if (counting_) {
    // A second press only stops the running count.
    counting_ = false;
    // This press restores the wait cursor that the running count set. The count's callback then
    // sees counting_ false and stops, and the first call reports the abort without restoring the
    // cursor a second time.
    QApplication::restoreOverrideCursor();
    return;
  }
  const QString name = selectedName();
  if (!tested_ || !filter_ || name.isEmpty()) return;

  // The count runs on a cursor of its own over the same table, so the tested cursor's position and
  // range stay as they were. Errors in opening or indexing are shown, and the method returns
  // before tested_ is touched.
  dbe::Cursor local(tested_->database(), tested_->tableName());
  try {
    local.open();
    const QString index = utility::FirstOtherIndexName([&] {
      QStringList names;
      for (const dbe::IndexDef& def : local.schema().indexes) names << QString::fromStdString(def.name);
      return names;
    }());
    if (!index.isEmpty()) local.setIndexName(index.toStdString());
    // With a current database set, both ends of the range hold the same value, so only keys equal
    // to it are counted.
    if (!globals::CurrentDB.isEmpty())
      local.setRange({dbe::Value{globals::CurrentDB.toStdString()}}, {dbe::Value{globals::CurrentDB.toStdString()}});
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromUtf8(e.what()), this);
    return;
  }
  dbe::Cursor* before = tested_;
  // activatethisfilter loads against tested_, so tested_ points at the local cursor until the end
  // of this method.
  tested_ = &local;

  counting_ = true;
  // The wait cursor is set once here and restored once on each path: on refusal, at the normal
  // end, or by the aborting press.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The filter that was active is no longer loaded once this one is.
  filter_->active = false;
  const bool refused = !activatethisfilter(name);
  // The record keeps the counted name even when loading was refused.
  filter_->filterName = name;
  showActiveFilter();
  if (refused) {
    // The filter has said what it cannot read; a count would pass every row.
    LblCounting->setText(QString::fromLatin1(kNotSet));
    QApplication::restoreOverrideCursor();
  } else {
    Btcount->setText(QString::fromLatin1(kAbortCount));
    const filterrec::Count count = filterrec::countPassing(*filter_, local, [&](int matches, int examined) {
      // The label and the event pump run on examined counts 1, 11, 21 and so on. Pumping events
      // lets an Abort press reach BtcountClick, and the returned flag then ends the count.
      if (examined % 10 == 1) {
        LblCounting->setText(QStringLiteral("%1 of %2").arg(matches).arg(examined));
        QApplication::processEvents();
      }
      return counting_;
    });
    if (count.stopped) {
      utility::ShowErrorBox(QString::fromLatin1(kCountAborted), this);
    } else {
      LblCounting->setText(QStringLiteral("%1 of %2").arg(count.matches).arg(count.examined));
      QApplication::restoreOverrideCursor();
    }
  }
  counting_ = false;
  Btcount->setText(QString::fromLatin1(kCount));
  // The filter loaded for counting is left inactive, so a count never activates a filter for the
  // opener. tested_ then goes back to the caller's cursor.
  filter_->active = false;
  showActiveFilter();
  tested_ = before;
}
