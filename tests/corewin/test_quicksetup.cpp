// The Quick Setup wizard of the first start and the word-processor look-up it uses.
#include "core/Address.h"
#include "setup/Quicky.h"
#include "platform/sys/Approval.h"
#include "core/windows/Virgin.h"
#include "letters/Mmglobal.h"

#include "AtStep.h"
#include "Child.h"
#include "DataFolder.h"
#include "SmallDisk.h"
#include "TableDamage.h"
#include "TestEnv.h"
#include "contacts/Resume.h"
#include "core/Common.h"
#include "core/Interrupted.h"
#include "core/OpRecord.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <random>

namespace {

const char* const kSampleSources[] = {"survey.rtf",  "thanks.rtf",  "intro.rtf", "surword.doc", "thxword.doc",
                                      "intword.doc", "surwp.wpd",   "thxwp.wpd", "intwp.wpd"};

std::string str(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

QString machineDir() { return testenv::scratchDir() + QStringLiteral("/machine"); }

void writeMachineFile(const char* name, const QByteArray& content) {
  QDir().mkpath(machineDir());
  QFile f(machineDir() + QLatin1Char('/') + QLatin1String(name));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

QByteArray fileHash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A data folder of the delivered rows under the alias OMBRX, with the two
// cursors the main window holds open while the wizard runs.
class QuickSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("OMBREX_MACHINE_DIR", machineDir().toUtf8());
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    useFreshDataFolder(QStringLiteral("data"));
  }
  void TearDown() override { common::SetClock(nullptr); }

  // A new data folder (a fresh path each time, so no engine state is reused).
  void useFreshDataFolder(const QString& name) {
    settings.reset();
    databases.reset();
    data = testenv::makeDataFolder(QDir(testenv::scratchDir()).filePath(name));
    ASSERT_FALSE(data.isEmpty());
    dbe::AliasRegistry::add("OMBRX", "PARADOX", data.toStdString());
    db = &dbe::Session::instance().databaseAt(data.toStdString());
    settings = db->table("SETTINGS.DB");
    databases = db->table("DATABASE.DB");
    QFile::remove(utility::SettingsFilePath());
    ASSERT_TRUE(virgin::IsFirstRun(*databases, *settings));
  }

  quicky::QuickSetupHooks hooks() {
    quicky::QuickSetupHooks h;
    h.closeTables = [this] {
      settings->close();
      databases->close();
    };
    h.reopenTables = [this] {
      settings->open();
      databases->open();
    };
    return h;
  }

  // Walks to the last page and applies.
  void applyDefaults(quicky::QuickSetupHooks h) {
    TfrmQuick wizard(*settings);
    wizard.hooks = std::move(h);
    while (wizard.BtnForward->isEnabled()) wizard.BtnForward->click();
    wizard.btApply->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
  }

  // Applies by "E&xit" where a step cannot be done: the wizard is not
  // called applied and says so in one box, whose text is returned.
  QString applyShortOfAStep() {
    TfrmQuick wizard(*settings);
    wizard.hooks = hooks();
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    wizard.BtnClose->click();
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
    return ui::testing::shownBoxes().isEmpty() ? QString() : ui::testing::shownBoxes().front().text;
  }

  // The environment of another program applying Quick Setup to this data
  // folder (QuickSetupRace.DISABLED_Apply); the cursors here let go first.
  QProcessEnvironment otherProgram() {
    settings->close();
    databases->close();
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), data);
    env.insert(QStringLiteral("OB_HOME"), testenv::programDir());
    return env;
  }

  void copySampleSources() {
    for (const char* name : kSampleSources) {
      const QString target = QDir(testenv::programDir()).filePath(QLatin1String(name));
      QFile::remove(target);
      ASSERT_TRUE(QFile::copy(testenv::sourceDir() + QStringLiteral("/data/forms/") + QLatin1String(name), target))
          << name;
    }
  }

  QString data;
  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> settings, databases;
};

// ---- the window ------------------------------------------------------------------------------

