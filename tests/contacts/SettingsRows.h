#pragma once
// Helpers of the settings-dialog tests: the stored SETTINGS.DB row read
// through a cursor of the test's own, rows of the main window set and posted,
// the Setup menu's items, the message boxes shown, and typing into an edit.
#include "contacts/Main.h"

#include "TestEnv.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <initializer_list>
#include <utility>

namespace settingsrows {

// The data folder of the test.
inline dbe::Database& database() {
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  return dbe::Session::instance().databaseAt((testenv::programDir() + QStringLiteral("/data")).toStdString());
}

inline QString storedSetting(const char* field) {
  auto c = database().table("SETTINGS.DB");
  c->open();
  c->first();
  return QString::fromStdString(c->fieldByName(field).asString());
}

// Sets fields of a row of the main window and posts them.
inline void setRow(dbe::Cursor& row, std::initializer_list<std::pair<const char*, QString>> values) {
  row.edit();
  for (const auto& [field, value] : values) row.fieldByName(field).setAsString(value.toStdString());
  row.post();
}

inline QAction* setupItem(TfrmMain& w, const char* caption) {
  for (QAction* a : w.Setup1->actions())
    if (a->text() == QLatin1String(caption)) return a;
  return nullptr;
}

inline QStringList boxTexts() {
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

// Replaces the whole text of a data-aware edit as the user does.
inline void retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty())
    QTest::keyClick(edit, Qt::Key_Delete);
  else
    QTest::keyClicks(edit, text);
}

}  // namespace settingsrows
