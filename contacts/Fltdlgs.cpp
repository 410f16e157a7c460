/*
 * Two dialogs that turn a user's choice into the text a filter condition stores: Tfrmflttoday
 * picks either a calendar date, optionally ignoring its year or day, or a date relative to TODAY
 * built from day, week, month and year offsets, and Tfrmfltsetcat builds a category expression
 * from the main database's category labels. Each is seeded by setting its public text (dateText or
 * categoryText) before it is shown. Its showEvent reads that text into the widgets, and accept
 * writes the result back into the same member. Reject on the date dialog clears it.
 */
#include "contacts/Fltdlgs.h"

#include "core/Filtexpr.h"
#include "core/Fltdates.h"
#include "contacts/Main.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"
#include "schedule/Pickdate.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

// Prefixes the weekday abbreviation, taken from the names locale, to the date in the short date
// format, for the labels that show a computed date.
QString DayAndDateText(const QDate& date) {
  return utility::NamesLocale().toString(date, QStringLiteral("ddd ")) + date.toString(utility::ShortDateFormat());
}

// ---- date dialog -------------------------------------------------------------------------------

Tfrmflttoday::Tfrmflttoday(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmflttoday"));
  setWindowTitle(QStringLiteral("Select a calendar or relative date"));
  resize(546, 320);
  rbDate = new QRadioButton(QStringLiteral("Select a calendar date"), this);
  rbRelative = new QRadioButton(QStringLiteral("Select a date relative to TODAY"), this);

  pnlTop = new QWidget(this);
  popStartDate = new QPushButton(QStringLiteral("..."), pnlTop);
  popStartDate->setToolTip(QStringLiteral("Calendar"));
  popStartDate->setAutoDefault(false);
  // A flat button that mirrors Date1's text and opens the same picker as popStartDate; it starts
  // hidden.
  pnlAbsolute = new QPushButton(pnlTop);
  pnlAbsolute->setFlat(true);
  pnlAbsolute->setAutoDefault(false);
  pnlAbsolute->hide();
  // The date is typed here (or picked): the keys typed after tabbing into a
  // date condition land in it.
  Date1 = new ui::DateEntry(pnlTop);
  Date1->setObjectName(QStringLiteral("Date1"));
  Date1->setDisplayFormat(utility::ShortDateFormat());
  Date1->setBlankAllowed(false);
  lblMonth = new QLabel(pnlTop);
  lblDay = new QLabel(pnlTop);
  lblYear = new QLabel(pnlTop);
  cbIgnoreYear = new QCheckBox(QStringLiteral("Disregard the YEAR"), pnlTop);
  cbIgnoreDay = new QCheckBox(QStringLiteral("Disregard the DAY "), pnlTop);
  auto* top = new QGridLayout(pnlTop);
  top->addWidget(popStartDate, 0, 0);
  top->addWidget(Date1, 0, 1);
  top->addWidget(new QLabel(QStringLiteral("During the compare:"), pnlTop), 1, 0);
  top->addWidget(cbIgnoreYear, 1, 1);
  top->addWidget(cbIgnoreDay, 2, 1);
  top->addWidget(new QLabel(QStringLiteral("Result:"), pnlTop), 3, 0);
  top->addWidget(new QLabel(QStringLiteral("Month:"), pnlTop), 4, 0);
  top->addWidget(lblMonth, 4, 1);
  top->addWidget(new QLabel(QStringLiteral("Day:"), pnlTop), 5, 0);
  top->addWidget(lblDay, 5, 1);
  top->addWidget(new QLabel(QStringLiteral("Year:"), pnlTop), 6, 0);
  top->addWidget(lblYear, 6, 1);

  pnlBottom = new QWidget(this);
  // Each box reruns SpindaysClick on every text change. The filling_ guard stops setAllSpinners'
  // own setValue calls from rebuilding the answer while later boxes still hold their old values.
  auto spin = [this](int low, int high) {
    auto* s = new ui::NumberEntry(pnlBottom);
    s->setRange(low, high);
    // The answer and its date follow the number as typed, before the box is
    // left; a value taken (a step, the box left) is typed text too.
    s->whenTextChanges([this] {
      if (!filling_) SpindaysClick();
    });
    return s;
  };
  // These ranges bound the offsets that SpindaysClick can write, so the built text stays well
  // under its 40-character cap.
  Spindays = spin(-365, 365);
  Spinweeks = spin(-52, 52);
  Spinmonths = spin(-48, 48);
  SpinYears = spin(-95, 200);
  pnlAnswer = new QLabel(pnlBottom);
  pnlAnswer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lblComputeDate = new QLabel(pnlBottom);
  auto* bottom = new QGridLayout(pnlBottom);
  const char* units[] = {"Days", "Weeks", "Months", "Years"};
  ui::NumberEntry* spins[] = {Spindays, Spinweeks, Spinmonths, SpinYears};
  for (int i = 0; i < 4; ++i) {
    bottom->addWidget(new QLabel(QString::fromLatin1(units[i]), pnlBottom), 0, i);
    bottom->addWidget(spins[i], 1, i);
  }
  bottom->addWidget(pnlAnswer, 2, 0, 1, 4);
  bottom->addWidget(lblComputeDate, 3, 0, 1, 4);

  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ui::setDropsEdits(btCancel);
  btCancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rbDate);
  layout->addWidget(pnlTop);
  layout->addWidget(rbRelative);
  layout->addWidget(pnlBottom);
  layout->addStretch(1);
  layout->addLayout(buttons);

  // cbIgnoreYearClick refreshes the Month/Day/Year result labels, so it is wired to both check
  // boxes and to every edit of Date1.
  connect(rbDate, &QRadioButton::clicked, this, [this] { setMode(false); });
  connect(rbRelative, &QRadioButton::clicked, this, [this] { setMode(true); });
  connect(cbIgnoreYear, &QCheckBox::clicked, this, &Tfrmflttoday::cbIgnoreYearClick);
  connect(cbIgnoreDay, &QCheckBox::clicked, this, &Tfrmflttoday::cbIgnoreYearClick);
  connect(popStartDate, &QPushButton::clicked, this, &Tfrmflttoday::popStartDateClick);
  connect(pnlAbsolute, &QPushButton::clicked, this, &Tfrmflttoday::popStartDateClick);
  connect(Date1, &QLineEdit::textChanged, this, &Tfrmflttoday::cbIgnoreYearClick);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Shows only the panel of the chosen mode. Entering relative mode with an empty answer seeds