TEST_F(QuickSetup, PagesButtonsAndCancelStoreNothing) {
  const std::string comPortBefore = str(*settings, "ComPort");
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* wizard = qobject_cast<TfrmQuick*>(QApplication::activeModalWidget());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->windowTitle(), QString::fromUtf8("Ombrex\u00AE Solo Quick Setup"));
    EXPECT_EQ(wizard->page(), 0);
    EXPECT_FALSE(wizard->BtnBack->isEnabled());
    EXPECT_TRUE(wizard->BtnForward->isEnabled());
    EXPECT_FALSE(wizard->Panel3->isVisible());
    EXPECT_TRUE(wizard->BtnClose->isVisible());
    EXPECT_EQ(wizard->BtnClose->text(), QStringLiteral("E&xit"));
    wizard->RGComPort->button(2)->setChecked(true);
    for (int i = 0; i < TfrmQuick::kPageCount - 1; ++i) wizard->BtnForward->click();
    EXPECT_EQ(wizard->page(), 7);
    EXPECT_FALSE(wizard->BtnForward->isEnabled());
    EXPECT_TRUE(wizard->BtnBack->isEnabled());
    EXPECT_TRUE(wizard->Panel3->isVisible());
    EXPECT_EQ(wizard->btApply->text(), QStringLiteral("Apply Settings"));
    EXPECT_EQ(wizard->Label23->text(), QStringLiteral("Thanks for installing Ombrex Solo"));
    wizard->BtnBack->click();
    EXPECT_EQ(wizard->page(), 6);
    EXPECT_FALSE(wizard->Panel3->isVisible());
    wizard->BtnForward->click();
    checked = true;
    wizard->BtnCancel->click();
  });
  EXPECT_FALSE(quicky::RunQuickSetup(nullptr, *settings, hooks()));
  EXPECT_TRUE(checked);

  settings->refresh();
  EXPECT_EQ(str(*settings, "ComPort"), comPortBefore);
  EXPECT_TRUE(settings->fieldByName("DateBackup").isNull());
  EXPECT_FALSE(QFileInfo::exists(utility::SettingsFilePath()));
  EXPECT_TRUE(virgin::IsFirstRun(*databases, *settings));
}

// ---- the answers -----------------------------------------------------------------------------

