/*
 * Runs the report once, soon after the dialog is first shown, and shows its progress in a single
 * label; runReport clears the shared abort flag, calls runBody inside a try block, then appends
 * the closing text and turns Cancel into OK. While the report runs, Cancel, Escape and closing
 * only request an abort, which keepGoing reports back to the report after processing pending
 * messages.
 */
#include "platform/ui/print/ReportStatus.h"

#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace ui::print {

ReportStatusDialog::ReportStatusDialog(const QString& firstLine, int minWidth, QString separator, QWidget* parent)
    : QDialog(parent), separator_(std::move(separator)) {
  setWindowTitle(QStringLiteral("Print status"));
  Label1 = new QLabel(firstLine, this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setMinimumWidth(minWidth);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Label1, 1);
  outer->addWidget(btCancel, 0, Qt::AlignHCenter);
  connect(btCancel, &QPushButton::clicked, this, [this] {
    // During the run the click only requests an abort; the report stops at its next keepGoing
    // check.
    if (running_) {
      ui::setAbortRequested(true);
    } else if (!ran_) {
      // Cancelled before the report began: it does not run at all.
      ran_ = aborted_ = true;
      finishStatus(QString());
    } else {
      accept();
    }
  });
}

void ReportStatusDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The zero-delay timer starts the report from the event loop, after the show event has returned.
  if (!ran_) QTimer::singleShot(0, this, &ReportStatusDialog::runReport);
}

void ReportStatusDialog::reject() {
  if (running_) {
    ui::setAbortRequested(true);
    return;
  }
  QDialog::reject();
}

bool ReportStatusDialog::keepGoing(int page) { return keepGoing(QStringLiteral("Printing Page %1").arg(page)); }

bool ReportStatusDialog::keepGoing(const QString& status) {
  Label1->setText(status);
  // Processing messages here is what lets a Cancel click reach the dialog while the report runs.
  ui::processMessages();
  return !ui::abortRequested();
}

void ReportStatusDialog::runReport() {
  if (ran_) return;
  ran_ = running_ = true;
  // The abort flag is cleared both before and after the run, so an old request stops neither this
  // run nor the next one.
  ui::resetAbort();
  QString closing;
  try {
    aborted_ = !runBody(closing);
  } catch (const std::exception& ex) {
    running_ = false;
    aborted_ = true;
    ui::showException(ex);
  }
  running_ = false;
  ui::resetAbort();
  finishStatus(closing);
}

void ReportStatusDialog::finishStatus(const QString& closingText) {
  btCancel->setText(QStringLiteral("OK"));
  const QString end = aborted_                  ? QStringLiteral("Report Canceled!")
                      : !closingText.isEmpty() ? closingText
                                                : QStringLiteral("Report Completed!");
  Label1->setText(Label1->text() + separator_ + end);
}

}  // namespace ui::print
