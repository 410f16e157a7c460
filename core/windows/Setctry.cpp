/*
 * Keeps the address labels of the SETTINGS.DB row and the tags in its address templates in step.
 * TfrmSetCountry edits five label fields through dsSettings and records the labels as they stood
 * on show; its default button lets TfrmCtryDefaults pick a set, written into the row without
 * posting. OK posts, fills blank labels and then renames template tags from the recorded labels to
 * the new ones; Cancel cancels the edits and still fills blank labels. The setctry routines work
 * directly on a dbe::Cursor and leave the row in browse mode.
 */
#include "core/windows/Setctry.h"

#include "core/Address.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "Change display default labels";
const char* const kDefaultsCaption = "Select a default";
const char* const kSetDefault = "Set Default";
constexpr int kHelpContext = 2260;

// A field the row lacks reads as an empty string, which orDefault then replaces with its fallback.
QString rowText(const dbe::Cursor& row, const char* field) {
  const dbe::Field* f = row.findField(field);
  return f ? utility::TrimRightText(QString::fromStdString(f->asString())) : QString();
}

QString orDefault(const QString& text, const char* fallback) {
  return utility::IsBlankText(text) ? QString::fromLatin1(fallback) : text;
}

}  // namespace

namespace setctry {

CountryLabels DefaultLabelSet(int set) {
  switch (set) {
    case 2: return {"Postcode", "City", "Province", "Cntry", "Assistant"};
    case 3: return {"Postcode", "Town", "County", "Cntry", "Assistant"};
    case 4: return {"Postcode", "Suburb", "State", "Cntry", "Assistant"};
    // Set 1 and any number outside 2..4, including 0, give the US labels.
    default: return {"Zip", "City", "State", "Country", "Assistant"};
  }
}

CountryLabels RowLabels(const dbe::Cursor& row) {
  return {orDefault(rowText(row, "lblZip"), "Zip"), orDefault(rowText(row, "lblCity"), "City"),
          orDefault(rowText(row, "lblState"), "State"), orDefault(rowText(row, "lblCountry"), "Country"),
          orDefault(rowText(row, "lblAssistant"), "Assistant")};
}

// Templates are rewritten tag by tag on a copy, so the input text itself stays unchanged.
QString RenameLabelTags(const QString& templateText, const CountryLabels& from, const CountryLabels& to) {
  QString out = templateText;
  const std::pair<QString, QString> pairs[] = {
      {from.zip, to.zip}, {from.city, to.city}, {from.state, to.state}, {from.country, to.country}};
  for (const auto& [oldLabel, newLabel] : pairs) {
    // Labels that differ only in case map to the same lower-cased tag, so replacing would change
    // nothing; e.g. "Zip" to "ZIP" is skipped, while "Zip" to "Postcode" turns each Zip tag into a
    // Postcode tag.
    if (oldLabel.toLower() == newLabel.toLower()) continue;
    out.replace(common::AddressLabelTag(oldLabel), common::AddressLabelTag(newLabel), Qt::CaseInsensitive);
  }
  return out;
}

void RenameTemplateTags(dbe::Cursor& row, const CountryLabels& from) {
  // The target labels are read from the row now, so this must run after the label edits have been
  // posted.
  const CountryLabels to = RowLabels(row);
  for (int format = 0; format < common::kAddressFormatCount; ++format) {
    const std::string name = common::AddressFormatField(format).toStdString();
    dbe::Field* f = row.findField(name);
    if (!f) continue;
    const QString text = QString::fromStdString(f->asString());
    const QString renamed = RenameLabelTags(text, from, to);
    // An unchanged template is never put in edit mode, so a row whose labels did not change is not
    // written at all.
    if (renamed == text) continue;
    row.edit();
    try {
      row.fieldByName(name).setAsString(renamed.toStdString());
      row.post();
    } catch (...) {
      row.cancel();
      throw;
    }
  }
}

void FillBlankLabels(dbe::Cursor& row) {
  const std::pair<const char*, const char*> labels[] = {
      {"lblZip", "Zip"}, {"lblCity", "City"}, {"lblState", "State"}, {"lblCountry", "Country"},
      {"lblAssistant", "Assistant"}};
  // A row already in edit or insert mode counts as editing, so its pending changes are posted at
  // the end even when no label was blank.
  bool editing = row.state() != dbe::State::Browse;
  for (const auto& [field, fallback] : labels) {
    // Missing label fields and labels with text are left alone; edit mode starts only at the first
    // blank one.
    if (!row.findField(field) || !utility::IsBlankText(rowText(row, field))) continue;
    if (!editing) {
      row.edit();
      editing = true;
    }
    row.fieldByName(field).setAsString(fallback);
  }
  if (editing) row.post();
}

}  // namespace setctry

// ---- TfrmCtryDefaults ---------------------------------------------------------------------------