TEST_F(QuickSetup, ChoicesGoIntoTheSettings) {
  struct Case {
    int location, comPort, wordProc;
    const char* typed;
    const char* zip;
    bool wordRegistered;
    bool leaveByExit;   // "E&xit" on page 4 instead of "Apply Settings" on page 7
    const char* question;
    const char* codeField;
    const char *lblZip, *lblState, *lblCity;
    const char* wpPath;
  };
  const Case cases[] = {
      {0, 1, 0, "415", "94110", true, false, "What is your local area code?", "AreaCode", "Zip", "State", "City", ""},
      {2, 2, 2, "44", "", true, false, "What is your international prefix?", "International", "Postcode", "County",
       "Town", "/opt/office/winword"},
      {1, 0, 2, "604", "", false, false, "What is your local area code?", "AreaCode", "Postcode", "Province", "City",
       ""},
      {4, 1, 0, "0049", "", false, true, "What is your international prefix?", "International", "Zip", "State",
       "City", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    if (n > 0) useFreshDataFolder(QStringLiteral("data%1").arg(n));
    ++n;
    writeMachineFile("machine.ini",
                     c.wordRegistered
                         ? "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Winword.exe]\n@=/opt/office/winword\n"
                         : "");
    settings->edit();
    settings->fieldByName("AreaCode").setAsString("999");
    settings->fieldByName("International").setAsString("011");
    settings->post();

    TfrmQuick wizard(*settings);
    wizard.hooks = hooks();
    wizard.RGComPort->button(c.comPort)->setChecked(true);
    wizard.RGLoco->button(c.location)->setChecked(true);
    for (int i = 0; i < 4; ++i) wizard.BtnForward->click();
    EXPECT_EQ(wizard.Label18->text(), QLatin1String(c.question));
    wizard.EdAreaCode->setText(QLatin1String(c.typed));
    wizard.edZip->setText(QLatin1String(c.zip));
    if (c.leaveByExit) {
      wizard.BtnClose->click();
    } else {
      wizard.BtnForward->click();
      wizard.rgWordProc->button(c.wordProc)->setChecked(true);
      while (wizard.BtnForward->isEnabled()) wizard.BtnForward->click();
      wizard.btApply->click();
    }
    EXPECT_EQ(wizard.result(), QDialog::Accepted);

    ASSERT_TRUE(settings->isOpen());
    settings->refresh();
    EXPECT_EQ(str(*settings, c.codeField), c.typed);
    const bool area = std::string(c.codeField) == "AreaCode";
    EXPECT_EQ(str(*settings, area ? "International" : "AreaCode"), area ? "011" : "999");
    EXPECT_EQ(settings->fieldByName("ComPort").asInteger(), c.comPort);
    EXPECT_EQ(settings->fieldByName("FormatWhich").asInteger(), c.location);
    EXPECT_EQ(settings->fieldByName("WordProc").asInteger(), c.leaveByExit ? 0 : c.wordProc);
    EXPECT_TRUE(settings->fieldByName("Tone").asBoolean());
    EXPECT_EQ(settings->fieldByName("DialSpeed").asInteger(), 2);
    EXPECT_EQ(str(*settings, "lblZip"), c.lblZip);
    EXPECT_EQ(str(*settings, "lblState"), c.lblState);
    EXPECT_EQ(str(*settings, "lblCity"), c.lblCity);
    EXPECT_EQ(str(*settings, "lblAssistant"), "Assistant");
    EXPECT_EQ(str(*settings, "lblCountry"), "Country");
    EXPECT_EQ(str(*settings, "WPPath"), c.wpPath);
    // The address templates follow the labels: a block shows the place, no tag.
    common::AddressValues place;
    place.fullName = QStringLiteral("Ann Lee");
    place.city = QStringLiteral("Leeds");
    place.state = QStringLiteral("Yorkshire");
    place.zip = QStringLiteral("LS1 4AP");
    const QString block =
        common::RenderAddress(common::AddressSettings::read(*settings), place, common::kFormatUK);
    EXPECT_EQ(block, QStringLiteral("Ann Lee\r\nLeeds\r\nYorkshire\r\nLS1 4AP"));
    EXPECT_EQ(sys::WinIniFile(utility::SettingsFilePath()).readString("frmUSMap", "Mapzip", "absent"),
              QLatin1String(c.zip));
    EXPECT_FALSE(virgin::IsFirstRun(*databases, *settings));
  }
}

TEST_F(QuickSetup, ReturnAddressIsShownAndStoredWithCrLfLines) {
  settings->edit();
  settings->fieldByName("ReturnAddress").setAsString("Old Name\r\nOld Street");
  settings->post();
  TfrmQuick wizard(*settings);
  wizard.hooks = hooks();
  EXPECT_EQ(wizard.DBMemo1->toPlainText(), QStringLiteral("Old Name\nOld Street"));
  wizard.DBMemo1->setPlainText(QStringLiteral("Ann Lee\n12 High St\nSpringfield"));
  wizard.BtnClose->click();
  settings->refresh();
  EXPECT_EQ(str(*settings, "ReturnAddress"), "Ann Lee\r\n12 High St\r\nSpringfield");
}

// ---- sample letters --------------------------------------------------------------------------

TEST_F(QuickSetup, SampleLettersGoIntoTheFormsFolderOnce) {
  struct Case {
    int wordProc;
    const char* ext;
    int kind;
    bool formsBlocked;   // a file where the forms folder should be: no copy succeeds
  };
  const Case cases[] = {{0, ".rtf", 0, false}, {4, ".frm", 1, false}, {0, ".rtf", 0, true}};
  const QString program = testenv::programDir();
  const QString forms = QDir(program).filePath(QStringLiteral("forms"));
  const QString letters = QDir(program).filePath(QStringLiteral("letters"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    if (n > 0) useFreshDataFolder(QStringLiteral("data%1").arg(n));
    ++n;
    QDir(forms).removeRecursively();
    QFile::remove(forms);
    if (c.formsBlocked) {
      QFile blocker(forms);
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    copySampleSources();

    TfrmQuick wizard(*settings);
    wizard.hooks = hooks();
    wizard.rgWordProc->button(c.wordProc)->setChecked(true);
    ui::testing::clearShownBoxes();
    if (c.formsBlocked) ui::testing::setNextAnswer(ui::IdOk);
    wizard.BtnClose->click();

    auto files = db->table("FILES.DB");
    files->open();
    if (c.formsBlocked) {
      // Nothing could be copied, and each letter is named: the delivered
      // letters stay for another try.
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      for (const char* name : {"survey", "thanks", "intro"})
        EXPECT_TRUE(ui::testing::shownBoxes().front().text.contains(
            QStringLiteral("The sample form letter could not be copied to \"%1\".")
                .arg(QDir(forms).filePath(QLatin1String(name) + QLatin1String(c.ext)))))
            << ui::testing::shownBoxes().front().text.toStdString();
      EXPECT_EQ(files->recordCount(), 0);
      for (const char* name : kSampleSources) EXPECT_TRUE(QFileInfo::exists(QDir(program).filePath(name))) << name;
      QFile::remove(forms);
      continue;
    }
    for (const char* name : {"survey", "thanks", "intro"}) {
      const QString target = QDir(forms).filePath(QLatin1String(name) + QLatin1String(c.ext));
      EXPECT_TRUE(QFileInfo::exists(target)) << name;
    }
    EXPECT_EQ(fileHash(QDir(forms).filePath(QStringLiteral("thanks") + QLatin1String(c.ext))),
              fileHash(testenv::sourceDir() + QStringLiteral("/data/forms/thanks.rtf")));
    for (const char* name : kSampleSources) EXPECT_FALSE(QFileInfo::exists(QDir(program).filePath(name))) << name;
    EXPECT_TRUE(QFileInfo(letters).isDir());

    std::map<std::string, std::string> rows;
    files->first();
    for (bool more = !files->isEmpty(); more; more = files->next()) {
      EXPECT_EQ(str(*files, "Path"), forms.toStdString());
      EXPECT_EQ(files->fieldByName("Kind").asInteger(), c.kind);
      rows[str(*files, "Name")] = str(*files, "Description");
    }
    const std::string ext = c.ext;
    EXPECT_EQ(rows, (std::map<std::string, std::string>{{"thanks" + ext, "Sample Thank You Letter"},
                                                        {"intro" + ext, "Sample Intro Letter"},
                                                        {"survey" + ext, "Sample Survey Form"}}));
    databases->first();
    for (int i = 0; i < 2; ++i, databases->next()) {
      EXPECT_EQ(str(*databases, "FormPath"), forms.toStdString());
      EXPECT_EQ(str(*databases, "LetterPath"), letters.toStdString());
    }

    // A second Apply finds the letters distributed and leaves everything alone.
    const QStringList formsBefore = QDir(forms).entryList(QDir::Files);
    files->close();
    applyDefaults(hooks());
    files->open();
    EXPECT_EQ(files->recordCount(), 3);
    EXPECT_EQ(QDir(forms).entryList(QDir::Files), formsBefore);
  }
}

// ---- sample event dates ----------------------------------------------------------------------

TEST_F(QuickSetup, SampleEventsAreRedatedOnceAroundToday) {
  const QDate today(2025, 6, 10);
  common::SetClock([today] { return QDateTime(today, QTime(10, 30)); });

  struct Before {
    dbe::Bookmark row;
    bool completed;
    int time;
  };
  std::vector<Before> order;
  {
    auto events = db->table("EVENT.DB");
    events->setIndexName("iRecnoType");
    events->open();
    events->first();
    do {
      const dbe::Field& done = events->fieldByName("Completed");
      order.push_back({events->bookmark(), !done.isNull() && done.asBoolean(),
                       events->fieldByName("EventTime").asTime().ms});
    } while (events->next());
  }
  ASSERT_GT(order.size(), 100u);

  std::mt19937 generator(7);
  std::vector<std::pair<int, int>> draws;   // (n, value)
  quicky::QuickSetupHooks h = hooks();
  h.random = [&](int n) {
    const int v = std::uniform_int_distribution<int>(0, n - 1)(generator);
    draws.push_back({n, v});
    return v;
  };
  applyDefaults(h);

  auto events = db->table("EVENT.DB");
  events->open();
  EXPECT_EQ(events->recordCount(), static_cast<int64_t>(order.size()));
  size_t draw = 0;
  int open = 0;
  for (const Before& b : order) {
    events->gotoBookmark(b.row);
    QDate expected = today;
    if (b.completed) {
      ASSERT_LT(draw, draws.size());
      EXPECT_EQ(draws[draw].first, 90);
      expected = today.addDays(-3 - draws[draw++].second);
    } else if (open++ >= 5) {
      ASSERT_LT(draw, draws.size());
      EXPECT_EQ(draws[draw].first, 45);
      expected = today.addDays(draws[draw++].second);
    }
    EXPECT_EQ(utility::dateOfDay(events->fieldByName("EventDate").asDate().day).toString(Qt::ISODate),
              expected.toString(Qt::ISODate));
    // The time is the old one, or the next free second after it on the new day.
    const int time = events->fieldByName("EventTime").asTime().ms;
    EXPECT_GE(time, b.time);
    EXPECT_LT(time, b.time + 10000);
  }
  EXPECT_EQ(draw, draws.size());
  EXPECT_GE(open, 5);
}

// ---- the rebuild -----------------------------------------------------------------------------

TEST_F(QuickSetup, RebuildKeepsEveryTableAndLeavesFailuresAsTheyWere) {
  // A contact row whose letter counter does not fit its field: a rebuild
  // would have to drop it.
  testenv::rawExec(db->tablePath("CONTACT.DB"),
                   "UPDATE data SET LastLetterNo = 99999 WHERE _rid = (SELECT MIN(_rid) FROM data)");
  struct Shape {
    int64_t rows;
    std::vector<std::string> indexes;
    ino_t inode;
  };
  std::map<std::string, Shape> before;
  for (const std::string& name : db->tableNames("*.db")) {
    auto t = db->table(name);
    t->open();
    before[name] = {t->recordCount(), db->indexNames(name), inodeOf(db->tablePath(name))};
  }
  const QByteArray latlong = fileHash(QString::fromStdString(db->tablePath("LATLONG.DB")));
  const QByteArray bitmaps = fileHash(QString::fromStdString(db->tablePath("BITMAPS.DB")));

  // A table another window still holds open.
  auto popup = db->table("POPUP.DB");
  popup->open();
  {
    // The two tables left as they were are named, and the wizard is not
    // called applied: it comes back at the next start.
    const QString said = applyShortOfAStep();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Quick Setup could not finish:\nThese tables were not rebuilt and "
                                               "stay as they were:\n")))
        << said.toStdString();
    for (const char* name : {"CONTACT.DB: ", "POPUP.DB: "})
      EXPECT_TRUE(said.contains(QLatin1Char('\n') + QLatin1String(name))) << name;
    EXPECT_EQ(said.count(QStringLiteral(".DB: ")), 2) << said.toStdString();
  }
  popup->close();
  const auto records = oprecord::pending(data, QStringLiteral("quicksetup"));
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records.front().state.value(QStringLiteral("done")).toVariant().toStringList(),
            (QStringList{"settings", "letters", "dates"}));

  ASSERT_EQ(db->tableNames("*.db").size(), before.size());
  for (const auto& [name, shape] : before) {
    SCOPED_TRACE(name);
    auto t = db->table(name);
    t->open();
    EXPECT_EQ(t->recordCount(), shape.rows);
    EXPECT_EQ(db->indexNames(name), shape.indexes);
    const bool rebuilt = inodeOf(db->tablePath(name)) != shape.inode;
    const bool expectRebuilt = name != "LATLONG.DB" && name != "BITMAPS.DB" && name != "POPUP.DB" &&
                               name != "CONTACT.DB";
    EXPECT_EQ(rebuilt, expectRebuilt);
  }
  EXPECT_EQ(fileHash(QString::fromStdString(db->tablePath("LATLONG.DB"))), latlong);
  EXPECT_EQ(fileHash(QString::fromStdString(db->tablePath("BITMAPS.DB"))), bitmaps);
  // The work folder that kept the old tables went with them.
  EXPECT_TRUE(QDir(data).entryList({QStringLiteral("*english*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
  // The caller's cursors were opened again on the rebuilt files.
  EXPECT_TRUE(settings->isOpen() && databases->isOpen());
  EXPECT_EQ(settings->fieldByName("DialSpeed").asInteger(), 2);
}

// What another user of a shared data folder puts there is never taken for
// the rebuild's work folder: `english` (its name of old) as their link to a
// folder of the user's, or a folder the program did not make; and the work
// folder, once made, renamed away and a link to the user's folder put under
// its name before it is removed. The user's folder keeps every file and
// takes none, the entries put there stay, and the tables are rebuilt.
TEST_F(QuickSetup, AnotherUsersEntriesAreNeverTakenForTheWorkFolder) {
  const auto snapshot = [](const QString& folder) {
    std::map<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      out[name] = fileHash(dir.filePath(name));
    return out;
  };
  // A folder of the user's with private files, hidden ones too.
  const auto userFolder = [](const QString& path) {
    EXPECT_TRUE(QDir().mkpath(path));
    for (const char* name : {"letter.txt", ".hidden"}) {
      QFile f(QDir(path).filePath(QLatin1String(name)));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray("the user's own ") + name);
      f.close();
      ::chmod(QFile::encodeName(f.fileName()).constData(), 0600);
    }
  };
  enum class Put { TheirLinkAsEnglish, FolderAsEnglish, LinkSwappedIn };
  std::vector<Put> puts = {Put::FolderAsEnglish, Put::LinkSwappedIn};
  if (::geteuid() == 0) puts.insert(puts.begin(), Put::TheirLinkAsEnglish);   // another user's link takes root
  int n = 0;
  for (const Put put : puts) {
    SCOPED_TRACE(static_cast<int>(put));
    useFreshDataFolder(QStringLiteral("shared%1").arg(++n));
    const QString outside = QDir(testenv::scratchDir()).filePath(QStringLiteral("private%1").arg(n));
    userFolder(outside);
    const QString english = QDir(data).filePath(QStringLiteral("english"));
    if (put == Put::TheirLinkAsEnglish) {
      ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(english).constData()), 0);
      ASSERT_EQ(::lchown(QFile::encodeName(english).constData(), 12345, 12345), 0);
    } else if (put == Put::FolderAsEnglish) {
      userFolder(english);
      ::chmod(QFile::encodeName(english).constData(), 0775);
    }
    const std::map<QString, QByteArray> before = snapshot(outside);
    const std::map<QString, QByteArray> englishBefore = snapshot(english);
    const ino_t event = inodeOf(db->tablePath("EVENT.DB"));

    // At the step before the work folder goes: renamed away, a link in its place.
    QString swappedTo;
    testenv::AtStep swap("quicky.rebuilt", [&] {
      if (put != Put::LinkSwappedIn) return;
      const QStringList made = QDir(data).entryList({QStringLiteral(".english-*")}, QDir::Dirs | QDir::Hidden);
      ASSERT_EQ(made.size(), 1);
      swappedTo = QDir(data).filePath(made[0]);
      ASSERT_EQ(::rename(QFile::encodeName(swappedTo).constData(), QFile::encodeName(data + "/aside").constData()), 0);
      ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(swappedTo).constData()), 0);
    });
    applyDefaults(hooks());
    EXPECT_TRUE(swap.reached());

    EXPECT_EQ(snapshot(outside), before);
    EXPECT_NE(inodeOf(db->tablePath("EVENT.DB")), event);   // carried on: the tables were rebuilt
    if (put == Put::TheirLinkAsEnglish) {
      EXPECT_TRUE(QFileInfo(english).isSymLink());
    } else if (put == Put::FolderAsEnglish) {
      EXPECT_EQ(snapshot(english), englishBefore);
    } else {
      EXPECT_TRUE(QFileInfo(swappedTo).isSymLink());   // not ours: left where it was put
    }
    EXPECT_TRUE(ui::testing::shownBoxes().empty());
  }
}

