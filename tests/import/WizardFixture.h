#pragma once
// The import program's windows on a data folder: a logical database ABC to
// import into, sources written to the scratch folder, and helpers that drive
// the wizard's steps as a user does.
#include "ImportFixture.h"
#include "Modal.h"
#include "TestEnv.h"
#include "core/Tables.h"
#include "import/Advanced.h"
#include "import/Asciif.h"
#include "import/Doimpwin.h"
#include "import/Filetype.h"
#include "import/Getdb.h"
#include "import/Importm.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TTablist.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using testenv::whenModal;

// The texts of the message boxes shown so far.
inline QStringList shownTexts() {
  QStringList out;
  for (const auto& box : ui::testing::shownBoxes()) out << box.text;
  return out;
}

// The captions of the assignment window's target list.
inline QStringList targetCaptions(const obimport::TFrmascii& frm) {
  QStringList out;
  for (int i = 0; i < frm.FieldNames->count(); ++i) out << frm.FieldNames->item(i)->text();
  return out;
}

// Selects the target of that caption and assigns it.
inline void assignTo(obimport::TFrmascii& frm, const QString& caption) {
  const auto found = frm.FieldNames->findItems(caption, Qt::MatchExactly);
  ASSERT_FALSE(found.isEmpty()) << "no target " << caption.toStdString();
  frm.FieldNames->setCurrentItem(found.first());
  frm.BtAssign->click();
}

// Selects the target that assigns `code` (a field name or pseudo-field code)
// and assigns it.
inline void assignCode(obimport::TFrmascii& frm, const QString& code) {
  for (int i = 0; i < frm.FieldNames->count(); ++i) {
    if (frm.FieldNames->item(i)->data(Qt::UserRole).toString() == code) {
      frm.FieldNames->setCurrentRow(i);
      frm.BtAssign->click();
      return;
    }
  }
  ADD_FAILURE() << "no target for " << code.toStdString();
}

class ImportWizard : public ImportEngine {
 protected:
  void SetUp() override {
    ImportEngine::SetUp();
    auto databases = db->table(tables::kDatabase);
    databases->open();
    databases->append();
    databases->fieldByName("DB").setAsString("ABC");
    databases->fieldByName("Description").setAsString("Alpha Bravo Club");
    databases->post();
  }

  // Five people, five fields each.
  QString fivePeople() {
    return writeSource(QStringLiteral("five.csv"),
                       "\"Lee, Ann\",Acme Tools,Boston,MA,02101\r\n"
                       "\"Stone, Bob\",,Ottawa,ON,K1A 0B1\r\n"
                       "\"Young, Cy\",Young & Co,Chicago,IL,60601\r\n"
                       "\"Diaz, Eva\",Diaz Bakery,Austin,TX,73301\r\n"
                       "\"Ng, Tom\",,Denver,CO,80201\r\n");
  }

  // Step one: the file type choice, then the file.
  void chooseSource(obimport::TfrmImport& w, const QString& path,
                    std::function<QRadioButton*(obimport::Tfrmfiletype&)> radio = {}) {
    whenModal<obimport::Tfrmfiletype>([radio](obimport::Tfrmfiletype& d) {
      if (radio) radio(d)->click();
      d.OKBtn->click();
    });
    ui::testing::setNextFileName(path);
    w.btSource->click();
  }

  // Step two: the logical database of that name.
  void chooseDatabase(obimport::TfrmImport& w, const QString& name) {
    whenModal<obimport::TfrmGetDatabase>([name](obimport::TfrmGetDatabase& d) {
      for (int i = 0; i < d.lbDatabase->count(); ++i) {
        if (obimport::DatabaseOfItem(d.lbDatabase->item(i)->text()) == name) d.lbDatabase->setCurrentRow(i);
      }
      d.OKBtn->click();
    });
    w.BtOmbrxDatabase->click();
  }

  // The DATABASE.DB row of a logical database, as a cursor standing on it.
  std::unique_ptr<dbe::Cursor> databaseRow(const char* name) {
    auto t = db->table(tables::kDatabase);
    t->open();
    EXPECT_TRUE(t->findKey({std::string(name)}));
    return t;
  }

  std::unique_ptr<dbe::Cursor> settingsRow() {
    auto t = db->table(tables::kSettings);
    t->open();
    t->first();
    return t;
  }
};
