/*
 * Builds the progress window: a file label and gauge for the current file, an overall gauge and an
 * Abort button. A step calls start to reset and show it. The library's major and minor reports
 * then update the gauges and pump pending events, so an Abort click is handled mid-step. The abort
 * flag is shared through ui::setAbortRequested and ui::abortRequested, and a report returns false
 * once it is set.
 */
#include "backup/Progress.h"

#include "core/Utility.h"
#include "platform/ui/LongLoop.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
const char* const kCaption = "Progress";
const char* const kFile = "File:";
const char* const kGathering = "Gathering files. . .";
const char* const kAllFiles = "All files";
const char* const kAbort = "Abort";
const char* const kAborting = "Aborting at next opportunity. The backup/restore will be unusable.";
}  // namespace

Tfrmprogress::Tfrmprogress(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmprogress"));
  setWindowTitle(QString::fromUtf8(kCaption));
  Label2 = new QLabel(QString::fromUtf8(kFile), this);
  minorlabel = new QLabel(this);
  minorlabel->setMinimumWidth(320);
  minor = new QProgressBar(this);
  minor->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: navy; }"));
  Label1 = new QLabel(QString::fromUtf8(kAllFiles), this);
  major = new QProgressBar(this);
  major->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: red; }"));
  BitBtn1 = new QPushButton(QString::fromUtf8(kAbort), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label2, 0, 0);
  grid->addWidget(minorlabel, 0, 1);
  grid->addWidget(minor, 1, 0, 1, 2);
  grid->addWidget(Label1, 2, 0, 1, 2);
  grid->addWidget(major, 3, 0, 1, 2);
  grid->addWidget(BitBtn1, 4, 0, 1, 2, Qt::AlignHCenter);
  // The window keeps the layout's size and cannot be resized, even when a long file name widens
  // the label.
  grid->setSizeConstraint(QLayout::SetFixedSize);

  connect(BitBtn1, &QPushButton::clicked, this, &Tfrmprogress::BitBtn1Click);
}

void Tfrmprogress::start(const QString& caption) {
  setWindowTitle(caption);
  minorlabel->setText(QString::fromUtf8(kGathering));
  minor->setValue(0);
  major->setValue(0);
  show();
  raise();
  // Pending events run so the window is drawn before the step's first report arrives.
  ui::processMessages();
}

bool Tfrmprogress::majorReport(int percent) {
  major->setValue(percent);
  ui::processMessages();
  // A false answer tells the calling step to stop at this report.
  return !ui::abortRequested();
}

bool Tfrmprogress::minorReport(const QString& file, int percent) {
  minor->setValue(percent);
  minorlabel->setText(file);
  ui::processMessages();
  return !ui::abortRequested();
}

void Tfrmprogress::BitBtn1Click() {
  utility::ShowErrorBox(QString::fromUtf8(kAborting), this);
  // The flag is set only after the warning box returns, so the step stops at its next report after
  // that.
  ui::setAbortRequested(true);
}

// Escape or the close box do not end a running step; Abort does.
void Tfrmprogress::reject() {}