// ---- stopped or short of room -----------------------------------------------------------------

// Another program applying Quick Setup on the data folder OB_DATA with the
// program folder OB_HOME (where the settings file and the sample letters
// are): the defaults, by "E&xit".
TEST(QuickSetupRace, DISABLED_Apply) {
  qputenv("OMBREX_HOME", qgetenv("OB_HOME"));
  const QString data = qEnvironmentVariable("OB_DATA");
  ASSERT_FALSE(data.isEmpty());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::AliasRegistry::add("OMBRX", "PARADOX", data.toStdString());
  dbe::Database& db = dbe::Session::instance().databaseAt(data.toStdString());
  auto settings = db.table("SETTINGS.DB");
  settings->open();
  TfrmQuick wizard(*settings);
  wizard.hooks.closeTables = [&] { settings->close(); };
  wizard.hooks.reopenTables = [&] { settings->open(); };
  wizard.RGComPort->button(2)->setChecked(true);
  wizard.BtnClose->click();
}

// Event dates by row, to tell whether a run moved them.
std::map<std::string, int> eventDates(dbe::Database& db) {
  std::map<std::string, int> out;
  auto e = db.table("EVENT.DB");
  e->open();
  for (e->first(); !e->isEmpty() && !e->eof(); e->next())
    out[e->fieldByName("Recno").asString() + "/" + e->fieldByName("Type").asString() + "/" +
        std::to_string(e->fieldByName("TimeAdded").asTime().ms) + "/" + e->fieldByName("Where").asString()] +=
        e->fieldByName("EventDate").asDate().day;
  return out;
}

