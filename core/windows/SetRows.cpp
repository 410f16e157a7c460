/*
 * Gives helpers for dialogs that edit table rows through data sources, and a base dialog that uses
 * them. A source counts only when it has an open cursor; IsEditing means the Edit or Insert state.
 * OK posts each editing source in order and closes only when every post succeeds. Cancel, Esc or
 * the close box may ask cancelQuestion_ when any source has changes, then cancels every cursor not
 * in Browse and rejects. Sources made with newSource belong to the dialog and are deleted in its
 * destructor.
 */
#include "core/windows/SetRows.h"

#include "platform/dbe/Cursor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"

#include "core/Globals.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

namespace setrows {

namespace {

// A null source, a source without a cursor and a closed cursor all give nullptr, so each caller
// tests one pointer.
dbe::Cursor* openCursor(const ui::data::DataSource* ds) {
  dbe::Cursor* c = ds ? ds->cursor() : nullptr;
  return c && c->isOpen() ? c : nullptr;
}

}  // namespace

bool IsEditing(const ui::data::DataSource* ds) {
  const dbe::Cursor* c = openCursor(ds);
  return c && (c->state() == dbe::State::Edit || c->state() == dbe::State::Insert);
}

bool HasChanges(const ui::data::DataSource* ds) {
  // Outside Edit or Insert the cursor's modified flag is not read; only the source's pending
  // changes count, and a null source gives false.
  if (!IsEditing(ds)) return ds && ds->hasPendingChanges();
  return openCursor(ds)->modified() || ds->hasPendingChanges();
}

bool PostEdits(const QList<ui::data::DataSource*>& sources) {
  for (ui::data::DataSource* ds : sources) {
    if (!IsEditing(ds)) continue;
    try {
      // The first post that fails is shown and ends the loop with false. Sources posted before it
      // stay posted, and later ones stay in edit.
      openCursor(ds)->post();
    } catch (const std::exception& e) {
      ui::showException(e);
      return false;
    }
  }
  return true;
}

void CancelEdits(const QList<ui::data::DataSource*>& sources) {
  for (ui::data::DataSource* ds : sources) {
    dbe::Cursor* c = openCursor(ds);
    // Browse cursors have nothing to cancel. A failing cancel is shown, and the loop goes on with
    // the remaining sources.
    if (!c || c->state() == dbe::State::Browse) continue;
    try {
      c->cancel();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
}

}  // namespace setrows

TSettingsDialog::TSettingsDialog(QWidget* parent, int helpContext) : QDialog(parent), helpContext_(helpContext) {
  setProperty("helpContext", helpContext);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ui::setDropsEdits(btCancel);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  // A click on these leaves the focus in the box being typed in, so a value
  // the box refuses is reported once, by the post.
  for (QPushButton* b : {btOK, btCancel, btHelp}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
  }
  btOK->setDefault(true);
  connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  connect(btHelp, &QPushButton::clicked, this, &TSettingsDialog::btHelpClick);
}

// The sources go first, while the controls bound to them still stand.
TSettingsDialog::~TSettingsDialog() { qDeleteAll(sources_); }

ui::data::DataSource* TSettingsDialog::newSource() {
  auto* ds = new ui::data::DataSource(this);
  sources_.append(ds);
  return ds;
}

void TSettingsDialog::setDatabaseCaption(const QString& format) {
  databaseCaption_ = format;
  setWindowTitle(format.arg(globals::CurrentDB));
}

QHBoxLayout* TSettingsDialog::buttonRow(std::initializer_list<QWidget*> leading) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : leading) row->addWidget(w);
  row->addStretch();
  for (QPushButton* b : {btOK, btCancel, btHelp}) row->addWidget(b);
  return row;
}

void TSettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The caption is formatted again on each show, so it follows a change of CurrentDB between
  // shows. For example, the format "Settings for %1" with CurrentDB "Sales" gives "Settings for
  // Sales".
  if (!event->spontaneous() && !databaseCaption_.isEmpty()) setWindowTitle(databaseCaption_.arg(globals::CurrentDB));
}

void TSettingsDialog::btOKClick() {
  if (setrows::PostEdits(sources_)) accept();
}

bool TSettingsDialog::cancelNeedsQuestion() const {
  for (const ui::data::DataSource* ds : sources_)
    if (setrows::HasChanges(ds)) return true;
  return false;
}

void TSettingsDialog::btCancelClick() {
  // With no question set, or no source holding changes, the dialog closes without asking. Once
  // asked, only a Yes lets the cancel go on.
  if (!cancelQuestion_.isEmpty() && cancelNeedsQuestion() &&
      ui::messageBox(cancelQuestion_, QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None, this) !=
          ui::IdYes)
    return;
  closeCancelled();
}

void TSettingsDialog::closeCancelled() {
  setrows::CancelEdits(sources_);
  // Calls the base reject directly: this class's reject would run btCancelClick and ask the
  // question again.
  QDialog::reject();
}

// Esc and the window's close box go through QDialog::reject, so they ask the same question as the
// Cancel button.
void TSettingsDialog::reject() { btCancelClick(); }

void TSettingsDialog::btHelpClick() { ui::HelpService::showContext(helpContext_); }
