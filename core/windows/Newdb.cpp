/*
 * Checks the name and description of a new logical database, then inserts one DATABASE.DB row
 * through the caller's cursor, with default fonts, field captions, category names, slot order and
 * a creation stamp. OKBtnClick runs its checks in a fixed order: the description, then letters and
 * digits only, then the reserved name. It then treats insert, writeDefaults and post as one
 * attempt, and cancels the insert on any engine error. When FirstDatabase is set, a successful OK
 * also passes the name to enterDatabase and makes it the current database before the dialog
 * closes.
 */
#include "core/windows/Newdb.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/EditCase.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kHelpContext = 2100;

const char* const kDescriptionMandatory = "The description of the database is mandatory.";
const char* const kNamePunctuation =
    "The database name contains spaces or punctuation.  Re-type using digits and letters only.";
const char* const kNameReserved =
    "CONTACT is reserved for the note lists shared by every database.  Choose another database name.";
const char* const kDuplicateName = "Duplicate database name error.  Database not created.";

// Uses the table's own field size when the cursor is open and the field exists with a positive
// size; otherwise uses the fallback, 8 for DB and 80 for Description.
int fieldWidth(const dbe::Cursor& table, const char* field, int fallback) {
  if (!table.isOpen()) return fallback;
  const dbe::Field* f = table.findField(field);
  return f && f->size() > 0 ? f->size() : fallback;
}

// These setters take the field name as a QString, so the loops below can build names with arg() or
// concatenation.
void setText(dbe::Cursor& c, const QString& field, const QString& value) {
  c.fieldByName(field.toStdString()).setAsString(value.toStdString());
}
void setInt(dbe::Cursor& c, const QString& field, int value) { c.fieldByName(field.toStdString()).setAsInteger(value); }
void setBool(dbe::Cursor& c, const QString& field, bool value) {
  c.fieldByName(field.toStdString()).setAsBoolean(value);
}

}  // namespace

TfrmNewDB::TfrmNewDB(dbe::Cursor& tblDatabase, QWidget* parent) : QDialog(parent), tblDatabase_(tblDatabase) {
  setWindowTitle(QStringLiteral("Create New Database"));
  setProperty("helpContext", kHelpContext);
  edName = new QLineEdit(this);
  edName->setMaxLength(fieldWidth(tblDatabase, "DB", 8));
  edDesc = new QLineEdit(this);
  edDesc->setMaxLength(fieldWidth(tblDatabase, "Description", 80));
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Database &name:"), edName);
  form->addRow(QStringLiteral("&Description:"), edDesc);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addWidget(btHelp);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  // The name is upper case as typed.
  ui::keepUpperCase(edName);
  connect(btOK, &QPushButton::clicked, this, &TfrmNewDB::OKBtnClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
}

// The cursor must already be in insert mode; only field values are written here, and posting is
// left to the caller.
void TfrmNewDB::writeDefaults(const QString& name, const QString& description) {
  dbe::Cursor& t = tblDatabase_;
  // Each of the three kinds gets the same font, for example FontDataSize, FontLabelSize and
  // FontGridSize all set to 9.
  for (const char* kind : {"Data", "Label", "Grid"}) {
    const QString k = QLatin1String(kind);
    setInt(t, QStringLiteral("Font%1Size").arg(k), 9);
    setInt(t, QStringLiteral("Font%1Color").arg(k), 0);
    setInt(t, QStringLiteral("Font%1Style").arg(k), 0);
    setText(t, QStringLiteral("Font%1Name").arg(k), QStringLiteral("Arial"));
  }
  // Each caption is set to its own field name; for example, labels("Num", 5) writes "Num1" into
  // Num1 through "Num5" into Num5.
  const auto labels = [&t](const char* stem, int count) {
    for (int i = 1; i <= count; ++i) {
      const QString f = QLatin1String(stem) + QString::number(i);
      setText(t, f, f);
    }
  };
  labels("User", 10);
  labels("Num", 5);
  labels("Money", 5);
  labels("Date", 10);
  // The category captions differ from their field names: Cat1 gets "Category1", through Cat32 with
  // "Category32".
  for (int i = 1; i <= 32; ++i)
    setText(t, QStringLiteral("Cat%1").arg(i), QStringLiteral("Category%1").arg(i));
  // FldSlot1 to FldSlot30 get 1 to 30, the slots in their plain order.
  for (int i = 1; i <= 30; ++i) setInt(t, QStringLiteral("FldSlot%1").arg(i), i);
  for (int i = 1; i <= 10; ++i) setBool(t, QStringLiteral("QAge%1").arg(i), false);
  for (int i = 1; i <= 3; ++i) setText(t, QStringLiteral("PageName%1").arg(i), QStringLiteral("Page%1").arg(i));
  setBool(t, QStringLiteral("PromptForCopy"), false);
  setBool(t, QStringLiteral("UseAddDefaults"), false);

  // Date and time come from a single reading of Now, so the two stamps agree. The date is stored
  // as a day number and the time as milliseconds since midnight.
  const QDateTime now = common::Now();
  t.fieldByName("DateCreated").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
  t.fieldByName("TimeCreated").setAsTime(dbe::Time{now.time().msecsSinceStartOfDay()});
  setText(t, QStringLiteral("Description"), description);
  setText(t, QStringLiteral("DB"), name);
}

void TfrmNewDB::OKBtnClick() {
  // The description is checked first, so it is the error reported when both fields are wrong.
  if (utility::IsBlankText(edDesc->text())) {
    utility::ShowErrorBox(QLatin1String(kDescriptionMandatory), this);
    edDesc->setFocus();
    return;
  }
  // Upper-cased again here, so the checks and the stored name do not depend only on the edit's
  // filter.
  const QString name = edName->text().toUpper();
  // Any character that LettersAndDigitsOnly drops makes the two strings differ; for example, "MY
  // DB" fails against "MYDB".
  if (name != utility::LettersAndDigitsOnly(name)) {
    utility::ShowErrorBox(QLatin1String(kNamePunctuation), this);
    edName->setFocus();
    return;
  }
  if (name.compare(QLatin1String(kReservedName), Qt::CaseInsensitive) == 0) {
    utility::ShowErrorBox(QLatin1String(kNameReserved), this);
    edName->setFocus();
    return;
  }

  // An empty name passes every check above, creates no row, and still goes on to accept.
  if (!name.isEmpty()) {
    try {
      tblDatabase_.insert();
      writeDefaults(name, edDesc->text());
      tblDatabase_.post();
    } catch (const dbe::KeyViolation&) {
      tblDatabase_.cancel();
      ui::messageBox(QLatin1String(kDuplicateName), QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::None,
                     this);
    } catch (const dbe::Error& e) {
      // Anything else (the table busy or damaged): nothing was created, and
      // the dialog stays open so the user may try again.
      if (tblDatabase_.state() == dbe::State::Insert) tblDatabase_.cancel();
      utility::ShowErrorBox(QString::fromStdString(e.what()), this);
      return;
    }
  }

  // Requiring at least one row means the first database is entered only if a row exists.
  // enterDatabase runs before CurrentDB is changed, and FirstDatabase is cleared so a later OK
  // cannot enter again.
  if (FirstDatabase && common::TableRecordCount(tblDatabase_) >= 1 && !name.isEmpty()) {
    if (enterDatabase) enterDatabase(name);
    globals::CurrentDB = name;
    FirstDatabase = false;
  }
  accept();
}