TfrmCtryDefaults::TfrmCtryDefaults(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kDefaultsCaption));
  rbUS = new QRadioButton(QStringLiteral("&US defaults"), this);
  rbCanada = new QRadioButton(QStringLiteral("&Canadian defaults"), this);
  rbUK = new QRadioButton(QStringLiteral("U&K defaults"), this);
  rbAustralia = new QRadioButton(QStringLiteral("&Australian defaults"), this);
  auto* group = new QButtonGroup(this);
  // The button ids 1..4 match the numbering of DefaultLabelSet and of chosenDefault.
  int id = 1;
  for (QRadioButton* rb : {rbUS, rbCanada, rbUK, rbAustralia}) group->addButton(rb, id++);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ui::setDropsEdits(btCancel);
  btOK->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  for (QRadioButton* rb : {rbUS, rbCanada, rbUK, rbAustralia}) layout->addWidget(rb);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(btOK);
  row->addWidget(btCancel);
  layout->addLayout(row);
  connect(btOK, &QPushButton::clicked, this, [this, group] {
    // With no button checked checkedId gives -1, which is taken as 1, the US set.
    chosenDefault = group->checkedId() < 1 ? 1 : group->checkedId();
    accept();
  });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Every rejection, whether Cancel, Escape or the title bar, sets the choice back to 0.
  connect(this, &QDialog::rejected, this, [this] { chosenDefault = 0; });
}

void TfrmCtryDefaults::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each programmatic show selects the US set again; a spontaneous show, such as a restore by the
  // window system, keeps the current choice.
  if (!event->spontaneous()) rbUS->setChecked(true);
}

// ---- TfrmSetCountry -----------------------------------------------------------------------------

TfrmSetCountry::TfrmSetCountry(QWidget* parent) : TSettingsDialog(parent, kHelpContext) {
  setWindowTitle(QString::fromUtf8(kCaption));
  dsSettings = newSource();
  auto edit = [this](const char* field) {
    auto* e = new ui::data::DbEdit(this);
    e->setDataSource(dsSettings);
    e->setDataField(QLatin1String(field));
    return e;
  };
  DBEdit1 = edit("lblCity");
  DBEdit2 = edit("lblState");
  DBEdit3 = edit("lblCountry");
  DBEdit4 = edit("lblZip");
  DBEdit5 = edit("lblAssistant");
  auto* grid = new QGridLayout;
  const std::pair<const char*, ui::data::DbEdit*> rows[] = {
      {"&City:", DBEdit1}, {"&State:", DBEdit2}, {"C&ountry:", DBEdit3}, {"&Zip:", DBEdit4},
      {"&Assistant:", DBEdit5}};
  int r = 0;
  for (const auto& [caption, e] : rows) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setBuddy(e);
    grid->addWidget(label, r, 0);
    grid->addWidget(e, r++, 1);
  }
  grid->setColumnMinimumWidth(1, 160);
  btDefault = new QPushButton(QString::fromUtf8(kSetDefault), this);
  // Without auto-default the button does not take Enter from the edits, which stays with the base
  // dialog's buttons.
  btDefault->setAutoDefault(false);
  connect(btDefault, &QPushButton::clicked, this, &TfrmSetCountry::btDefaultClick);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttonRow({btDefault}));
}

void TfrmSetCountry::showEvent(QShowEvent* event) {
  TSettingsDialog::showEvent(event);
  if (event->spontaneous()) return;
  // The labels are recorded only on a programmatic show and only when a cursor is bound; they are
  // the from side of the tag renaming on OK.
  if (const dbe::Cursor* row = dsSettings->cursor()) oldLabels = setctry::RowLabels(*row);
}

void TfrmSetCountry::btDefaultClick() {
  TfrmCtryDefaults dlg(this);
  // A refused dialog or a zero choice leaves the row untouched.
  if (dlg.exec() != QDialog::Accepted || dlg.chosenDefault == 0) return;
  dbe::Cursor* row = dsSettings->cursor();
  if (!row) return;
  try {
    const setctry::CountryLabels set = setctry::DefaultLabelSet(dlg.chosenDefault);
    // A row already being edited keeps its edit, so the new set joins any typed changes; nothing
    // is posted here, so OK posts the set and Cancel drops it.
    if (row->state() == dbe::State::Browse) row->edit();
    row->fieldByName("lblZip").setAsString(set.zip.toStdString());
    row->fieldByName("lblCity").setAsString(set.city.toStdString());
    row->fieldByName("lblState").setAsString(set.state.toStdString());
    row->fieldByName("lblCountry").setAsString(set.country.toStdString());
    row->fieldByName("lblAssistant").setAsString(set.assistant.toStdString());
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmSetCountry::btOKClick() {
  // A failed post keeps the dialog open with the edits pending.
  if (!setrows::PostEdits(sources_)) return;
  if (dbe::Cursor* row = dsSettings->cursor()) {
    try {
      // Blank labels are filled first, so the rename targets are never blank and the row is back
      // in browse mode, as RenameTemplateTags needs.
      setctry::FillBlankLabels(*row);
      setctry::RenameTemplateTags(*row, oldLabels);
    } catch (const std::exception& e) {
      // An error here is shown, but the dialog still closes with OK because the label edits were
      // already posted.
      ui::showException(e);
    }
  }
  accept();
}

// Cancel goes straight to closeCancelled, so this dialog asks no question before dropping changes.
void TfrmSetCountry::btCancelClick() { closeCancelled(); }

void TfrmSetCountry::closeCancelled() {
  setrows::CancelEdits(sources_);
  if (dbe::Cursor* row = dsSettings->cursor()) {
    try {
      setctry::FillBlankLabels(*row);
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  // QDialog::reject closes with Cancel without going through the overridden reject.
  QDialog::reject();
}
