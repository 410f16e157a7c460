/*
 * Implements the editor for the city/state/zip quick list and the helpers that drive it. The
 * caller points dsCities at a cursor; ShowCityEditor uses the main window's tblCities. Four
 * data-aware edits and a First/Prior/Next/Last navigator work through that cursor. Each state
 * change of the data source re-runs updateButtons: while a row is being edited or inserted, Add,
 * Delete and navigation are off and Save and Cancel are on. Labels and caption are re-read from
 * the settings row on each non-spontaneous show. Delete All closes the cursor, empties and packs
 * the table, reopens the cursor shared, then accepts the dialog.
 */
#include "setup/Edcityst.h"

#include "core/ContactScreen.h"
#include "core/windows/Popup.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Setctry.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Maintenance.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbNavigator.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "Edit City/State/Zip table";
const char* const kEditorCaption = "Edit %1/%2/%3 fields";
const char* const kDuplicate = "Duplicate city/zipcode. Entry not saved.  Re-enter the zipcode.";
const char* const kReallyDelete = "Really delete entry?";
const char* const kReallyCancel = "Really cancel changes?";
const char* const kDeleteAll =
    "Are you sure you wish to permanently delete ALL of the cities/zipcodes in the cities quick pick database?";
const char* const kPackFailed = "Pack on CITIES.DB failed %1";

// Returns the message box's button id; callers go on only on ui::IdYes, so any other answer counts
// as No.
int ask(const char* text, ui::Icon icon, QWidget* parent) {
  return ui::messageBox(QString::fromUtf8(text), QString(), icon, ui::Buttons::YesNo, ui::Sound::None, parent);
}

}  // namespace

namespace edcityst {

QString EditorCaption(const QString& city, const QString& state, const QString& zip) {
  return QString::fromUtf8(kEditorCaption).arg(city, state, zip);
}

QString SaveFailureText(const std::exception& e) {
  // The cast yields null for exceptions that are not engine errors, and those fall through to
  // their own what() text.
  const auto* error = dynamic_cast<const dbe::Error*>(&e);
  if (error && error->code() == dbe::Code::KeyViolation) return QString::fromUtf8(kDuplicate);
  return QString::fromUtf8(e.what());
}

QString DeleteAllCities(dbe::Cursor& cities) {
  // The database and table name are taken before the cursor closes, because emptying and packing
  // go through the database and the table's path, not through the cursor.
  dbe::Database& db = cities.database();
  const std::string table = cities.tableName();
  cities.close();
  QString failure;
  try {
    db.emptyTable(table);
    // A pack failure is caught here and returned as text, so the cursor is still reopened; only a
    // failure of emptyTable reaches the outer handler.
    try {
      dbe::Maintenance::pack(db.tablePath(table));
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(kPackFailed).arg(QString::fromUtf8(e.what()));
    }
  } catch (...) {
    // The cursor is reopened shared before rethrowing, so the caller gets back an open cursor
    // after a failed empty.
    cities.open(dbe::OpenMode::Shared);
    throw;
  }
  cities.open(dbe::OpenMode::Shared);
  return failure;
}

void ShowCityEditor(ContactScreen& main, QWidget* owner) {
  // Without a cities cursor no editor is shown.
  if (!main.tblCities) return;
  TfrmEditCityStateZip dlg(main.tblSettings.get(), owner);
  dlg.dsCities->setCursor(main.tblCities.get());
  SetFormShowHint(&dlg, FormShowHint(owner));
  dlg.exec();
}

}  // namespace edcityst

