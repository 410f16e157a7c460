/*
 * Keeps one shared event filter that a dialog fills and a row test reads. ResetEventFilter puts in
 * the defaults for a kind. TfrmFilterEvent loads the filter's state into its widgets when shown.
 * Each date choice rewrites the bounds and their description at once. OK copies the widgets back
 * and turns the filter on, while any rejection turns it off. EventPassesFilter then checks each
 * event cursor against it, EventFilterFields names the fields that test reads, and
 * DescribeEventFilter turns the active filter into lines of text.
 */
#include "letters/Fltevent.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Help.h"
#include "platform/ui/data/FieldLink.h"
#include "schedule/Datrange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace fltevent {

// The single filter state shared by the dialog and the filtering functions; every function below
// reads or writes this one object.
eventfilterstruct eventFilter;

namespace {

QString tr8(const char* text) { return QString::fromUtf8(text); }

constexpr int kHelpContext = 3321;

QString fieldText(const dbe::Cursor& c, const char* name) {
  return QString::fromStdString(c.fieldByName(name).asString());
}

QString shortDate(const QDateTime& when) { return when.date().toString(utility::ShortDateFormat()); }

}  // namespace

// Leaves the filter off with the kind cut to 20 characters and not uppercased; FormShow and
// btOKClick uppercase it later. Both bounds become now, every call outcome and both letter
// directions are ticked, and neither done nor not done is set.
void ResetEventFilter(const QString& kind) {
  eventfilterstruct& f = eventFilter;
  f.active = false;
  f.kind = kind.left(20);
  f.from = f.to = common::Now();
  f.subjectText.clear();
  f.noteText.clear();
  f.all = true;
  f.done = f.notDone = false;
  f.sent = f.received = true;
  f.success = f.leftMessage = f.incoming = f.voiceMail = f.busy = f.noAnswer = true;
}

bool MemoContainsText(const QString& text, const dbe::Cursor& event) {
  // The whole memo is searched, so a note text is found wherever it stands.
  return utility::ContainsText(text, fieldText(event, "Memo"), false);
}

// Gives the fields EventPassesFilter reads, none while the filter is off; "Memo" is added only
// when a note text is set, matching the only case in which the memo is searched.
std::vector<std::string> EventFilterFields() {
  const eventfilterstruct& f = eventFilter;
  if (!f.active) return {};
  std::vector<std::string> names{"Type", "EventDate", "Summary", "Completed", "Status"};
  if (!utility::IsBlankText(f.noteText)) names.emplace_back("Memo");
  return names;
}

// Tests run in this order: kind, date, subject, memo, then completion and status for everything
// but notes. Any failing test rejects the event at once.
bool EventPassesFilter(const dbe::Cursor& event) {
  const eventfilterstruct& f = eventFilter;
  if (!f.active) return true;
  const QString type = fieldText(event, "Type");
  // The kind "EVENT" matches every type; any other kind must equal the event's Type exactly, case
  // included.
  if (f.kind != QLatin1String("EVENT") && type != f.kind) return false;
  const dbe::Field& dateField = event.fieldByName("EventDate");
  // A null EventDate reads as day 0 and is compared with the bounds like any other day; an invalid
  // bound leaves that side open.
  const int day = dateField.isNull() ? 0 : dateField.asDate().day;
  if (f.from.isValid() && day < utility::dayOfDate(f.from.date())) return false;
  if (f.to.isValid() && day > utility::dayOfDate(f.to.date())) return false;
  if (!utility::IsBlankText(f.subjectText) && !utility::ContainsText(f.subjectText, fieldText(event, "Summary"), false))
    return false;
  if (!utility::IsBlankText(f.noteText) && !MemoContainsText(f.noteText, event)) return false;
  // Notes stop here, so the done and status settings never reject a note.
  if (f.kind == QLatin1String("NOTE")) return true;
  const bool completed = event.fieldByName("Completed").asBoolean();
  // With both done and not done false (the "All" choice) completion is not tested.
  if (f.done && !completed) return false;
  if (f.notDone && completed) return false;
  const QString status = fieldText(event, "Status").left(20);
  if (f.kind == QLatin1String("CALL")) {
    // An empty call status passes only when no outcome is ticked; with all six ticked, the
    // default, such a call is rejected.
    if (status.isEmpty()) return !(f.success || f.leftMessage || f.incoming || f.voiceMail || f.busy || f.noAnswer);
    const struct {
      const char* code;
      bool chosen;
    } outcomes[] = {{"S", f.success}, {"L", f.leftMessage}, {"I", f.incoming},
                    {"V", f.voiceMail}, {"B", f.busy},      {"N", f.noAnswer}};
    // A status matching one of the six codes fails only when its box is unticked; any other status
    // passes.
    for (const auto& o : outcomes)
      if (status == QLatin1String(o.code) && !o.chosen) return false;
    return true;
  }
  if (f.kind == QLatin1String("LETTER")) {
    // Only "T" (sent) and "R" (received) letter statuses can be rejected; every other status
    // passes.
    if (status == QLatin1String("T") && !f.sent) return false;
    if (status == QLatin1String("R") && !f.received) return false;
  }
  return true;
}

