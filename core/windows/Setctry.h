#pragma once
// The international labels: TfrmSetCountry ("Change display default labels")
// edits the captions of the city, state, zip, country and assistant fields
// in the SETTINGS.DB row and renames the label tags inside the six address
// templates; TfrmCtryDefaults ("Select a default") offers four label sets.
// The renaming is one routine (RenameTemplateTags) that Quick Setup uses too.
#include "core/windows/SetRows.h"

#include <QString>

class QRadioButton;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DbEdit;
}

namespace setctry {

// The five labels of one row, in the order zip, city, state, country,
// assistant.
struct CountryLabels {
  QString zip, city, state, country, assistant;
};

// The sets of TfrmCtryDefaults: 1 US, 2 Canada, 3 UK, 4 Australia (any other
// number gives the US set).
CountryLabels DefaultLabelSet(int set);
// The row's labels, trimmed on the right; a blank one as "Zip", "City",
// "State", "Country" or "Assistant".
CountryLabels RowLabels(const dbe::Cursor& settingsRow);
// Every "<old>" of the template (found without regard to case) becomes
// "<new>", both lower-cased, for zip, city, state and country in this order.
QString RenameLabelTags(const QString& templateText, const CountryLabels& from, const CountryLabels& to);
// The same on the six templates of the settings row (FormatUS, FormatUK,
// FormatCanada, FormatEurope, FormatLatin, FormatSpecial), from the labels
// `from` to the row's own; a template is written only when it changed. The
// row must not be in edit mode; each template is posted on its own.
void RenameTemplateTags(dbe::Cursor& settingsRow, const CountryLabels& from);
// Blank labels of the row become "Zip", "City", "State", "Country",
// "Assistant"; the row is posted when it was put in edit mode.
void FillBlankLabels(dbe::Cursor& settingsRow);

}  // namespace setctry

class TfrmCtryDefaults : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCtryDefaults(QWidget* parent = nullptr);
  QRadioButton *rbUS, *rbCanada, *rbUK, *rbAustralia;
  QPushButton *btOK, *btCancel;
  int chosenDefault = 0;   // 1 US, 2 Canada, 3 UK, 4 Australia; 0 when cancelled

 protected:
  void showEvent(QShowEvent* event) override;
};

class TfrmSetCountry : public TSettingsDialog {
  Q_OBJECT
 public:
  explicit TfrmSetCountry(QWidget* parent = nullptr);

  ui::data::DataSource* dsSettings;   // bound by the caller to the main window's tblSettings
  ui::data::DbEdit *DBEdit1, *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit5;   // City, State, Country, Zip, Assistant
  QPushButton* btDefault;
  setctry::CountryLabels oldLabels;   // as they were on show

  void btDefaultClick();
  void btOKClick() override;
  void btCancelClick() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeCancelled() override;
};