TfrmEditCityStateZip::TfrmEditCityStateZip(const dbe::Cursor* settingsRow, QWidget* parent)
    : QDialog(parent), settings_(settingsRow) {
  setWindowTitle(QString::fromUtf8(kCaption));
  dsCities = new ui::data::DataSource(this);
  auto* grid = new QGridLayout;
  // Each label first shows the raw field name; showEvent later replaces it with the settings row's
  // label. The filter routes page keys, focus and double-clicks through eventFilter.
  auto edit = [&](const char* field, QLabel*& label, int row) {
    auto* e = new ui::data::DbEdit(this);
    e->setDataSource(dsCities);
    e->setDataField(QLatin1String(field));
    e->installEventFilter(this);
    label = new QLabel(QString::fromLatin1(field), this);
    label->setBuddy(e);
    grid->addWidget(label, row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  DBEdit1 = edit("City", lblCity, 0);
  DBEdit2 = edit("State", lblState, 1);
  DBEdit3 = edit("Zip", lblZip, 2);
  DBEdit4 = edit("Country", lblCountry, 3);
  grid->setColumnMinimumWidth(1, 180);

  Nav1 = new ui::data::DbNavigator(this);
  Nav1->setDataSource(dsCities);
  Nav1->setVisibleButtons({ui::data::DbNavigator::First, ui::data::DbNavigator::Prior, ui::data::DbNavigator::Next,
                           ui::data::DbNavigator::Last});
  Nav1->setHints({QStringLiteral("First city"), QStringLiteral("Prior city"), QStringLiteral("Next city"),
                  QStringLiteral("Last city")});
  auto button = [this](const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    // Off so that Enter does not press whichever button last had focus.
    b->setAutoDefault(false);
    return b;
  };
  btAdd = button("&Add");
  btDelete = button("&Delete");
  btSave = button("&Save");
  btCancel1 = button("&Cancel");
  ui::setDropsEdits(btCancel1);
  btEmpty = button("D&elete All");
  btExit = button("C&lose");
  ui::setDropsEdits(btExit);
  auto* buttons = new QGridLayout;
  QPushButton* all[] = {btAdd, btDelete, btSave, btCancel1, btEmpty, btExit};
  // Six buttons go in two rows of three, with i / 3 giving the row and i % 3 the column. For
  // example, btCancel1 (i = 3) lands at row 1, column 0.
  for (int i = 0; i < 6; ++i) buttons->addWidget(all[i], i / 3, i % 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(Nav1);
  layout->addLayout(buttons);

  connect(dsCities, &ui::data::DataSource::stateChanged, this, &TfrmEditCityStateZip::updateButtons);
  connect(btAdd, &QPushButton::clicked, this, &TfrmEditCityStateZip::btAddClick);
  connect(btDelete, &QPushButton::clicked, this, &TfrmEditCityStateZip::btDeleteClick);
  connect(btSave, &QPushButton::clicked, this, &TfrmEditCityStateZip::btSaveClick);
  connect(btCancel1, &QPushButton::clicked, this, &TfrmEditCityStateZip::btCancel1Click);
  connect(btEmpty, &QPushButton::clicked, this, &TfrmEditCityStateZip::btEmptyClick);
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmEditCityStateZip::editing() const { return dsCities->isEditing(); }

void TfrmEditCityStateZip::updateButtons() {
  const bool e = editing();
  btAdd->setEnabled(!e);
  btDelete->setEnabled(!e);
  Nav1->setEnabled(!e);
  btSave->setEnabled(e);
  btCancel1->setEnabled(e);
}

void TfrmEditCityStateZip::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows, such as the window system restoring the window, keep the labels already
  // set.
  if (event->spontaneous()) return;
  const setctry::CountryLabels l = settings_ ? setctry::RowLabels(*settings_) : setctry::DefaultLabelSet(1);
  lblCity->setText(l.city);
  lblState->setText(l.state);
  lblZip->setText(l.zip);
  lblCountry->setText(l.country);
  setWindowTitle(edcityst::EditorCaption(l.city, l.state, l.zip));
  updateButtons();
}

void TfrmEditCityStateZip::keyPressEvent(QKeyEvent* event) {
  const bool page = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
  // Unmodified PageUp/PageDown step one row. The key is accepted even while the navigator is
  // disabled during an edit, so paging cannot leave a row being edited.
  if (page && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
    if (Nav1->isEnabled())
      Nav1->doAction(event->key() == Qt::Key_PageUp ? ui::data::DbNavigator::Prior : ui::data::DbNavigator::Next);
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TfrmEditCityStateZip::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<ui::data::DbEdit*>(watched);
  if (edit) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
        // Page keys in an edit go to the dialog's handler and are consumed, so the edit itself
        // never sees them.
        keyPressEvent(key);
        return true;
      }
    } else if (event->type() == QEvent::FocusIn) {
      // The focused edit becomes the pick popup's target, together with its field, its maximum
      // length and the current logical database.
      if (TfrmPopup* pick = frmPopup())
        pick->popupInit(globals::CurrentDB, edit->dataField(), edit->maxLength(), edit, dsCities);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      // The popup opens only if it still targets this edit, which it does once that edit has had
      // focus.
      if (TfrmPopup* pick = frmPopup(); pick && pick->PopupTargetControl == edit) {
        pick->popupRead();
        SetFormShowHint(pick, FormShowHint(this));
        pick->exec();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmEditCityStateZip::btAddClick() {
  dbe::Cursor* c = dsCities->cursor();
  if (!c) return;
  try {
    c->insert();
    DBEdit1->setFocus();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmEditCityStateZip::btDeleteClick() {
  dbe::Cursor* c = dsCities->cursor();
  // A closed or empty cursor has no row to delete.
  if (!c || !c->isOpen() || c->isEmpty()) return;
  if (ask(kReallyDelete, ui::Icon::Information, this) != ui::IdYes) return;
  try {
    c->deleteRecord();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmEditCityStateZip::btSaveClick() {
  dbe::Cursor* c = dsCities->cursor();
  // Save does nothing unless a row is being edited or inserted.
  if (!c || !editing()) return;
  try {
    c->post();
  } catch (const std::exception& e) {
    // A key violation shows the duplicate message; any other engine reason is shown as it is.
    // Focus then goes to the Zip edit so it can be re-entered.
    ui::messageBox(edcityst::SaveFailureText(e), QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::None, this);
    DBEdit3->setFocus();
  }
}

void TfrmEditCityStateZip::btCancel1Click() {
  dbe::Cursor* c = dsCities->cursor();
  if (!c || !editing()) return;
  if (ask(kReallyCancel, ui::Icon::Information, this) != ui::IdYes) return;
  try {
    c->cancel();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmEditCityStateZip::reject() {
  // If the user answers No, or the cancel fails, the row is still being edited and the dialog
  // stays open.
  if (editing()) {
    btCancel1Click();
    if (editing()) return;
  }
  QDialog::reject();
}

void TfrmEditCityStateZip::btEmptyClick() {
  dbe::Cursor* c = dsCities->cursor();
  if (!c) return;
  if (ask(kDeleteAll, ui::Icon::Question, this) != ui::IdYes) return;
  QString failure;
  try {
    // The hourglass lasts only while the table is emptied and packed, so it is gone before any
    // message box.
    ui::HourGlass wait;
    failure = edcityst::DeleteAllCities(*c);
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  // A pack failure is reported, but the table is already empty, so the editor still closes.
  if (!failure.isEmpty())
    ui::messageBox(failure, QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::Exclamation, this);
  accept();
}