// "TODAY", so the computed-date label shows today rather than staying blank.
void Tfrmflttoday::setMode(bool relative) {
  rbDate->setChecked(!relative);
  rbRelative->setChecked(relative);
  pnlTop->setVisible(!relative);
  pnlBottom->setVisible(relative);
  if (relative) {
    if (pnlAnswer->text().isEmpty()) pnlAnswer->setText(QStringLiteral("TODAY"));
    // An answer that parseFilterDate cannot resolve leaves the computed-date label empty instead
    // of showing a wrong date.
    const QDate d = fltdates::parseFilterDate(pnlAnswer->text(), QDate::currentDate());
    lblComputeDate->setText(d.isValid() ? DayAndDateText(d) : QString());
  }
}

// Word 0 is "TODAY", so only words 1 to 4 are scanned. For each unit, the last word containing its
// tag sets the box: its digits give the size and a '-' anywhere in the word makes it negative. For
// example, "TODAY +3dy -2wk" gives days 3, weeks -2, months 0 and years 0. A unit with no matching
// word, or a tagged word with no digits, sets its box to 0.
void Tfrmflttoday::setAllSpinners(const QString& text) {
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const char* unitWords[] = {"dy", "wk", "mo", "yr"};
  QSpinBox* spins[] = {Spindays, Spinweeks, Spinmonths, SpinYears};
  filling_ = true;
  for (int u = 0; u < 4; ++u) {
    int value = 0;
    for (int w = 1; w < std::min<int>(5, int(words.size())); ++w) {
      const QString& word = words[w];
      if (!word.contains(QLatin1String(unitWords[u]))) continue;
      QString digits;
      for (QChar ch : word)
        if (utility::IsDigitChar(ch)) digits += ch;
      value = digits.toInt();
      if (word.contains(QLatin1Char('-'))) value = -value;
    }
    spins[u]->setValue(value);
  }
  filling_ = false;
}

// Rebuilds the answer from the four boxes, skipping zeros. Days 3 and weeks -2 give "TODAY +3dy
// -2wk ", trailing blank included, which setAllSpinners reads back into the same values. The
// result goes into dateText at once, and reject clears it again.
void Tfrmflttoday::SpindaysClick() {
  QString text = QStringLiteral("TODAY ");
  const char* unitWords[] = {"dy ", "wk ", "mo ", "yr "};
  const ui::NumberEntry* spins[] = {Spindays, Spinweeks, Spinmonths, SpinYears};
  for (int u = 0; u < 4; ++u) {
    // What the box shows: the number typed where the box takes it, else
    // the one it holds (a half-typed "-" changes nothing).
    const int v = spins[u]->typedValue();
    if (v == 0) continue;
    text += (v > 0 ? QStringLiteral("+") : QString()) + QString::number(v) + QLatin1String(unitWords[u]);
  }
  text = text.left(40);
  dateText = text;
  pnlAnswer->setText(text);
  const QDate d = fltdates::parseFilterDate(text, QDate::currentDate());
  lblComputeDate->setText(d.isValid() ? DayAndDateText(d) : QString());
}

