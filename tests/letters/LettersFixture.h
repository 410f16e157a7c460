#pragma once
// A fresh data folder behind alias OMBRX with the contact, event, settings and
// database cursors open, standing on one delivered contact, and a pinned
// clock.
#include "DataFolder.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "platform/dbe/Dbe.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace letterstest {

// Megan Albright of logical database FITNESS.
inline constexpr const char* kMeg = "ALBRIGHT2206205032060";

struct LettersTest : ::testing::Test {
  void SetUp() override {
    pinClock(QTime(11, 0, 0, 250));
    dataFolder = testenv::makeDataFolder();
    dbe::AliasRegistry::add("OMBRX", "PARADOX", dataFolder.toStdString());
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    dbe::Database& db = dbe::Session::instance().database("OMBRX");
    contact = db.table(tables::kContact);
    contact->open();
    ASSERT_TRUE(contact->findKey({std::string(kMeg)}));
    events = db.table(tables::kEvent);
    events->open();
    settings = db.table(tables::kSettings);
    settings->open();
    database = db.table(tables::kDatabase);
    database->open();
    ASSERT_TRUE(database->findKey({std::string("FITNESS")}));
  }
  void TearDown() override { common::SetClock(nullptr); }

  static void pinClock(const QTime& t) {
    common::SetClock([t] { return QDateTime(QDate(2024, 3, 6), t); });
  }

  // Sets text fields of the contact row and posts it.
  void setContact(std::initializer_list<std::pair<const char*, const char*>> values) {
    contact->edit();
    for (const auto& [name, value] : values) {
      if (value) {
        contact->fieldByName(name).setAsString(value);
      } else {
        contact->fieldByName(name).clear();
      }
    }
    contact->post();
  }

  QString dataFolder;
  std::unique_ptr<dbe::Cursor> contact, events, settings, database;
};

}  // namespace letterstest