// Stopped after the settings were stored (before the sample letters) or
// while the tables were rebuilt: the next start says what was done and what
// was not, the wizard comes back, and applied again it finishes: the form
// and letter folders set, the samples listed, the record gone. Sample dates
// moved by the stopped run are not moved again.
TEST_F(QuickSetup, AStoppedApplyIsNamedAtTheNextStartAndTheWizardFinishesIt) {
  const struct {
    const char* step;
    const char* said;
    bool datesMoved;
  } cases[] = {
      {"quicky.stored",
       "Quick Setup did not finish the last time: the settings were stored, the sample form letters were not put in "
       "place, the sample event dates were not moved, the tables were not rebuilt.  It opens again now to finish.",
       false},
      {"quicky.rebuilt",
       "Quick Setup did not finish the last time: the settings were stored, the sample form letters were put in "
       "place, the sample event dates were moved, the tables were not rebuilt.  It opens again now to finish.",
       true},
  };
  const QString forms = QDir(testenv::programDir()).filePath(QStringLiteral("forms"));
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    if (n > 0) useFreshDataFolder(QStringLiteral("stopped%1").arg(n));
    ++n;
    QDir(forms).removeRecursively();
    copySampleSources();
    const auto datesBefore = eventDates(*db);
    const QProcessEnvironment env = otherProgram();
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("QuickSetupRace.DISABLED_Apply"), env, c.step));
    settings->open();
    databases->open();
    EXPECT_EQ(settings->fieldByName("ComPort").asInteger(), 2);
    EXPECT_TRUE(QFileInfo::exists(utility::SettingsFilePath()));
    const auto datesStopped = eventDates(*db);
    EXPECT_EQ(datesStopped != datesBefore, c.datesMoved);

    EXPECT_EQ(interrupted::FinishAll(data, startup::MainProgramRoutines()), QStringList{QLatin1String(c.said)});
    ASSERT_TRUE(virgin::IsFirstRun(*databases, *settings));
    applyDefaults(hooks());
    EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    EXPECT_FALSE(virgin::IsFirstRun(*databases, *settings));
    EXPECT_EQ(eventDates(*db) == datesStopped, c.datesMoved);
    auto files = db->table("FILES.DB");
    files->open();
    EXPECT_EQ(files->recordCount(), 3);
    databases->refresh();
    databases->first();
    for (int i = 0; i < 2; ++i, databases->next()) EXPECT_EQ(str(*databases, "FormPath"), forms.toStdString());
    for (const char* name : {"survey.rtf", "thanks.rtf", "intro.rtf"})
      EXPECT_TRUE(QFileInfo(QDir(forms).filePath(QLatin1String(name))).isFile()) << name;
  }
}

