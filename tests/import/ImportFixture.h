/*
 * Builds the fixture that the importer tests derive from. SetUp makes a fresh data folder and
 * registers it under alias OMBRX. It adds both table passwords to the session singleton, opens
 * CONTACT.DB and copies the import settings from the first SETTINGS.DB row. The importer keeps its
 * run state in obimport globals, so SetUp puts each one back before every test. Tests then write
 * sources to the scratch folder and check the contact table through rowsOf and text.
 */
#pragma once
// A data folder with the delivered tables behind alias OMBRX, the contact
// table open, and the import run state reset, for the record importer tests.
#include "DataFolder.h"
#include "TestEnv.h"
#include "core/Utility.h"
#include "import/Accept.h"
#include "import/Diskspc.h"
#include "import/Doimp.h"
#include "import/Impgen.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>

class ImportEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testenv::makeDataFolder();
    // A failed ASSERT returns from SetUp alone, leaving contact null; TearDown checks for that.
    ASSERT_FALSE(folder.isEmpty());
    dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
    auto& session = dbe::Session::instance();
    session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
    db = &session.database("OMBRX");
    contact = db->table("CONTACT.DB");
    contact->open();
    auto settingsTable = db->table("SETTINGS.DB");
    settingsTable->open();
    settingsTable->first();
    // A value copy: tests change this settings object, not the table row.
    settings = obimport::ReadImportSettings(*settingsTable);
    // These globals outlive a test, so each is reset: no mapping, zero counters, every record
    // accepted and no counted total.
    obimport::ResetMapping();
    obimport::ResetAcceptCounters();
    obimport::RandomByPercent = false;
    obimport::AcceptProbability = 1.0;
    obimport::RecordTotal = 0;
    // IMPTEST is the default target, so rowsOf("IMPTEST") counts what a test imported.
    setTarget(QStringLiteral("IMPTEST"));
  }

  // Imports go into `name`, a logical database listed in DATABASE.DB.
  void setTarget(const QString& name) {
    obimport::TargetDB = name;
    auto databases = db->table("DATABASE.DB");
    databases->open();
    // An existing row is kept, so calling setTarget again with a listed name adds no duplicate
    // key.
    if (databases->findKey({dbe::Value(name.toStdString())})) return;
    databases->append();
    databases->fieldByName("DB").setAsString(name.toStdString());
    databases->fieldByName("Description").setAsString("Imported rows");
    databases->post();
  }

  void TearDown() override {
    obimport::CloseImportFiles();
    // An empty function removes any free-space stub a test installed.
    obimport::SetFreeBytesQueryForTesting({});
    if (contact) contact->close();
  }

  // The QFile closes when it leaves scope at return, so the bytes are on disk before the caller
  // uses the path; an existing file of that name is overwritten.
  QString writeSource(const QString& name, const QByteArray& bytes) {
    const QString path = testenv::scratchDir() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
  }

  // The number of rows of a logical database.
  int rowsOf(const QString& logicalDb) {
    // Moves the shared contact cursor past the last row, so call locate again before reading a
    // field with text().
    int n = 0;
    for (contact->first(); !contact->eof(); contact->next()) {
      if (QString::fromStdString(contact->fieldByName("DB").asString()) == logicalDb) ++n;
    }
    return n;
  }

  // A field of the current row as text: dates as yyyy-MM-dd, numbers plainly.
  QString text(const char* name) {
    dbe::Field& f = contact->fieldByName(name);
    // A null field gives an empty string, so an expected "" matches a field the importer left
    // unset.
    if (f.isNull()) return QString();
    switch (f.type()) {
      case dbe::FieldType::Date: return utility::dateOfDay(f.asDate().day).toString(Qt::ISODate);
      case dbe::FieldType::Time: return QTime::fromMSecsSinceStartOfDay(f.asTime().ms).toString(QStringLiteral("hh:mm:ss"));
      case dbe::FieldType::Number:
      // QString::number drops trailing zeros, so 1234.50 reads back as 1234.5.
      case dbe::FieldType::Money: return QString::number(f.asFloat());
      case dbe::FieldType::Short:
      case dbe::FieldType::Integer: return QString::number(f.asInteger());
      default: return QString::fromStdString(f.asString());
    }
  }

  QString folder;
  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> contact;
  obimport::ImportSettings settings;
};
