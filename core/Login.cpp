#include "core/Login.h"

#include "core/Common.h"
#include "core/DataFolder.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/noDBfind.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Paths.h"
#include "platform/ui/MessageBox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
const char* const kLabel = "This form is not intended to be visible";
const char* const kDriver = "PARADOX";
// Tested in this order; the first missing one opens the data-folder dialog.
const char* const kCoreFiles[] = {"contact.db", "database.db", "event.db", "bitmaps.db"};
const char* const kNoContact =
    "Could not find the CONTACT.DB database in the %1 folder. Check the OMBRX alias in %2: its PATH names the "
    "data folder.";
const char* const kNoLatLong =
    "Could not find the LATLONG.DB database in the %1 folder. Check the OMBRX alias in %2: its PATH names the "
    "data folder.";
const char* const kCannotOpen = "Could not open the CONTACT.DB file ... quitting.";
const char* const kNotMade = "The data folder %1 could not be made from the delivered data.\n\n%2";
const char* const kWithoutConfig =
    "%1\n\nThis run goes on without it, on the data folder %2 with the delivered table passwords; a data folder "
    "picked now is kept for this run only.";

// An alias without a folder holds nothing: its files are not looked for in
// the current folder.
bool fileIn(const QString& folder, const char* name) {
  return !folder.isEmpty() && !common::FindFileIgnoringCase(folder, QString::fromLatin1(name)).isEmpty();
}

void addAlias(const QString& folder) {
  dbe::AliasRegistry::add(globals::kAlias, kDriver, folder.toStdString());
  dbe::AliasRegistry::save();
}
}  // namespace

TfrmLogin::TfrmLogin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmLogin"));
  Label1 = new QLabel(QString::fromLatin1(kLabel), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
}

TfrmLogin::~TfrmLogin() = default;

QString TfrmLogin::defaultDataFolder() { return common::JoinPath(sys::programDir(), QStringLiteral("data")); }

bool TfrmLogin::FormCreate() { return isOMBRXAliasOK() && isContactTableOK(); }

bool TfrmLogin::isOMBRXAliasOK() {
  if (!dbe::AliasRegistry::exists(globals::kAlias)) {
    // A first start: the data folder comes from the delivered data, unless a
    // folder of that name is already there (its tables are never replaced).
    const QString folder = defaultDataFolder();
    QString error;
    const datafolder::FirstStart made = datafolder::makeFirstStartDataFolder(folder, sys::programDir(), &error);
    if (made == datafolder::FirstStart::Failed || made == datafolder::FirstStart::Refused)
      utility::ShowErrorBox(QString::fromLatin1(kNotMade).arg(folder, error), this);
    // A folder behind another user's link is not kept as the data folder:
    // the next start looks again.
    if (made != datafolder::FirstStart::Refused) {
      addAlias(folder);
      // An engine configuration that is not used (another user's link or
      // file at its name) is named, and the start goes on without it: the
      // alias set here holds for this run, and nothing is written there.
      if (const std::string refused = dbe::AliasRegistry::refusal(); !refused.empty())
        ui::messageBox(QString::fromLatin1(kWithoutConfig).arg(QString::fromLocal8Bit(refused), folder), QString(),
                       ui::Icon::Warning, ui::Buttons::Ok, ui::Sound::None, this);
    }
  }

  QString folder = common::AliasPath(QString::fromLatin1(globals::kAlias));
  bool complete = true;
  for (const char* name : kCoreFiles) {
    if (!fileIn(folder, name)) {
      complete = false;
      break;
    }
  }
  if (complete) return true;

  {
    TfrmDBNotFound dialog(this);
    dialog.DataFolder = folder;
    folder = dialog.exec() == QDialog::Accepted ? dialog.DataFolder : QString();
  }
  if (folder.isEmpty()) return false;

  if (dbe::AliasRegistry::exists(globals::kAlias)) {
    dbe::AliasRegistry::remove(globals::kAlias);
    dbe::AliasRegistry::save();
  }
  addAlias(folder);
  return true;
}

bool TfrmLogin::isContactTableOK() {
  const QString folder = common::AliasPath(QString::fromLatin1(globals::kAlias));
  if (!fileIn(folder, "Contact.db")) {
    utility::ShowErrorBox(QString::fromLatin1(kNoContact).arg(folder, QString::fromStdString(dbe::AliasRegistry::configPath())), this);
    return false;
  }
  if (!fileIn(folder, "latlong.db")) utility::ShowErrorBox(QString::fromLatin1(kNoLatLong).arg(folder, QString::fromStdString(dbe::AliasRegistry::configPath())), this);

  if (tblContact && tblContact->isOpen()) return true;
  try {
    tblContact = dbe::Session::instance().database(globals::kAlias).table(tables::kContact);
    tblContact->open(dbe::OpenMode::Shared);
    return true;
  } catch (const dbe::Error& e) {
    tblContact.reset();
    // The engine's reason follows: a damaged file, or one that cannot be
    // used as it stands (another user's link at its journal, say).
    utility::ShowErrorBox(QString::fromLatin1(kCannotOpen) + QStringLiteral("\n\n") + QString::fromStdString(e.what()),
                          this);
    return false;
  }
}