// An entry that does not read as a valid date clears all three result labels rather than leaving
// stale parts from an earlier date.
void Tfrmflttoday::cbIgnoreYearClick() {
  // The date as the box reads what is typed.
  QDate read;
  const std::optional<QDate> date =
      Date1->read(&read).state == ui::EntryReading::Valid ? std::optional<QDate>(read) : std::nullopt;
  if (!date) {
    lblMonth->clear();
    lblDay->clear();
    lblYear->clear();
    return;
  }
  lblMonth->setText(utility::NamesLocale().toString(*date, QStringLiteral("MMMM")));
  lblDay->setText(date->toString(QStringLiteral("dd")));
  lblYear->setText(date->toString(QStringLiteral("yyyy")));
  // The day override below builds on lblMonth, which is set before it. With both boxes checked, a
  // December date shows "any year" and "any day in December".
  if (cbIgnoreYear->isChecked()) lblYear->setText(QStringLiteral("any year"));
  if (cbIgnoreDay->isChecked()) lblDay->setText(QStringLiteral("any day in %1").arg(lblMonth->text()));
}

// The picker opens at the typed date when it reads as valid, else at today. The hidden mirror
// button and the result labels are then brought in line with the picked date.
void Tfrmflttoday::popStartDateClick() {
  QDate typed;
  const QDate start = Date1->read(&typed).state == ui::EntryReading::Valid ? typed : QDate::currentDate();
  const QDate picked = PickDateForEdit(Date1, start);
  Date1->setDate(picked);
  pnlAbsolute->setText(Date1->text());
  cbIgnoreYearClick();
}

void Tfrmflttoday::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QString today = QDate::currentDate().toString(utility::ShortDateFormat());
  // A saved text containing "TODAY" opens relative mode. The boxes are filled from it, and
  // SpindaysClick then rewrites dateText in its own normalized form. Date1 is reset to today, so
  // switching to calendar mode starts there.
  if (dateText.contains(QLatin1String("TODAY"))) {
    setAllSpinners(dateText);
    pnlAnswer->setText(dateText);
    Date1->setText(today);
    pnlAbsolute->setText(today);
    setMode(true);
    SpindaysClick();
    // Typing replaces the days.
    Spindays->setFocus();
    Spindays->selectAll();
  } else {
    // The date is the text before its options ("12/25/1997 (NoYear )"); a
    // short date format with blanks in it ("15 Dec 2026") keeps them.
    const int options = int(dateText.indexOf(QStringLiteral(" (")));
    const QString stored = (options < 0 ? dateText : dateText.left(options)).trimmed().left(40);
    // A date written in another format (under another language's settings)
    // is shown in this one; one that reads as no date stays as it is, for
    // OK to name.
    if (const auto date = fltdates::shortDateOf(stored)) Date1->setDate(*date);
    else Date1->setText(stored);
    pnlAbsolute->setText(Date1->text());
    // Clearing the answer means a later switch to relative mode starts from plain "TODAY" through
    // setMode.
    pnlAnswer->clear();
    lblComputeDate->setText(DayAndDateText(QDate::currentDate()));
    setMode(false);
    // The options are found as substrings anywhere in the saved text, matching how accept writes
    // them after the date.
    cbIgnoreYear->setChecked(dateText.contains(QLatin1String("NoYear")));
    cbIgnoreDay->setChecked(dateText.contains(QLatin1String("NoDay")));
    cbIgnoreYearClick();
    // Typing replaces the date shown.
    Date1->setFocus();
    Date1->selectAll();
  }
}

