#pragma once
// The repair window on a fresh data folder under the alias OMBRX, and helpers
// to read its log and the tables behind it.
#include "Child.h"
#include "Tables.h"
#include "TestEnv.h"
#include "core/Tables.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "repair/Main.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace repairtest {

inline QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = &testenv::installDataFolder();
    folder = QString::fromStdString(db->physicalPath());
    dbe::Session::instance().addPassword(
        dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
  }

  // The window, made and shown (the start-up probe runs).
  repair::TfrmMain& window() {
    if (!w) {
      w = std::make_unique<repair::TfrmMain>();
      w->show();
    }
    return *w;
  }

  void choose(const QString& table) {
    const int i = window().tableCombo->findText(table);
    ASSERT_GE(i, 0) << table.toStdString();
    window().tableCombo->setCurrentIndex(i);
  }

  // The log lines after the start (from the first line an operation wrote).
  QStringList logFrom(int first) const { return w->logLines().mid(first); }

  int count(const char* table) {
    auto c = db->table(table);
    c->open();
    return static_cast<int>(c->recordCount());
  }

  QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

  dbe::Database* db = nullptr;
  QString folder;
  std::unique_ptr<repair::TfrmMain> w;
};

}  // namespace repairtest
