/*
 * Builds the start-up splash dialog: a painted gradient picture with the product name and version
 * above the raised panel pnlSafe, which holds the progress line, centred on the primary screen. An
 * event filter on the whole application watches every top-level window's Show and Hide, hides the
 * splash while any such window is up and shows it again when the last one hides. The loading text
 * is set only on the first non-spontaneous show, so a later re-show keeps the current progress
 * text.
 */
#include "core/windows/Splash.h"

#include "core/Globals.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>

// The destructor resets this, so code that deletes the splash can test it for null afterwards.
TfrmSplash* frmSplash = nullptr;

namespace {
const char* const kLoading = "Loading Ombrex Solo version 2.7b ... standby";
const char* const kDesignText = "Loading ...";
constexpr int kClientWidth = 528;
constexpr int kClientHeight = 329;
constexpr int kPictureHeight = 290;

// The picture: the product's name and version on a dark blue ground.
QPixmap splashPicture(int width, int height) {
  QPixmap pm(width, height);
  QPainter p(&pm);
  QLinearGradient ground(0, 0, 0, height);
  ground.setColorAt(0, QColor(16, 40, 96));
  ground.setColorAt(1, QColor(40, 96, 168));
  p.fillRect(pm.rect(), ground);
  p.setPen(Qt::white);
  QFont title = p.font();
  title.setPointSize(30);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, 0, width, height * 2 / 3), Qt::AlignCenter, QString::fromLatin1(globals::kProductName));
  QFont small = p.font();
  small.setPointSize(12);
  small.setBold(false);
  p.setFont(small);
  p.drawText(QRect(0, height / 2, width, height / 3), Qt::AlignCenter,
             QStringLiteral("Version %1").arg(QString::fromLatin1(globals::kVersion)));
  return pm;
}
}  // namespace

TfrmSplash::TfrmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("frmSplash"));
  setWindowTitle(QString::fromLatin1(globals::kProductName));
  setModal(false);
  setFixedSize(kClientWidth, kClientHeight);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, kClientWidth - 1, kPictureHeight);
  Image1->setPixmap(splashPicture(kClientWidth - 1, kPictureHeight));

  pnlSafe = new QLabel(QString::fromLatin1(kDesignText), this);
  pnlSafe->setObjectName(QStringLiteral("pnlSafe"));
  // The panel fills the 39 pixels (329 − 290) left below the picture.
  pnlSafe->setGeometry(0, kPictureHeight, kClientWidth - 1, kClientHeight - kPictureHeight);
  pnlSafe->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlSafe->setAlignment(Qt::AlignCenter);

  // Without a primary screen the window stays where the toolkit puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  // Installed on the application, so Show and Hide of every widget pass through eventFilter below.
  qApp->installEventFilter(this);
}

TfrmSplash::~TfrmSplash() {
  // Clears the global only when it points at this instance.
  if (frmSplash == this) frmSplash = nullptr;
}

void TfrmSplash::setProgressText(const QString& text) {
  pnlSafe->setText(text);
  emit progressTextChanged(text);
  // repaint() paints at once rather than scheduling an update, so the text appears even while
  // start-up work keeps the event loop busy.
  if (isVisible()) repaint();
}

void TfrmSplash::FormShow() { setProgressText(QString::fromLatin1(kLoading)); }

void TfrmSplash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Back after a dialog, the progress line keeps what it said.
  if (!event->spontaneous() && !loadingShown_) {
    loadingShown_ = true;
    FormShow();
  }
}

bool TfrmSplash::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Always returning false means the watched window still gets its own event.
  if (type != QEvent::Show && type != QEvent::Hide) return false;
  auto* window = qobject_cast<QWidget*>(watched);
  if (!window || window == this || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created) ||
      window->windowType() == Qt::ToolTip || window->windowType() == Qt::Popup)
    return false;
  // A tracked window destroyed without a Hide reaching here leaves a null QPointer; removing those
  // keeps the empty test below correct.
  askers_.removeAll(nullptr);
  if (type == QEvent::Show) {
    if (!askers_.contains(window)) askers_.append(window);
    if (isVisible()) hide();
  } else {
    askers_.removeAll(window);
    // Example: a message box shows, so askers_ is [box] and the splash hides; the box hides,
    // askers_ is empty, and the splash shows again. loadingShown_ keeps a splash that was never
    // shown from appearing.
    if (askers_.isEmpty() && !isVisible() && loadingShown_) show();
  }
  return false;
}