// Stopped twice (while the tables were rebuilt, then once the settings were
// stored again): the next start says so once, with what either run did, and
// the wizard applied again leaves no record.
TEST_F(QuickSetup, AnApplyStoppedTwiceIsNamedOnce) {
  QDir(QDir(testenv::programDir()).filePath(QStringLiteral("forms"))).removeRecursively();
  copySampleSources();
  const QProcessEnvironment env = otherProgram();
  ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("QuickSetupRace.DISABLED_Apply"), env, "quicky.rebuilt"));
  ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("QuickSetupRace.DISABLED_Apply"), env, "quicky.stored"));
  ASSERT_EQ(oprecord::pending(data).size(), 2);
  settings->open();
  databases->open();

  EXPECT_EQ(interrupted::FinishAll(data, startup::MainProgramRoutines()),
            QStringList{QStringLiteral(
                "Quick Setup did not finish the last time: the settings were stored, the sample form letters were put "
                "in place, the sample event dates were moved, the tables were not rebuilt.  It opens again now to "
                "finish.")});
  ASSERT_TRUE(virgin::IsFirstRun(*databases, *settings));
  applyDefaults(hooks());
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
}

// Two first starts at once: while one program applies Quick Setup, the
// other's Apply names that program and changes nothing; the run of the
// first is what the next start speaks of.
TEST_F(QuickSetup, ApplyWhileAnotherProgramAppliesItNamesThatProgramAndChangesNothing) {
  copySampleSources();
  const QProcessEnvironment env = otherProgram();
  testenv::PausedCase other(QStringLiteral("QuickSetupRace.DISABLED_Apply"), env, "quicky.stored");
  ASSERT_TRUE(other.paused());
  settings->open();
  databases->open();
  ASSERT_EQ(settings->fieldByName("ComPort").asInteger(), 2);
  const ino_t contacts = inodeOf(db->tablePath("CONTACT.DB"));

  const QString said = applyShortOfAStep();
  EXPECT_TRUE(said.startsWith(QStringLiteral("Quick Setup is being applied to the data folder %1 by the program ")
                                  .arg(data)))
      << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral(" (process %1) of ").arg(other.pid()))) << said.toStdString();
  EXPECT_TRUE(said.endsWith(QStringLiteral(".  Nothing was changed here: the settings, sample letters and tables "
                                           "are those it puts in place.")));
  EXPECT_EQ(inodeOf(db->tablePath("CONTACT.DB")), contacts);   // not rebuilt here
  EXPECT_EQ(oprecord::pending(data).size(), 1);

  other.kill();
  EXPECT_EQ(interrupted::FinishAll(data, startup::MainProgramRoutines()),
            QStringList{QStringLiteral(
                "Quick Setup did not finish the last time: the settings were stored, the sample form letters were not "
                "put in place, the sample event dates were not moved, the tables were not rebuilt.  It opens again "
                "now to finish.")});
}