// A calendar date that does not read as valid reports its message on Date1 and keeps the dialog
// open. Relative mode takes the answer panel's text unchanged. Either result is cut to 80
// characters.
void Tfrmflttoday::accept() {
  // A number typed into a box is read first; one it refuses keeps the window open.
  if (rbRelative->isChecked() && !ui::commitNumberEntries(pnlBottom)) return;
  if (rbDate->isChecked()) {
    // The date as typed (kept as written); one that is no date is said and
    // keeps the dialog open.
    QDate date;
    const ui::EntryReading r = Date1->read(&date);
    if (r.state != ui::EntryReading::Valid) {
      Date1->refuse(r.message);
      return;
    }
    QString options;
    // With both boxes checked, the options become "NoYear NoDay", written after the date as "
    // (NoYear NoDay)". With neither checked, the parentheses are left out.
    if (cbIgnoreYear->isChecked()) options += QStringLiteral("NoYear ");
    if (cbIgnoreDay->isChecked()) options += QStringLiteral("NoDay");
    // Written as the short date format writes it ("1/10/85" typed under
    // dd/MM/yyyy becomes "01/10/1985"): the filter reads its own format's
    // text as this date, while a loosely typed text that another format could
    // read as another date would be named instead.
    dateText = Date1->textOf(date) + (options.isEmpty() ? QString() : QStringLiteral(" (") + options + QLatin1Char(')'));
  } else {
    dateText = pnlAnswer->text();
  }
  dateText = dateText.left(80);
  QDialog::accept();
}

// The caller sees an empty dateText after Cancel, whatever the dialog held before.
void Tfrmflttoday::reject() {
  dateText.clear();
  QDialog::reject();
}

// ---- category dialog ---------------------------------------------------------------------------

namespace {

// One set of examples per radio button: up to four pairs of example text and description, with
// empty strings filling shorter sets.
struct ExampleRows {
  const char* button;
  const char* rows[4][2];
};
const ExampleRows kExamples[6] = {
    {"Select one Category",
     {{"A", "Category A people only"}, {"X", "Category X people only"}, {"2", "Category 2 people only"}, {"", ""}}},
    {"'OR'= From one of several categories",
     {{"A or B", "people in either category a or b"},
      {"X or D or 2", "people in either category X or D or 2"},
      {"B + T", "people in either Category B or T"},
      {"", "The \"+\" symbol can be used for the word \"OR\""}}},
    {"'AND'= In several categories at the same time",
     {{"A and B", "people in both category A and B (at once)"},
      {"X and D and 2", "people in both category X and D and 2"},
      {"B * T", "people in BOTH Category B AND T"},
      {"", "The \"*\" symbol can be used for the word \"AND\""}}},
    {"Mixing 'AND' with 'OR'",
     {{"A and B or G", "someone in A and B or someone in G"},
      {"X*D + 2", "spaces do not matter around the * or +"},
      {"B*T*2 or A*X", "evaluated from left to right unless"},
      {"", "parenthesis are used"}}},
    {"'NOT' = everyone who does not meet a condition",
     {{"not A", "everyone who is not in category A"},
      {"!A", "the \"!\" can used for \"NOT\""},
      {"!B or !C", "everyone not in B or everyone not in C"},
      {"D or E or !F", "people in D or E or not in F"}}},
    {"Parenthesis can change the order",
     {{"A or (B and C)", "A or people who are both B and C"},
      {"D and (E or F)", "people in D who are also either in E or F"},
      {"", ""},
      {"", ""}}},
};

}  // namespace

