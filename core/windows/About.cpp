/*
 * The about window shows the program name, the version, and the program file's date and time, with
 * OK, Cancel and System Info buttons. The constructor builds the widgets and fixes the window's
 * size. It then runs FormCreate to fill the version and date-time labels, and only after that
 * centres the window. The two DOSTime helpers format a file stamp with the program-wide short date
 * and long time formats. When the stamp is invalid they use fixed values, and when the format
 * gives no text they use fixed texts. System Info opens TfrmSysInfo modally as a child of this
 * window.
 */
#include "core/windows/About.h"

#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Centre.h"
#include "core/windows/Sysinfo.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Texts of the about window.
const char* const kCaption = "About";
// The registered sign is not ASCII, which is why the window's texts go through tr8 as UTF-8.
const char* const kProgram = "Ombrex\u00AE Solo";
const char* const kOK = "OK";
const char* const kCancel = "Cancel";
const char* const kSysInfo = "&System Info";
// These fallbacks are used only when formatting yields an empty text, for instance with an empty
// program-wide format.
const char* const kFallbackDate = "01/01/1980";
const char* const kFallbackTime = "12:00:00";

constexpr int kIconSize = 32;
constexpr int kPanelToButtons = 10;

QString tr8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

QString DOSTimeToDatestr(const QDateTime& stamp) {
  // An invalid stamp is shown as 1 January 1980 rather than as empty text.
  const QDate date = stamp.isValid() ? stamp.date() : QDate(1980, 1, 1);
  const QString text = date.toString(utility::ShortDateFormat());
  return text.isEmpty() ? tr8(kFallbackDate) : text;
}

QString DOSTimeToTimestr(const QDateTime& stamp) {
  // An invalid stamp gives noon, formatted like any other time.
  const QTime time = stamp.isValid() ? stamp.time() : QTime(12, 0, 0);
  const QString text = time.toString(utility::LongTimeFormat());
  return text.isEmpty() ? tr8(kFallbackTime) : text;
}

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(tr8(kCaption));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  QIcon icon = QApplication::windowIcon();
  // When the application has no window icon, the style's computer icon stands in, so the panel
  // never shows an empty picture.
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  ProgramIcon->setPixmap(icon.pixmap(kIconSize, kIconSize));

  lblProgram = new QLabel(tr8(kProgram), Panel1);
  lblProgram->setObjectName(QStringLiteral("lblProgram"));
  lblDateTime = new QLabel(Panel1);
  lblDateTime->setObjectName(QStringLiteral("lblDateTime"));
  lblVersion = new QLabel(Panel1);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  for (QLabel* label : {lblProgram, lblDateTime, lblVersion}) label->setAlignment(Qt::AlignCenter);

  btOK = new QPushButton(tr8(kOK), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  btCancel = new QPushButton(tr8(kCancel), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  btSysInfo = new QPushButton(tr8(kSysInfo), this);
  btSysInfo->setObjectName(QStringLiteral("btSysInfo"));
  // With auto-default off on Cancel and System Info, focusing them does not make them default, so
  // Enter always presses OK.
  btCancel->setAutoDefault(false);
  btSysInfo->setAutoDefault(false);

  auto* texts = new QVBoxLayout;
  texts->addWidget(lblProgram);
  texts->addWidget(lblDateTime);
  texts->addWidget(lblVersion);
  auto* panelLayout = new QHBoxLayout(Panel1);
  panelLayout->addWidget(ProgramIcon, 0, Qt::AlignTop);
  panelLayout->addLayout(texts, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addWidget(btSysInfo);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(kPanelToButtons);
  layout->addWidget(Panel1);
  layout->addLayout(buttons);
  // SetFixedSize makes the window take its layout's size hint and keeps the user from resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);  // Escape does the same
  connect(btSysInfo, &QPushButton::clicked, this, &TfrmAbout::btSysInfoClick);

  // FormCreate runs before centreOnScreen, so the labels already hold their texts when the window
  // is placed.
  FormCreate();
  centreOnScreen(this);
}

void TfrmAbout::FormCreate() {
  lblVersion->setText(QString::fromLatin1(globals::kVersion));
  // The program file's last change stands for the build's date and time; a
  // file that cannot be looked up gives an invalid stamp and the fallbacks.
  const QFileInfo program(QCoreApplication::applicationFilePath());
  const QDateTime stamp = program.exists() ? program.lastModified() : QDateTime();
  // Date and time are joined by one space, each coming from its own helper and fallback.
  lblDateTime->setText(DOSTimeToDatestr(stamp) + QLatin1Char(' ') + DOSTimeToTimestr(stamp));
}

void TfrmAbout::btSysInfoClick() {
  // The system-information window lives on the stack and is destroyed as soon as exec returns.
  TfrmSysInfo frmSysInfo(this);
  frmSysInfo.exec();
}