// Applied with the data folder on a disk with 64 KB left: every table that
// could not be rebuilt is named (and only those), the wizard is not called
// applied, and its record stays for the next start, which names them too. With room again, Apply
// finishes and the record goes.
TEST_F(QuickSetup, TablesNotRebuiltOnAFullDiskAreNamedAndApplyIsNotCalledDone) {
  testenv::SmallDisk disk(16 << 20);
  if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
  useFreshDataFolder(disk.path() + QStringLiteral("/data"));
  std::map<std::string, ino_t> before;
  for (const std::string& name : db->tableNames("*.db")) before[name] = inodeOf(db->tablePath(name));
  ASSERT_TRUE(disk.fillLeaving(64 * 1024));

  const QString said = applyShortOfAStep();
  EXPECT_TRUE(said.startsWith(QStringLiteral("Quick Setup could not finish:\n"))) << said.toStdString();
  EXPECT_TRUE(said.endsWith(QStringLiteral("Quick Setup opens again at the next start to finish the rest.")));
  // What the next start will say names them too.
  const auto records = oprecord::pending(data, QStringLiteral("quicksetup"));
  ASSERT_EQ(records.size(), 1);
  const QString report = quicky::DescribeUnfinished(records.front(), data).report;
  EXPECT_TRUE(report.startsWith(QStringLiteral("Quick Setup did not finish the last time: the settings were stored, ")))
      << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("the tables were not rebuilt.\n"))) << report.toStdString();
  EXPECT_TRUE(report.endsWith(QStringLiteral("\nIt opens again now to finish.")));
  int notRebuilt = 0;
  for (const auto& [name, inode] : before) {
    if (name == "LATLONG.DB" || name == "BITMAPS.DB") continue;
    const bool rebuilt = inodeOf(db->tablePath(name)) != inode;
    notRebuilt += rebuilt ? 0 : 1;
    const QString line = QLatin1Char('\n') + QString::fromStdString(name) + QStringLiteral(": ");
    EXPECT_EQ(said.contains(line), !rebuilt) << name;
    EXPECT_EQ(report.contains(line), !rebuilt) << name;
  }
  EXPECT_GT(notRebuilt, 0);

  ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral("/.filler")));
  ui::testing::clearShownBoxes();
  applyDefaults(hooks());
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
}

