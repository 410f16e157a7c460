#include "core/windows/Sysinfo.h"

#include "core/Globals.h"
#include "core/windows/Centre.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/Types.h"
#include "platform/sys/Disk.h"
#include "platform/sys/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// Texts of the system-information window.
const char* const kCaption = "System Information";
const char* const kContactSize = "Size of contact files : %1 bytes";
const char* const kEventSize = "Size of event files : %1 bytes";
const char* const kDiskAvail = "Available space on %1: ";
const char* const kDiskSize = "Total space on %1: ";
const char* const kMb = " Mb";
const char* const kResolution = "Monitor Resolution: ";
const char* const kProgramPath = "Program path: %1";
const char* const kDataPath = "Data path: %1";
const char* const kNetDir = "Netdir : ";
const char* const kPrivDir = "Private dir : ";
const char* const kActive = "Currently active applications (";
const char* const kActiveEnd = "):";
const char* const kOK = "OK";
const char* const kContactFiles = "contact.*";
const char* const kEventFiles = "event.*";

constexpr qint64 kBytesPerMb = 1048576;
constexpr int kMostTitleChars = 128;

QString tr8(const char* text) { return QString::fromUtf8(text); }

// The data folder the alias points at; empty when there is no such alias or
// the engine's configuration cannot be read (this window only reports).
QString dataFolder() {
  try {
    return QString::fromStdString(dbe::AliasRegistry::path(globals::kAlias));
  } catch (const dbe::Error&) {
    return QString();
  }
}

// Sum of the sizes of the files in `folder` matching `pattern`, names compared
// without regard to case as the table files are found. An empty folder name
// means no folder: 0, not the sizes of the current folder's files.
qint64 matchingFilesSize(const QString& folder, const QString& pattern) {
  if (folder.isEmpty()) return 0;
  qint64 sum = 0;
  const QFileInfoList files =
      QDir(folder).entryInfoList(QStringList(pattern), QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& file : files) sum += file.size();
  return sum;
}

// A whole number with the locale's thousands separators, even in a locale
// that leaves them out by default.
QString withThousands(qint64 n) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(n);
}

// Whole megabytes; a size that cannot be determined shows as 0.
qint64 wholeMb(qint64 bytes) { return bytes > 0 ? bytes / kBytesPerMb : 0; }

}  // namespace

TfrmSysInfo::TfrmSysInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmSysInfo"));
  setWindowTitle(tr8(kCaption));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* panelLayout = new QVBoxLayout(Panel1);
  auto label = [&](QLabel*& field, const char* name) {
    field = new QLabel(Panel1);
    field->setObjectName(QLatin1String(name));
    panelLayout->addWidget(field);
  };
  label(lblContSize, "lblContSize");
  label(lblEventSize, "lblEventSize");
  label(lblDiskAvail, "lblDiskAvail");
  label(lblDiskSize, "lblDiskSize");
  label(lblResolution, "lblResolution");
  label(lblEXE, "lblEXE");
  label(lblData, "lblData");
  label(lblNetDir, "lblNetDir");
  label(lblPrivDir, "lblPrivDir");
  label(lblActive, "lblActive");
  ListBox1 = new QListWidget(Panel1);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  panelLayout->addWidget(ListBox1);

  BitBtn1 = new QPushButton(tr8(kOK), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(BitBtn1, &QPushButton::clicked, this, &TfrmSysInfo::BitBtn1Click);

  FormCreate();
  centreOnScreen(this);
}

void TfrmSysInfo::FormCreate() {
  const QString data = dataFolder();
  lblContSize->setText(tr8(kContactSize).arg(withThousands(matchingFilesSize(data, tr8(kContactFiles)))));
  lblEventSize->setText(tr8(kEventSize).arg(withThousands(matchingFilesSize(data, tr8(kEventFiles)))));

  // The data folder's volume is named by its mount point; without a data
  // folder the root volume is reported.
  const QString probe = data.isEmpty() ? QStringLiteral("/") : data;
  QString volume = sys::mountPoint(probe);
  if (volume.isEmpty()) volume = probe;
  lblDiskAvail->setText(tr8(kDiskAvail).arg(volume) + QString::number(wholeMb(sys::freeBytes(probe))) + tr8(kMb));
  lblDiskSize->setText(tr8(kDiskSize).arg(volume) + QString::number(wholeMb(sys::totalBytes(probe))) + tr8(kMb));

  QSize screenSize;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) screenSize = screen->size();
  lblResolution->setText(tr8(kResolution) + QString::number(screenSize.width()) + QLatin1Char('x') +
                         QString::number(screenSize.height()));

  lblEXE->setText(tr8(kProgramPath).arg(sys::programDir()));
  lblData->setText(tr8(kDataPath).arg(data));

  const dbe::Session& session = dbe::Session::instance();
  lblNetDir->setText(tr8(kNetDir) + QString::fromStdString(session.netDir()));
  lblPrivDir->setText(tr8(kPrivDir) + QString::fromStdString(session.privateDir()));

  FillListBox();
}

void TfrmSysInfo::BitBtn1Click() { accept(); }

// Other programs' windows are not visible to a program on a Linux desktop,
// so the list holds this program's own windows. The toolkit does not report
// their stacking order: the active window comes first, then the others from
// the most recently created down, the order in which they stack unless the
// user has raised an older one.
void TfrmSysInfo::FillListBox() {
  QList<QWindow*> windows = QGuiApplication::topLevelWindows();
  std::reverse(windows.begin(), windows.end());
  if (QWidget* active = QApplication::activeWindow()) {
    if (QWindow* handle = active->windowHandle()) {
      const qsizetype at = windows.indexOf(handle);
      if (at > 0) windows.move(at, 0);
    }
  }

  const QWidgetList widgets = QApplication::topLevelWidgets();
  int listed = 0;
  ListBox1->clear();
  for (QWindow* window : windows) {
    const auto owner = std::find_if(widgets.begin(), widgets.end(),
                                    [window](QWidget* w) { return w->windowHandle() == window; });
    if (owner == widgets.end()) continue;  // not one of the program's windows
    QWidget* widget = *owner;
    if (widget == this || !widget->isVisible() || widget->parentWidget()) continue;
    const QString title = window->title().left(kMostTitleChars);
    if (title.isEmpty()) continue;
    ListBox1->addItem(title);
    ++listed;
  }
  lblActive->setText(tr8(kActive) + QString::number(listed) + tr8(kActiveEnd));
}
