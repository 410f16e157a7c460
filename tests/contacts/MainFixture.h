#pragma once
// Shared set-up of the main-window tests: a fresh delivered data folder under
// the alias OMBRX, exit options that keep the exit dialog away, and starting
// and quitting the window as the user does.
#include "contacts/Main.h"
#include "contacts/goodbye.h"
#include "DataFolder.h"
#include "Modal.h"
#include "TestEnv.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include <memory>

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testenv::makeDataFolder().isEmpty());
    dbe::AliasRegistry::add("OMBRX", "PARADOX", (testenv::programDir() + QStringLiteral("/data")).toStdString());
    ExitOptions{false, true, false, 0}.write(utility::SettingsFilePath());  // no exit dialog unless a test wants one
  }

  std::unique_ptr<TfrmMain> start() {
    auto w = std::make_unique<TfrmMain>();
    w->show();
    QCoreApplication::processEvents();
    return w;
  }

  // Closes the window as the user does and frees it.
  void quit(std::unique_ptr<TfrmMain>& w) {
    w->close();
    w.reset();
  }
};

// The field's text on the row the cursor stands on.
inline QString text(const dbe::Cursor& c, const char* field) {
  return QString::fromStdString(c.fieldByName(field).asString());
}

// Deletes every contact of the logical database `db` (through a cursor of the
// test's own; the alias must be set).
inline void deleteContactsOf(const QString& db) {
  auto c = dbe::Session::instance().database("OMBRX").table("CONTACT.DB");
  c->open();
  for (c->first(); !c->eof();) {
    if (text(*c, "DB") == db)
      c->deleteRecord();
    else
      c->next();
  }
}

using testenv::whenModal;
