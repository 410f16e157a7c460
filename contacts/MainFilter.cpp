// The main window's filter hand-overs: choosing a filter through the
// long-lived picker and turning a saved filter on by its name.
#include "core/Filterrec.h"
#include "contacts/Fltpick.h"
#include "contacts/Main.h"
#include "core/ScreenFonts.h"
#include "core/Globals.h"
#include "core/windows/Startup.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <QApplication>
#include <QPointer>

namespace {

// The picker start-up made, or one of the window's own where start-up gave
// a stand-in.
Tfrmfltpick* filterPicker(TfrmMain* main) {
  if (auto* picker = qobject_cast<Tfrmfltpick*>(startup::filterPickerWindow())) return picker;
  static QPointer<Tfrmfltpick> own;
  if (!own) own = new Tfrmfltpick(main);
  return own;
}

}  // namespace

void TfrmMain::turnOnFilter(const QString& name) {
  if (!currentFilter || !tblContact) return;
  Tfrmfltpick* picker = filterPicker(this);
  picker->selectinit(tblContact.get(), currentFilter, QStringLiteral("CONTACT"), globals::CurrentDB);
  filterRowTest = [this](const dbe::RowView& row) { return filterrec::applyselection(*currentFilter, row); };
  if (picker->activatethisfilter(name)) tblContact->setFiltered(true);
  toggleFilterGlyph();
}

void TfrmMain::SpeedButton11Click() {
  if (!currentFilter || !tblContact || !tblContact->isOpen()) return;
  Tfrmfltpick* picker = filterPicker(this);
  picker->selectinit(tblContact.get(), currentFilter, QStringLiteral("CONTACT"), globals::CurrentDB);
  const dbe::Field* showHint = tblSettings && tblSettings->isOpen() ? tblSettings->findField("ShowHint") : nullptr;
  SetFormShowHint(picker, showHint && showHint->asBoolean());
  filterRowTest = [this](const dbe::RowView& row) { return filterrec::applyselection(*currentFilter, row); };
  const bool wasActive = currentFilter->active;
  const QString wasName = currentFilter->filterName;
  if (picker->exec() != QDialog::Accepted) {
    // Edit and Count turn the filter off even when the picker is cancelled:
    // show the state the record is in.
    if (currentFilter->active != wasActive || currentFilter->filterName != wasName) {
      toggleFilterGlyph();
      tblContact->refresh();
    }
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (currentFilter->active) {
    picker->filterinit(*tblContact, currentFilter);
    tblContact->setFiltered(true);
  }
  toggleFilterGlyph();
  tblContact->refresh();
  QApplication::restoreOverrideCursor();
}
