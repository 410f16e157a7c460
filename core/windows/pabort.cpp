/*
 * Provides a non-modal, always-on-top window with an Abort button and a status panel. Clicking the
 * button sets the shared abort flag behind ui::abortRequested(). Each show by the program clears
 * that flag and centres the window. Escape and close requests are ignored, so only its owner hides
 * it.
 */
#include "core/windows/pabort.h"

#include "platform/ui/LongLoop.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// When set, AbortWindow() returns this window instead of its own.
TfrmAbort* frmAbort = nullptr;

TfrmAbort* AbortWindow(QWidget* owner) {
  if (frmAbort) return frmAbort;
  // QPointer turns null once the window is deleted (for example with its owner), so the next call
  // creates a new one.
  static QPointer<TfrmAbort> own;
  if (!own) own = new TfrmAbort(owner);
  return own;
}

namespace {
const char* const kCaption = "Abort current operation?";
const char* const kAbort = "Abort";
}  // namespace

TfrmAbort::TfrmAbort(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmAbort"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setModal(false);

  btAbort = new QPushButton(QString::fromLatin1(kAbort), this);
  btAbort->setObjectName(QStringLiteral("btAbort"));
  btAbort->setDefault(true);

  Panel1 = new QLabel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setMinimumWidth(220);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(btAbort, 0, Qt::AlignHCenter);
  layout->addWidget(Panel1);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btAbort, &QPushButton::clicked, this, &TfrmAbort::btAbortClick);
}

bool TfrmAbort::abortRequested() { return ui::abortRequested(); }
void TfrmAbort::setAbortRequested(bool requested) { ui::setAbortRequested(requested); }

void TfrmAbort::FormShow() {
  // Cleared on every show, so an earlier abort does not stop the next operation.
  setAbortRequested(false);
  if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TfrmAbort::btAbortClick() { setAbortRequested(true); }

void TfrmAbort::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Shows from the window system, such as restoring from minimised, are spontaneous and neither
  // reset the flag nor move the window.
  if (!event->spontaneous()) FormShow();
}

// Neither Escape nor a close request closes the window; its owner hides it.
void TfrmAbort::reject() {}

void TfrmAbort::closeEvent(QCloseEvent* event) { event->ignore(); }
