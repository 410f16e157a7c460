/*
 * The dialog that asks where the data files are when a core table file cannot be found. The
 * constructor builds two wrapped labels, a folder edit with a Browse button, and OK and Cancel.
 * When the program shows it, FormShow puts DataFolder into the edit and centres the window. Browse
 * fills the edit from a picked file, and OK checks the edit. DataFolder is both the caller's input
 * and the dialog's answer: OK sets it only when the folder holds contact.db, and a failed OK
 * clears it.
 */
#include "core/noDBfind.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/ui/Dialogs.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* const kCaption = "Contact database not found";
const char* const kLabel1 =
    "Error:  One or more of  your database files could not be located.  Some of the files needed include "
    "contact.db, bitmaps.db, events.db and database.db.";
const char* const kLabel2 =
    "Either type the folder where the database files are located or click on the browse button below and select "
    "the contact.db file where the databases are located.";
const char* const kBrowse = "Browse";
const char* const kOpenTitle = "Location of Ombrex Solo 97 files";
// Only the contact table's file, in the spellings it may have on disk.
const char* const kOpenFilter = "Ombrex Database|contact.db;CONTACT.DB;Contact.db";
const char* const kContactFile = "contact.db";
// %1 is filled by btOKClick with the typed folder joined to contact.db.
const char* const kNoFile = "The file %1 does not exist.";
}  // namespace

TfrmDBNotFound::TfrmDBNotFound(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint) {
  setObjectName(QStringLiteral("frmDBNotFound"));
  setWindowTitle(QString::fromLatin1(kCaption));

  Label1 = new QLabel(QString::fromLatin1(kLabel1), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label2 = new QLabel(QString::fromLatin1(kLabel2), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QString::fromLatin1(kBrowse));
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  // As the default button, OK is pressed by Enter typed in Edit1.
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(Edit1, 1);
  folderRow->addWidget(SpeedButton1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addLayout(folderRow);
  layout->addLayout(buttons);
  setMinimumWidth(440);

  connect(SpeedButton1, &QToolButton::clicked, this, &TfrmDBNotFound::SpeedButton1Click);
  connect(btOK, &QPushButton::clicked, this, &TfrmDBNotFound::btOKClick);
  // Cancel leaves DataFolder as it is. That is the caller's value, or empty after a failed OK.
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDBNotFound::FormShow() {
  Edit1->setText(DataFolder);
  // The frame geometry, window border included, is centred in the primary screen's available area.
  // Without a primary screen the window stays where it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TfrmDBNotFound::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window. Skipping them keeps a typed folder from being overwritten by DataFolder and the window
  // from jumping back to the centre.
  if (!event->spontaneous()) FormShow();
}

void TfrmDBNotFound::SpeedButton1Click() {
  // The picker starts at contact.db inside whatever folder Edit1 holds now.
  const QString start = common::JoinPath(Edit1->text(), QString::fromLatin1(kContactFile));
  const QString picked =
      ui::getOpenFileName(this, QString::fromLatin1(kOpenTitle), start, QString::fromLatin1(kOpenFilter));
  // No file picked: Edit1 keeps its text.
  if (picked.isEmpty()) return;
  QString folder = QFileInfo(picked).absolutePath();
  // The folder gets a trailing "/", so picking /data/solo/contact.db shows "/data/solo/";
  // btOKClick strips it again.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  Edit1->setText(folder);
}

void TfrmDBNotFound::btOKClick() {
  const QString folder = Edit1->text();
  // A non-empty result from FindFileIgnoringCase counts as the contact table being in the folder.
  if (!common::FindFileIgnoringCase(folder, QString::fromLatin1(kContactFile)).isEmpty()) {
    // Only one trailing "/" is removed, so "/data/solo/" is stored as "/data/solo".
    DataFolder = folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    accept();
    return;
  }
  utility::ShowErrorBox(
      QString::fromLatin1(kNoFile).arg(common::JoinPath(folder, QString::fromLatin1(kContactFile))), this);
  // The dialog stays open. DataFolder is cleared so that a Cancel after this failed try hands back
  // an empty folder.
  DataFolder.clear();
}