// OK starts disabled and stays enabled only while the answer is non-empty, through the textChanged
// connection below.
Tfrmfltsetcat::Tfrmfltsetcat(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmfltsetcat"));
  setWindowTitle(QStringLiteral("Category selection"));
  answer = new QLineEdit(this);
  answer->setToolTip(QStringLiteral("Category (A and B or C)"));
  OKBtn = new QPushButton(QStringLiteral("&OK"), this);
  OKBtn->setDefault(true);
  OKBtn->setEnabled(false);
  CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
  ui::setDropsEdits(CancelBtn);
  CancelBtn->setAutoDefault(false);
  btExamples = new QPushButton(QStringLiteral("&Examples"), this);
  btExamples->setAutoDefault(false);

  auto* gbCategory = new QGroupBox(QStringLiteral("Category Definitions"), this);
  catlist = new QListWidget(gbCategory);
  rbAnd = new QRadioButton(QStringLiteral("AND"), gbCategory);
  rbOr = new QRadioButton(QStringLiteral("OR"), gbCategory);
  rbAnd->setChecked(true);
  auto* catLayout = new QVBoxLayout(gbCategory);
  catLayout->addWidget(catlist);
  auto* dbl = new QHBoxLayout;
  dbl->addWidget(new QLabel(QStringLiteral("Double click : "), gbCategory));
  dbl->addWidget(rbAnd);
  dbl->addWidget(rbOr);
  dbl->addStretch(1);
  catLayout->addLayout(dbl);

  gbExample = new QGroupBox(QStringLiteral("Examples"), this);
  auto* exLayout = new QGridLayout(gbExample);
  // Each button captures its own index, so clicking it fills the table with the matching entry of
  // kExamples.
  for (int i = 0; i < 6; ++i) {
    examples[size_t(i)] = new QRadioButton(QString::fromLatin1(kExamples[i].button), gbExample);
    exLayout->addWidget(examples[size_t(i)], i, 0);
    connect(examples[size_t(i)], &QRadioButton::clicked, this, [this, i] { showExamples(i); });
  }
  // Row 0 holds the column titles and rows 1 to 4 hold one set of examples, so the sixth row stays
  // empty.
  sgExample = new QTableWidget(6, 2, gbExample);
  sgExample->horizontalHeader()->hide();
  sgExample->verticalHeader()->hide();
  sgExample->setColumnWidth(0, 84);
  sgExample->setColumnWidth(1, 281);
  sgExample->setEditTriggers(QAbstractItemView::NoEditTriggers);
  exLayout->addWidget(sgExample, 0, 1, 6, 1);
  gbExample->hide();

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Category Selection:"), this));
  top->addWidget(answer, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btExamples);
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(gbCategory);
  layout->addLayout(buttons);
  layout->addWidget(gbExample);
  // A fixed size constraint makes the window grow and shrink as the examples group is shown or
  // hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(answer, &QLineEdit::textChanged, this, [this](const QString& t) { OKBtn->setEnabled(!t.isEmpty()); });
  connect(catlist, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { catlistDblClick(catlist->row(item)); });
  // Opening the examples group always starts at the first set, with its radio button checked to
  // match.
  connect(btExamples, &QPushButton::clicked, this, [this] {
    if (gbExample->isHidden()) {
      gbExample->show();
      examples[0]->setChecked(true);
      showExamples(0);
    } else {
      gbExample->hide();
    }
  });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The list is rebuilt on each show from fields Cat1 to Cat32 of the main database, whose values
// are the user's labels; empty labels are skipped. Without a main form or an open database, the
// list stays empty, but the answer is still seeded from categoryText.
void Tfrmfltsetcat::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  answer->setText(categoryText);
  OKBtn->setEnabled(!answer->text().isEmpty());
  catlist->clear();
  dbe::Cursor* db = frmMain ? frmMain->tblDatabase.get() : nullptr;
  if (!db || !db->isOpen()) return;
  for (int n = 1; n <= 32; ++n) {
    const dbe::Field* f = db->findField("Cat" + std::to_string(n));
    const QString label = f ? QString::fromStdString(f->asString()).left(30) : QString();
    if (label.isEmpty()) continue;
    // Fields 1 to 26 get the letters 'A' to 'Z' (64 + 1 is 'A'), and fields 27 to 32 get the
    // digits '0' to '5'. So Cat3 shows as "C" and Cat28 as "1".
    const QChar code = n <= 26 ? QChar(64 + n) : QChar('0' + n - 27);
    // The whole entry, code included, is cut to 30 characters, so a long label loses its tail a
    // second time.
    catlist->addItem((QString(code) + QStringLiteral(" = ") + label).left(30));
  }
}

// The code is the entry's first character. It starts an empty answer, or is joined with " or " or
// " and " according to the radio buttons: answer "A", OR chosen, and a double click on "C = ..."
// gives "A or C".
void Tfrmfltsetcat::catlistDblClick(int row) {
  if (row < 0 || row >= catlist->count()) return;
  const QString code = catlist->item(row)->text().left(1);
  if (answer->text().isEmpty()) answer->setText(code);
  else answer->setText(answer->text() + (rbOr->isChecked() ? QStringLiteral(" or ") : QStringLiteral(" and ")) + code);
}

// The table is cleared first, so no rows from an earlier set are left behind when the new set has
// fewer rows.
void Tfrmfltsetcat::showExamples(int which) {
  sgExample->clearContents();
  sgExample->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Example")));
  sgExample->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Description")));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c)
      sgExample->setItem(r + 1, c, new QTableWidgetItem(QString::fromLatin1(kExamples[which].rows[r][c])));
}

// The answer must compile as a category expression. On failure the compiler's message is shown, or
// kMissingFinal when the compiler gives none, and the dialog stays open. An accepted answer is
// stored cut to 80 characters.
void Tfrmfltsetcat::accept() {
  filtexpr::CategoryExpr check;
  if (!check.compile(answer->text())) {
    utility::ShowErrorBox(check.error().isEmpty() ? QString::fromLatin1(filtexpr::kMissingFinal) : check.error(), this);
    return;
  }
  categoryText = answer->text().left(80);
  QDialog::accept();
}