TEST_F(QuickSetup, MissingAliasIsReportedAndTheSettingsStay) {
  dbe::AliasRegistry::remove("OMBRX");
  copySampleSources();
  const ino_t contact = inodeOf(db->tablePath("CONTACT.DB"));
  ui::testing::setNextAnswer(ui::IdOk);
  TfrmQuick wizard(*settings);
  wizard.hooks = hooks();
  wizard.RGComPort->button(1)->setChecked(true);
  wizard.BtnClose->click();

  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().front().text,
            QStringLiteral("ERROR: Could not find alias for OMBRX  Are you sure you installed Ombrex on this machine?"));
  settings->refresh();
  EXPECT_EQ(settings->fieldByName("ComPort").asInteger(), 1);
  EXPECT_FALSE(settings->fieldByName("DateBackup").isNull());
  EXPECT_EQ(inodeOf(db->tablePath("CONTACT.DB")), contact);
  EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("english"))));
  EXPECT_TRUE(QFileInfo::exists(QDir(testenv::programDir()).filePath(QStringLiteral("thxword.doc"))));
}

// ---- the word-processor look-up --------------------------------------------------------------

TEST(FindWordProcessorExe, MachineStoreAndWinIniEntries) {
  const QString machine = testenv::scratchDir() + QStringLiteral("/machine");
  qputenv("OMBREX_MACHINE_DIR", machine.toUtf8());
  QDir().mkpath(machine);
  qputenv("PATH", machine.toUtf8());   // no office suite on PATH either
  sys::approval::testing::setSystemFolders({machine});   // nor where the system keeps its programs
  const QString program = machine + QStringLiteral("/wpwin61");
  QFile(program).open(QIODevice::WriteOnly);
  {
    QFile f(machine + QStringLiteral("/machine.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Winword.exe]\n@=/gone/winword\n"
            "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WPWin9.exe]\n@=/opt/wp9/wpwin9\n");
  }
  {
    QFile f(machine + QStringLiteral("/win.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Embedding]\nWPWin6.1=WordPerfect 6.1 Document,WordPerfect 6.1 Document," + program.toUtf8() +
            ",picture\nWP7Doc=WordPerfect 7 Document,WordPerfect 7 Document,/gone/wpwin7,picture\n");
  }
  struct Case {
    int choice;
    bool found;
    int status;
    QString path;
  };
  const Case cases[] = {
      {0, false, 0, {}},
      {1, false, 0, {}},                             // no [Embedding] entry
      {2, true, -1, QStringLiteral("/gone/winword")},   // App Paths: the file is not tested
      {3, true, -1, program},
      {4, false, 1, {}},                             // entry whose program is missing
      {5, false, 0, {}},
      {6, true, -1, QStringLiteral("/opt/wp9/wpwin9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    int status = 99;
    QString path = QStringLiteral("stale");
    EXPECT_EQ(mmglobal::FindWordProcessorExe(c.choice, status, path), c.found);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(path, c.path);
  }
}

}  // namespace