// Appends to `lines` and never clears it; adds nothing while the filter is off.
void DescribeEventFilter(QStringList& lines) {
  const eventfilterstruct& f = eventFilter;
  if (!f.active) return;
  const QChar quote = QLatin1Char('"');
  if (!f.dateDescription.isEmpty()) lines << f.dateDescription;
  if (!utility::IsBlankText(f.subjectText)) lines << tr8("Summary contains ") + quote + f.subjectText + quote;
  if (!utility::IsBlankText(f.noteText)) lines << tr8("Memo contains ") + quote + f.noteText + quote;
  // A letter filter with neither direction ticked adds no line.
  if (f.kind == QLatin1String("LETTER")) {
    if (f.sent && f.received)
      lines << tr8("Both sent/received letters");
    else if (f.sent)
      lines << tr8("Sent letters");
    else if (f.received)
      lines << tr8("Received letters");
  }
  if (f.done)
    lines << tr8("Done events only");
  else if (f.notDone)
    lines << tr8("Not done events only");
  // The call line appears only when at least one outcome is unticked and lists the ticked ones.
  // Each word carries blanks on both sides, so CollapseDoubleBlanks merges the doubled ones
  // between words.
  if (f.kind == QLatin1String("CALL") &&
      !(f.success && f.leftMessage && f.incoming && f.voiceMail && f.busy && f.noAnswer)) {
    QString line = tr8("Calls : ");
    if (f.success) line += tr8(" Successful ");
    if (f.leftMessage) line += tr8(" LeftMsg ");
    if (f.incoming) line += tr8(" Incoming ");
    if (f.voiceMail) line += tr8(" VoiceMail ");
    if (f.busy) line += tr8(" Busy ");
    if (f.noAnswer) line += tr8(" NoAnswer ");
    lines << utility::CollapseDoubleBlanks(line);
  }
}

// Past ends yesterday and Future starts tomorrow, with the other side left as an invalid QDateTime
// so it is open. The range choice and unknown values change nothing here but still cut the
// description to 80 characters.
void SetDateChoice(eventfilterstruct& f, int choice, const QDateTime& now) {
  const QDateTime none;
  switch (choice) {
    case dcAll:
      f.from = f.to = none;
      f.dateDescription = tr8("All dates");
      break;
    case dcPast:
      f.from = none;
      f.to = now.addDays(-1);
      f.dateDescription = tr8("Dates on or before %1").arg(shortDate(f.to));
      break;
    case dcYesterday:
      f.from = f.to = now.addDays(-1);
      f.dateDescription = tr8("Yesterday - %1").arg(shortDate(f.from));
      break;
    case dcToday:
      f.from = f.to = now;
      f.dateDescription = tr8("Today - %1").arg(shortDate(f.from));
      break;
    case dcTomorrow:
      f.from = f.to = now.addDays(1);
      f.dateDescription = tr8("Tomorrow - %1").arg(shortDate(f.from));
      break;
    case dcFuture:
      f.from = now.addDays(1);
      f.to = none;
      f.dateDescription = tr8("Dates on or after %1").arg(shortDate(f.from));
      break;
    default: break;
  }
  f.dateDescription = f.dateDescription.left(80);
}

// A missing bound leaves its side blank, so an open start gives text such as " thru " followed by
// the end date.
void DescribeDateRange(eventfilterstruct& f) {
  f.dateDescription = tr8("%1 thru %2").arg(f.from.isValid() ? shortDate(f.from) : QString(),
                                            f.to.isValid() ? shortDate(f.to) : QString()).left(80);
}

// ---- dialog --------------------------------------------------------------------------------

TfrmFilterEvent::TfrmFilterEvent(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmFilterEvent"));
  setWindowTitle(tr8("Filter events"));
  cbDate = new QComboBox(this);
  cbDate->addItems({tr8("All"), tr8("Past"), tr8("Yesterday"), tr8("Today"), tr8("Tomorrow"), tr8("Future"),
                    tr8("Date range")});
  lblDate = new QLabel(this);
  edSummary = new QLineEdit(this);
  edSummary->setMaxLength(80);
  edMemo = new QLineEdit(this);
  edMemo->setMaxLength(80);
  auto* form = new QFormLayout;
  auto* dateLabel = new QLabel(tr8("&Date:"), this);
  dateLabel->setBuddy(cbDate);
  form->addRow(dateLabel, cbDate);
  form->addRow(QString(), lblDate);
  auto* summaryLabel = new QLabel(tr8("&Subject contains:"), this);
  summaryLabel->setBuddy(edSummary);
  form->addRow(summaryLabel, edSummary);
  auto* memoLabel = new QLabel(tr8("&Note contains:"), this);
  memoLabel->setBuddy(edMemo);
  form->addRow(memoLabel, edMemo);

  pnlDone = new QGroupBox(tr8("Completed?"), this);
  rbAll = new QRadioButton(tr8("All"), pnlDone);
  rbDone = new QRadioButton(tr8("Done"), pnlDone);
  rbNotDone = new QRadioButton(tr8("Not done"), pnlDone);
  auto* doneRow = new QHBoxLayout(pnlDone);
  for (QRadioButton* rb : {rbAll, rbDone, rbNotDone}) doneRow->addWidget(rb);

  pnlLetter = new QGroupBox(this);
  cbSent = new QCheckBox(tr8("Sent"), pnlLetter);
  cbReceived = new QCheckBox(tr8("Received"), pnlLetter);
  auto* letterRow = new QHBoxLayout(pnlLetter);
  letterRow->addWidget(cbSent);
  letterRow->addWidget(cbReceived);

  pnlCall = new QGroupBox(this);
  cbSuccess = new QCheckBox(tr8("Success"), pnlCall);
  cbLeftMsg = new QCheckBox(tr8("Left Message"), pnlCall);
  cbIncoming = new QCheckBox(tr8("Incoming"), pnlCall);
  cbVoiceMail = new QCheckBox(tr8("Voice Mail"), pnlCall);
  cbBusy = new QCheckBox(tr8("Busy"), pnlCall);
  cbNoAnswer = new QCheckBox(tr8("No Answer"), pnlCall);
  auto* callGrid = new QGridLayout(pnlCall);
  const QList<QCheckBox*> calls{cbSuccess, cbLeftMsg, cbIncoming, cbVoiceMail, cbBusy, cbNoAnswer};
  // Six boxes in a grid of three columns: index i goes to row i / 3, column i % 3, so the fifth
  // box (i = 4) lands in row 1, column 1.
  for (int i = 0; i < calls.size(); ++i) callGrid->addWidget(calls[i], i / 3, i % 3);

  btOK = new QPushButton(tr8("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(tr8("Cancel"), this);
  btHelp = new QPushButton(tr8("&Help"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {btOK, btCancel, btHelp}) buttons->addWidget(b);

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(form);
  outer->addWidget(pnlDone);
  outer->addWidget(pnlLetter);
  outer->addWidget(pnlCall);
  outer->addLayout(buttons);
  // A fixed size lets the window shrink and grow as FormShow hides or shows the three panels.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  // The date choice and the text boxes: window colour with the focus, button face without.
  for (QWidget* w : std::initializer_list<QWidget*>{cbDate, edSummary, edMemo}) ui::data::applyFocusColours(w);
  connect(cbDate, &QComboBox::activated, this, [this](int) { cbDateClick(); });
  connect(btOK, &QPushButton::clicked, this, &TfrmFilterEvent::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmFilterEvent::btCancelClick);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
}

void TfrmFilterEvent::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only shows the program asks for reload the filter; spontaneous shows from the window system
  // keep what the user has entered.
  if (!e->spontaneous()) FormShow();
}

// Ticks and radio choices carry over from the last filter, but the text boxes are emptied and the
// date is set back to All. Through cbDateClick that also clears both bounds.
void TfrmFilterEvent::FormShow() {
  eventfilterstruct& f = fltevent::eventFilter;
  f.dateDescription.clear();
  f.kind = f.kind.toUpper();
  pnlCall->setVisible(f.kind == QLatin1String("CALL"));
  pnlLetter->setVisible(f.kind == QLatin1String("LETTER"));
  pnlDone->setVisible(f.kind != QLatin1String("NOTE"));
  rbAll->setChecked(f.all);
  rbDone->setChecked(f.done);
  rbNotDone->setChecked(f.notDone);
  cbSent->setChecked(f.sent);
  cbReceived->setChecked(f.received);
  cbSuccess->setChecked(f.success);
  cbLeftMsg->setChecked(f.leftMessage);
  cbIncoming->setChecked(f.incoming);
  cbVoiceMail->setChecked(f.voiceMail);
  cbBusy->setChecked(f.busy);
  cbNoAnswer->setChecked(f.noAnswer);
  edSummary->clear();
  edMemo->clear();
  cbDate->setCurrentIndex(dcAll);
  cbDateClick();
}

void TfrmFilterEvent::cbDateClick() {
  eventfilterstruct& f = fltevent::eventFilter;
  const QDateTime now = common::Now();
  // The range chooser starts from the current bounds, or from today where a bound is open.
  if (cbDate->currentIndex() == dcRange) {
    QDate from = f.from.isValid() ? f.from.date() : now.date(), to = f.to.isValid() ? f.to.date() : now.date();
    if (!datrange::ChooseRange(this, from, to)) {
      // Cancel leaves the filter as it was: its bounds, its words and the
      // choice shown.
      cbDate->setCurrentIndex(dateChoice_);
      return;
    }
    // Bounds are kept at midnight; the row test compares only the day.
    f.from = QDateTime(from, QTime(0, 0));
    f.to = QDateTime(to, QTime(0, 0));
    DescribeDateRange(f);
  } else {
    SetDateChoice(f, cbDate->currentIndex(), now);
  }
  // Remembered so a cancelled range can put back the choice that was showing.
  dateChoice_ = cbDate->currentIndex();
  lblDate->setText(f.dateDescription);
}

void TfrmFilterEvent::btOKClick() {
  eventfilterstruct& f = fltevent::eventFilter;
  // Uppercased so the comparisons with "CALL", "LETTER" and "NOTE" in the row test match.
  f.kind = f.kind.toUpper();
  f.active = true;
  f.subjectText = edSummary->text().left(80);
  f.noteText = edMemo->text().left(80);
  f.all = rbAll->isChecked();
  f.done = rbDone->isChecked();
  f.notDone = rbNotDone->isChecked();
  // If no radio button is checked the filter falls back to All.
  if (!f.all && !f.done && !f.notDone) f.all = true;
  f.sent = cbSent->isChecked();
  f.received = cbReceived->isChecked();
  f.success = cbSuccess->isChecked();
  f.leftMessage = cbLeftMsg->isChecked();
  f.incoming = cbIncoming->isChecked();
  f.voiceMail = cbVoiceMail->isChecked();
  f.busy = cbBusy->isChecked();
  f.noAnswer = cbNoAnswer->isChecked();
  accept();
}

void TfrmFilterEvent::btCancelClick() { reject(); }

// Every close without OK, Escape included, turns the filter off, so every event then passes
// EventPassesFilter.
void TfrmFilterEvent::reject() {
  fltevent::eventFilter.active = false;
  QDialog::reject();
}

}  // namespace fltevent
