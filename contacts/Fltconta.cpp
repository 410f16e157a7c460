/*
 * Edits one saved contact-filter row: a description plus up to kLines condition lines, each made
 * of an optional run of open parentheses, a field, a relation, a value, an optional run of close
 * parentheses, and an And/Or leading to the next line. The constructor fills the lines from the
 * row's "selection" text through loadfromMemo. Choosing a field refills that line's relations for
 * the field's kind, and choosing a connector shows the next line or hides every later one.
 * btOKClick checks each shown line and the parenthesis balance, turns every shown line into a
 * saved line with outputLine, and posts the row. reject cancels an edit left open. Number values
 * are shown in the user's locale and kept in the C locale.
 */
#include "contacts/Fltconta.h"

#include "core/Filterrec.h"
#include "contacts/Fltdlgs.h"
#include "contacts/Main.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Help.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/print/WindowImagePrinter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr int kHelpContext = 3330;
constexpr const char* kDescriptionBlank = "The description is blank.  Use it to describe the filter.";
constexpr const char* kFieldBlank = "A selected field is blank.";
constexpr const char* kRelationBlank = "The relation field for %1 is blank.";
constexpr const char* kConditionBlank = "The condition for %1 is blank.";
constexpr const char* kNotNumeric = "The condition for %1 is not numeric.";
constexpr const char* kNotNumber = "The condition for %1 is not a valid number.";
constexpr const char* kUnpairedValue = "The condition for %1 has parentheses that do not pair.";
constexpr const char* kNotBalanced =
    "Parenthesis are not balanced. There must be an equal number of open and closed parenthesis. ";
constexpr const char* kTooManyOpen = "There are too many open parenthesis.";
constexpr const char* kDuplicate = "Description already exists in system.  Try a different one.";
constexpr const char* kNoDescription = "A description cannot be generated without filled in fields.";
constexpr const char* kOtherDatabase =
    "Warning: The filter last modified for database %1 may contain user defined fields that do not match the "
    "current database %2.  Filters may not work as expected.";

// A value typed for a number field, read as every number box reads it.
ui::NumberReading readTyped(const QString& text, double& value) {
  // The range is the whole double range and any number of decimals is allowed, so only the form of
  // the text decides whether it reads as a number.
  const double most = std::numeric_limits<double>::max();
  return ui::readNumber(text, QLocale(), ui::kAnyDecimals, -most, most, value);
}

bool typedNumber(const QString& text, double& value) { return readTyped(text, value) == ui::NumberReading::Taken; }

// Why a value typed for a number field is no number; empty when it is one.
QString numberProblem(const QString& text) {
  double v = 0;
  const ui::NumberReading r = readTyped(text, v);
  if (r == ui::NumberReading::Taken) return QString();
  const QLocale locale;
  return ui::numberRefusal(r, text.trimmed(), QStringLiteral("a number such as %1").arg(ui::numberText(1234.5, locale)),
                           locale);
}

// A relation list is as wide as the longest relation of any kind of field in
// its font: its items change with the field chosen, and each shows whole.
class RelationCombo : public QComboBox {
 public:
  // `relations` is every relation of every kind (see the constructor), so all relation combos get
  // one width whichever field a line holds.
  RelationCombo(QStringList relations, QWidget* parent) : QComboBox(parent), relations_(std::move(relations)) {}
  QSize sizeHint() const override { return fitted(QComboBox::sizeHint()); }
  QSize minimumSizeHint() const override { return fitted(QComboBox::minimumSizeHint()); }

 private:
  // Width is the larger of the base hint and what the style needs to show the widest relation
  // text. Height stays as the base hint.
  QSize fitted(const QSize& size) const {
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (const QString& r : relations_) widest = std::max(widest, metrics.horizontalAdvance(r));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize needed =
        style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, metrics.height()), this);
    return QSize(std::max(size.width(), needed.width()), size.height());
  }
  QStringList relations_;
};

// Empty when the cursor is null or closed, or when it has no field of that name.
QString fieldText(const dbe::Cursor* c, const char* name) {
  if (!c || !c->isOpen()) return QString();
  const dbe::Field* f = c->findField(name);
  return f ? QString::fromStdString(f->asString()) : QString();
}

// The field name of an entry: its text before " (".
QString entryName(const QString& entry) {
  // "City (Town)" gives "City", and an entry without " (" is returned whole.
  const int i = int(entry.indexOf(QStringLiteral(" (")));
  return i < 0 ? entry : entry.left(i);
}

// The label of an entry: the text in its parentheses, else the whole text.
QString entryLabel(const QString& entry) {
  // "City (Town)" gives "Town", and the trailing ')' is chopped.
  const int i = int(entry.indexOf(QStringLiteral(" (")));
  if (i < 0) return entry;
  QString label = entry.mid(i + 2);
  if (label.endsWith(QLatin1Char(')'))) label.chop(1);
  return label;
}

// Case is ignored. A name starting with DAT counts as user-defined unless it is one of the six
// built-in date fields: "Date3" is true and "DateAdded" is false. NUM, USER and MONEY prefixes
// always count.
bool isUserDefinedField(const QString& field) {
  const QString f = field.toUpper();
  static const char* dated[] = {"DATECALL", "DATELETTER", "DATEMEET", "DATEATTEMPT", "DATEADDED", "DATECHANGED"};
  if (f.startsWith(QLatin1String("DAT"))) {
    for (const char* d : dated)
      if (f == QLatin1String(d)) return false;
    return true;
  }
  return f.startsWith(QLatin1String("NUM")) || f.startsWith(QLatin1String("USER")) ||
         f.startsWith(QLatin1String("MONEY"));
}

// Parentheses of a value pair up.
bool parenthesesPair(const QString& value) {
  // Fails as soon as a ')' has no earlier '(': ")(" fails at its first character. It also fails
  // when an '(' is left open at the end, as in "(a)(b".
  int depth = 0;
  for (const QChar ch : value) {
    if (ch == QLatin1Char('(')) ++depth;
    if (ch == QLatin1Char(')') && --depth < 0) return false;
  }
  return depth == 0;
}

}  // namespace

// Entries are field names, some followed by a label in " (...)". loadfromMemo matches entries by
// the name part and kindOfEntry by prefix, so names must keep these spellings. Without frmMain no
// labels are added.
QStringList TfrmFilterContact::fieldEntries() {
  const dbe::Cursor* settings = frmMain ? frmMain->tblSettings.get() : nullptr;
  const dbe::Cursor* database = frmMain ? frmMain->tblDatabase.get() : nullptr;
  auto labelled = [&](const char* name, const char* labelField) {
    const QString label = fieldText(settings, labelField);
    const QString n = QString::fromLatin1(name);
    // A settings label is added only when it is set and differs from the name regardless of case:
    // "City" with label "Town" gives "City (Town)", and with label "city" it stays "City".
    return !label.isEmpty() && label.compare(n, Qt::CaseInsensitive) != 0 ? n + QStringLiteral(" (") + label + QLatin1Char(')')
                                                                          : n;
  };
  auto user = [&](const QString& name) {
    // The label of a user field is the value of the database row's field with the same name, such
    // as User1.
    const QString label = fieldText(database, name.toLatin1().constData());
    return label.isEmpty() ? name : name + QStringLiteral(" (") + label + QLatin1Char(')');
  };
  // 73 entries in all: 5 + 4 + 7 + 8 + 8 + 2 + 3 + 10 + 10 + 6 + 5 + 5.
  QStringList e = {QStringLiteral("Firstname"), QStringLiteral("Lastname"), QStringLiteral("Company"),
                   QStringLiteral("Addr1"),     QStringLiteral("Addr2")};
  e << labelled("City", "lblCity") << labelled("State", "lblState") << labelled("Zip", "lblZip")
    << labelled("Country", "lblCountry");
  e << QStringLiteral("Marked") << QStringLiteral("Category") << QStringLiteral("Title") << QStringLiteral("Dear")
    << QStringLiteral("Salut") << QStringLiteral("Honor") << labelled("Assistant", "lblAssistant");
  for (int i = 1; i <= 8; ++i) e << QStringLiteral("Phone%1").arg(i);
  for (int i = 1; i <= 8; ++i) e << QStringLiteral("PhDesc%1").arg(i);
  e << QStringLiteral("Fax1") << QStringLiteral("Fax2");
  for (int i = 1; i <= 3; ++i) e << QStringLiteral("Email%1").arg(i);
  for (int i = 1; i <= 10; ++i) e << user(QStringLiteral("User%1").arg(i));
  for (int i = 1; i <= 10; ++i) e << user(QStringLiteral("Date%1").arg(i));
  for (const char* d : {"DateChanged", "DateAdded", "DateLetter", "DateCall", "DateMeet", "DateAttempt"})
    e << QString::fromLatin1(d);
  for (int i = 1; i <= 5; ++i) e << user(QStringLiteral("Num%1").arg(i));
  for (int i = 1; i <= 5; ++i) e << user(QStringLiteral("Money%1").arg(i));
  return e;
}

// The test is case-sensitive and works on the entry text, so a labelled "Num1 (Amount)" is still a
// number. "Dat" covers Date1 to Date10 and the six built-in dates, and "Mon" covers Money1 to
// Money5. An empty entry is Text.
TfrmFilterContact::Kind TfrmFilterContact::kindOfEntry(const QString& entry) {
  if (entry.startsWith(QLatin1String("Dat"))) return Kind::Date;
  if (entry.startsWith(QLatin1String("Num")) || entry.startsWith(QLatin1String("Mon"))) return Kind::Number;
  if (entry.startsWith(QLatin1String("Mark"))) return Kind::Logical;
  if (entry.startsWith(QLatin1String("Cat"))) return Kind::Category;
  return Kind::Text;
}

// The order of the codes is the order the relation combo lists them in. Category has only one
// relation.
QStringList TfrmFilterContact::relationsFor(Kind kind) {
  using namespace filterrec;
  QList<int> codes;
  switch (kind) {
    case Kind::Text:
      codes = {kEquals, kIsBlank, kNotBlank, kContains, kNotContains, kLess, kLessEqual, kGreater, kGreaterEqual,
               kSoundsLike, kNotSoundsLike, kStartsWith, kEndsWith};
      break;
    case Kind::Date: codes = {kOnOrBefore, kOnOrAfter, kEquals, kIsBlank, kNotBlank}; break;
    case Kind::Logical: codes = {kIsTrue, kNotTrue}; break;
    case Kind::Number: codes = {kLess, kGreater, kLessEqual, kGreaterEqual, kEquals, kNotEquals}; break;
    case Kind::Category: codes = {kMatches}; break;
  }
  QStringList texts;
  for (int c : codes) texts << relationText(c);
  return texts;
}

TfrmFilterContact::TfrmFilterContact(dbe::Cursor& selectTable, QWidget* parent) : QDialog(parent), table_(selectTable) {
  setObjectName(QStringLiteral("frmFilterContact"));
  setWindowTitle(QStringLiteral("Set contact filter"));
  setProperty("helpContext", kHelpContext);
  resize(632, 429);
  // Restored before the possible warning box, so the box never shows under a wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);

  edDescript = new QLineEdit(this);
  edDescript->setMaxLength(60);
  auto* descLabel = new QLabel(QStringLiteral("&Description of filter"), this);
  descLabel->setBuddy(edDescript);

  auto* grid = new QGridLayout;
  const char* headings[] = {"", "Field", "Relation", "Condition", "", "And/Or"};
  for (int c = 0; c < 6; ++c) grid->addWidget(new QLabel(QString::fromLatin1(headings[c]), this), 0, c);
  const QStringList entries = fieldEntries();
  QStringList relations;
  // The concatenated relations of all five kinds, used only to size every RelationCombo.
  for (Kind kind : {Kind::Text, Kind::Date, Kind::Number, Kind::Logical, Kind::Category}) relations << relationsFor(kind);
  for (int n = 0; n < kLines; ++n) {
    auto combo = [this, n](const char* base) {
      auto* c = new QComboBox(this);
      c->setObjectName(QString::fromLatin1(base) + QString::number(n + 1));
      c->setProperty("tag", n + 1);
      return c;
    };
    cbOpen[size_t(n)] = combo("cbOpen");
    // Item index = number of parentheses (0 to 5). outputLine saves the index directly as
    // openpara, and cbClose's index likewise as closepara.
    cbOpen[size_t(n)]->addItems({QString(), QStringLiteral("("), QStringLiteral("(("), QStringLiteral("((("),
                                 QStringLiteral("(((("), QStringLiteral("(((((")});
    cbField[size_t(n)] = combo("cbField");
    cbField[size_t(n)]->addItems(entries);
    // No field is chosen at first. btOKClick refuses a shown line with index -1.
    cbField[size_t(n)]->setCurrentIndex(-1);
    cbRel[size_t(n)] = new RelationCombo(relations, this);
    cbRel[size_t(n)]->setObjectName(QStringLiteral("cbRel%1").arg(n + 1));
    cbRel[size_t(n)]->setProperty("tag", n + 1);
    Edit[size_t(n)] = new QLineEdit(this);
    Edit[size_t(n)]->setObjectName(QStringLiteral("Edit%1").arg(n + 1));
    Edit[size_t(n)]->setMaxLength(80);
    // The event filter opens the date or category picker when this box gains focus.
    Edit[size_t(n)]->installEventFilter(this);
    cbClose[size_t(n)] = combo("cbClose");
    cbClose[size_t(n)]->addItems({QString(), QStringLiteral(")"), QStringLiteral("))"), QStringLiteral(")))"),
                                  QStringLiteral("))))"), QStringLiteral(")))))")});
    grid->addWidget(cbOpen[size_t(n)], n + 1, 0);
    grid->addWidget(cbField[size_t(n)], n + 1, 1);
    grid->addWidget(cbRel[size_t(n)], n + 1, 2);
    grid->addWidget(Edit[size_t(n)], n + 1, 3);
    grid->addWidget(cbClose[size_t(n)], n + 1, 4);
    // The last line has no connector: cbAnd holds kLines - 1 combos.
    if (n < kLines - 1) {
      cbAnd[size_t(n)] = combo("cbAnd");
      grid->addWidget(cbAnd[size_t(n)], n + 1, 5);
      // The blank item (index 0), or no item at all, hides every later line. And or Or shows only
      // the next line, whose own connector then decides about the ones after it.
      connect(cbAnd[size_t(n)], &QComboBox::activated, this, [this, n](int index) {
        if (index <= 0) {
          for (int k = n + 1; k < kLines; ++k) hideLine(k);
        } else {
          showLine(n + 1);
        }
      });
    }
    // A new field clears the value and refills the relations for the field's kind. Logical fields
    // take no value.
    connect(cbField[size_t(n)], &QComboBox::activated, this, [this, n] {
      cbRel[size_t(n)]->clear();
      Edit[size_t(n)]->clear();
      fillRelations(n);
      Edit[size_t(n)]->setVisible(kindOfEntry(cbField[size_t(n)]->currentText()) != Kind::Logical);
    });
    // The value box shows only when the chosen relation needs a value and the field is not
    // Logical.
    connect(cbRel[size_t(n)], &QComboBox::activated, this, [this, n] {
      const Kind kind = kindOfEntry(cbField[size_t(n)]->currentText());
      const int code = filterrec::relationCode(cbRel[size_t(n)]->currentText());
      Edit[size_t(n)]->setVisible(kind != Kind::Logical && filterrec::relationNeedsValue(code));
    });
  }

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  cbPunct = new QCheckBox(QStringLiteral("&Ignore punctuation"), options);
  cbPunct->setToolTip(QStringLiteral("Ignore any punctuation or spaces"));
  cbCase = new QCheckBox(QStringLiteral("&Case sensitive"), options);
  cbCase->setToolTip(QStringLiteral("Upper/lower case important"));
  cbAdvanced = new QCheckBox(QStringLiteral("&Show parenthesis"), options);
  auto* optLayout = new QHBoxLayout(options);
  optLayout->addWidget(cbPunct);
  optLayout->addWidget(cbCase);
  optLayout->addWidget(cbAdvanced);
  connect(cbAdvanced, &QCheckBox::clicked, this, &TfrmFilterContact::layOutParentheses);

  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ui::setDropsEdits(btCancel);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  BitBtn1 = new QPushButton(QStringLiteral("&Generate description"), this);
  BitBtn1->setToolTip(QStringLiteral("Automatically generate text for description"));
  btPrint = new QPushButton(QStringLiteral("Print"), this);
  // These buttons never become the default when focused, so Enter always means OK.
  for (QPushButton* b : {btCancel, btHelp, BitBtn1, btPrint}) b->setAutoDefault(false);
  connect(btOK, &QPushButton::clicked, this, &TfrmFilterContact::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  connect(BitBtn1, &QPushButton::clicked, this, &TfrmFilterContact::BitBtn1Click);
  connect(btPrint, &QPushButton::clicked, this,
          [this] { ui::print::printWindowImage(this, [this](bool white) { setWhite(white); }); });

  auto* top = new QHBoxLayout;
  top->addWidget(descLabel);
  top->addWidget(edDescript, 1);
  top->addWidget(BitBtn1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(options, 1);
  for (QPushButton* b : {btOK, btCancel, btHelp, btPrint}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addLayout(buttons);

  // The row: its description and its lines.
  edDescript->setText(QString::fromStdString(table_.fieldByName("shortname").asString()));
  // All lines but the first are hidden, and loadfromMemo then shows each line it fills. An empty
  // selection leaves one blank line.
  for (int n = 1; n < kLines; ++n) hideLine(n);
  showLine(0);
  loadfromMemo(QString::fromStdString(table_.fieldByName("selection").asString()));
  // loadfromMemo has just set cbAdvanced from the saved parentheses, so the parenthesis combos
  // follow it here.
  layOutParentheses();

  // The warning needs three things: the row names a database (a new row's "dbase" is empty), that
  // database is not the current one, and a shown line uses a user-defined field.
  const QString dbase = QString::fromStdString(table_.fieldByName("dbase").asString());
  bool userField = false;
  for (int n = 0; n < kLines; ++n)
    if (lineShown(n) && isUserDefinedField(entryName(cbField[size_t(n)]->currentText()))) userField = true;
  QApplication::restoreOverrideCursor();
  if (!dbase.isEmpty() && dbase != globals::CurrentDB && userField)
    utility::ShowErrorBox(QString::fromLatin1(kOtherDatabase).arg(dbase, globals::CurrentDB), this);
}

// Uses isHidden rather than isVisible, so the answer is right while the dialog itself is not yet
// shown.
bool TfrmFilterContact::lineShown(int n) const { return !cbField[size_t(n)]->isHidden(); }

void TfrmFilterContact::fillRelations(int n) {
  cbRel[size_t(n)]->clear();
  const Kind kind = kindOfEntry(cbField[size_t(n)]->currentText());
  cbRel[size_t(n)]->addItems(relationsFor(kind));
  // A Category line has its only relation (Matches) chosen at once. Other kinds start with none,
  // which btOKClick refuses.
  cbRel[size_t(n)]->setCurrentIndex(kind == Kind::Category ? 0 : -1);
}

// The connector gets its three items only while empty, and hideLine empties it, so a line shown
// again starts with the blank connector. The value box shows while no relation is chosen yet, and
// Logical fields are not checked here.
void TfrmFilterContact::showLine(int n) {
  cbField[size_t(n)]->show();
  cbRel[size_t(n)]->show();
  cbOpen[size_t(n)]->setVisible(cbAdvanced->isChecked());
  cbClose[size_t(n)]->setVisible(cbAdvanced->isChecked());
  if (n < kLines - 1) {
    if (cbAnd[size_t(n)]->count() == 0) {
      cbAnd[size_t(n)]->addItems({QString(), QStringLiteral("And"), QStringLiteral("Or")});
      cbAnd[size_t(n)]->setCurrentIndex(0);
    }
    cbAnd[size_t(n)]->show();
  }
  const int code = filterrec::relationCode(cbRel[size_t(n)]->currentText());
  Edit[size_t(n)]->setVisible(cbRel[size_t(n)]->currentIndex() < 0 || filterrec::relationNeedsValue(code));
}

void TfrmFilterContact::hideLine(int n) {
  for (QWidget* w : std::initializer_list<QWidget*>{cbField[size_t(n)], cbRel[size_t(n)], Edit[size_t(n)],
                                                    cbOpen[size_t(n)], cbClose[size_t(n)]})
    w->hide();
  if (n < kLines - 1) {
    cbAnd[size_t(n)]->clear();
    cbAnd[size_t(n)]->hide();
  }
}

void TfrmFilterContact::layOutParentheses() {
  const bool on = cbAdvanced->isChecked();
  for (int n = 0; n < kLines; ++n) {
    const bool shown = lineShown(n);
    cbOpen[size_t(n)]->setVisible(on && shown);
    cbClose[size_t(n)]->setVisible(on && shown);
  }
}

// Saved lines are joined with \r\n, so after the split on \n every line but the last ends in \r.
// An empty line or a bare "\r" ends the load, and at most kLines are read. Case and punctuation
// options are read from each line, so the last line read wins.
void TfrmFilterContact::loadfromMemo(const QString& selection) {
  const QStringList lines = selection.split(QLatin1Char('\n'));
  const QStringList entries = fieldEntries();
  bool parentheses = false;
  for (int n = 0; n < std::min<int>(kLines, int(lines.size())); ++n) {
    if (lines[n].isEmpty() || lines[n] == QLatin1String("\r")) break;
    const filterline line = filterrec::parseSavedLine(lines[n]);
    // Clamped to the combos' 0 to 5 items, so a larger saved count shows as five.
    cbOpen[size_t(n)]->setCurrentIndex(std::clamp(line.openpara, 0, 5));
    cbClose[size_t(n)]->setCurrentIndex(std::clamp(line.closepara, 0, 5));
    if (line.openpara > 0 || line.closepara > 0) parentheses = true;
    int entry = -1;
    for (int i = 0; i < entries.size(); ++i)
      if (entryName(entries[i]).compare(line.field, Qt::CaseInsensitive) == 0) entry = i;
    cbField[size_t(n)]->setCurrentIndex(entry);
    fillRelations(n);
    // A relation not offered for this kind leaves the relation unchosen (-1).
    cbRel[size_t(n)]->setCurrentIndex(cbRel[size_t(n)]->findText(filterrec::relationText(line.condition)));
    QString value = line.value;
    // A number kept shows in the locale's form, as it is typed.
    double number = 0;
    if (kindOfEntry(entries.value(entry)) == Kind::Number && filterrec::toNumber(value, number))
      value = ui::numberText(number, QLocale());
    // The NoYear and NoDay flags are shown as a parenthesised suffix. outputLine reads them back
    // with contains() and cuts the value at the '('.
    if (line.yearbox || line.daybox)
      value += QStringLiteral(" (") + (line.yearbox ? QStringLiteral("NoYear ") : QString()) +
               (line.daybox ? QStringLiteral("NoDay") : QString()) + QLatin1Char(')');
    Edit[size_t(n)]->setText(value);
    showLine(n);
    if (n < kLines - 1) cbAnd[size_t(n)]->setCurrentIndex(std::clamp(line.connector, 0, 2));
    cbCase->setChecked(line.casebox);
    cbPunct->setChecked(line.punctbox);
  }
  cbAdvanced->setChecked(parentheses);
}

// The field is saved as its bare name in upper case, with the label dropped. The value is cut to
// 80 characters. A Number value is rewritten in C-locale form only when it reads as a number,
// otherwise it is kept as typed.
QString TfrmFilterContact::outputLine(int n) const {
  filterline line;
  const QString entry = cbField[size_t(n)]->currentText();
  line.field = entryName(entry).toUpper();
  line.condition = uint8_t(filterrec::relationCode(cbRel[size_t(n)]->currentText()));
  line.value = Edit[size_t(n)]->text().left(80);
  // A number is kept in one form whatever the locale it was typed under.
  double number = 0;
  if (kindOfEntry(entry) == Kind::Number && typedNumber(line.value, number))
    line.value = ui::numberText(number, QLocale::c());
  if (kindOfEntry(entry) == Kind::Date) {
    line.yearbox = line.value.contains(QLatin1String("NoYear"));
    line.daybox = line.value.contains(QLatin1String("NoDay"));
    // A value containing TODAY keeps its parentheses. Any other date loses everything from its
    // first '(' on, including the blank before it.
    if (!line.value.contains(QLatin1String("TODAY"))) {
      const int paren = int(line.value.indexOf(QLatin1Char('(')));
      if (paren >= 0) line.value = line.value.left(paren);
    }
  }
  line.casebox = cbCase->isChecked();
  line.punctbox = cbPunct->isChecked();
  line.openpara = cbOpen[size_t(n)]->currentIndex();
  line.closepara = cbClose[size_t(n)]->currentIndex();
  // The last line, or a blank connector, saves 0.
  line.connector = n < kLines - 1 && cbAnd[size_t(n)]->currentIndex() > 0 ? cbAnd[size_t(n)]->currentIndex() : 0;
  return filterrec::savedLine(line);
}

// Focus gained when a window is activated or a popup closes is ignored, so focus coming back as a
// picker closes does not open it again. The call is queued so the picker opens after the focus
// change has finished.
bool TfrmFilterContact::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    for (int n = 0; n < kLines; ++n)
      if (watched == Edit[size_t(n)] && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        QMetaObject::invokeMethod(this, [this, n] { valueEntered(n); }, Qt::QueuedConnection);
  }
  return QDialog::eventFilter(watched, event);
}

// A blank date is first filled with today's date in the short format. Dates and categories open
// their picker, and the text is replaced only on OK. Other kinds return without moving focus.
// After a picker, focus goes to this line's connector, except on the last line.
void TfrmFilterContact::valueEntered(int n) {
  QLineEdit* edit = Edit[size_t(n)];
  const Kind kind = kindOfEntry(cbField[size_t(n)]->currentText());
  if (kind == Kind::Date) {
    if (edit->text().isEmpty()) edit->setText(QDate::currentDate().toString(utility::ShortDateFormat()));
    Tfrmflttoday dlg(this);
    dlg.dateText = edit->text().left(80);
    if (dlg.exec() == QDialog::Accepted) edit->setText(dlg.dateText);
  } else if (kind == Kind::Category) {
    Tfrmfltsetcat dlg(this);
    dlg.categoryText = edit->text();
    if (dlg.exec() == QDialog::Accepted) edit->setText(dlg.categoryText);
  } else {
    return;
  }
  if (n < kLines - 1) cbAnd[size_t(n)]->setFocus();
}

// Built from the first line, plus the connector and the second line when it is shown. "..." is
// added when a third line exists. Every step is cut to 60 characters, the description's maximum
// length. Hidden or empty values are left out.
void TfrmFilterContact::BitBtn1Click() {
  auto describe = [this](int n) {
    QString s = entryLabel(cbField[size_t(n)]->currentText()) + QLatin1Char(' ') + cbRel[size_t(n)]->currentText();
    if (!Edit[size_t(n)]->isHidden() && !Edit[size_t(n)]->text().isEmpty())
      s += QStringLiteral(" \"") + Edit[size_t(n)]->text() + QLatin1Char('"');
    return s;
  };
  QString text = describe(0).left(60);
  if (lineShown(1)) {
    text = (text + QLatin1Char(' ') + cbAnd[0]->currentText()).left(60);
    text = (text + QLatin1Char(' ') + describe(1)).left(60);
  }
  if (lineShown(2)) text = (text + QStringLiteral("...")).left(60);
  if (utility::IsBlankText(text)) {
    utility::ShowErrorBox(QString::fromLatin1(kNoDescription), this);
    return;
  }
  edDescript->setText(text);
}

void TfrmFilterContact::btOKClick() {
  // refuse returns void, so `return refuse(...)` shows the error, focuses the widget at fault and
  // ends the handler.
  auto refuse = [this](const QString& text, QWidget* focus) {
    utility::ShowErrorBox(text, this);
    focus->setFocus();
  };
  // The checks run in a fixed order: description, then every field, then every relation, then
  // every value, then parentheses. The first failure stops the rest.
  if (edDescript->text().isEmpty()) return refuse(QString::fromLatin1(kDescriptionBlank), edDescript);
  for (int n = 0; n < kLines; ++n)
    if (lineShown(n) && cbField[size_t(n)]->currentIndex() < 0)
      return refuse(QString::fromLatin1(kFieldBlank), cbField[size_t(n)]);
  for (int n = 0; n < kLines; ++n)
    if (lineShown(n) && cbRel[size_t(n)]->currentIndex() < 0)
      return refuse(QString::fromLatin1(kRelationBlank).arg(cbField[size_t(n)]->currentText()), cbRel[size_t(n)]);
  for (int n = 0; n < kLines; ++n) {
    QLineEdit* edit = Edit[size_t(n)];
    // A hidden value box (Logical, or a relation that needs no value) is not checked.
    if (!lineShown(n) || edit->isHidden()) continue;
    const QString entry = cbField[size_t(n)]->currentText();
    if (edit->text().isEmpty()) return refuse(QString::fromLatin1(kConditionBlank).arg(entry), edit);
    if (kindOfEntry(entry) == Kind::Number) {
      // What is wrong with the number, where it is one in another form.
      const QString why = numberProblem(edit->text());
      const QString more = why.isEmpty() ? QString() : QStringLiteral("  ") + why;
      // The text-level numeric test comes first. A text that passes it but still does not read as
      // a number in this locale gets the second message. Both add the reason when there is one.
      if (!utility::IsNumericText(edit->text())) return refuse(QString::fromLatin1(kNotNumeric).arg(entry) + more, edit);
      if (!why.isEmpty()) return refuse(QString::fromLatin1(kNotNumber).arg(entry) + more, edit);
    }
    if (!parenthesesPair(edit->text())) return refuse(QString::fromLatin1(kUnpairedValue).arg(entry), edit);
  }
  int open = 0, close = 0;
  for (int n = 0; n < kLines; ++n) {
    if (!lineShown(n)) continue;
    open += cbOpen[size_t(n)]->currentIndex();
    close += cbClose[size_t(n)]->currentIndex();
    if (close > open) return refuse(QString::fromLatin1(kNotBalanced), cbClose[size_t(n)]);
  }
  if (open > close) return refuse(QString::fromLatin1(kTooManyOpen), cbOpen[0]);

  QStringList lines;
  // Shown lines are contiguous, because a blank connector hides every later line, so the loop
  // stops at the first hidden line.
  for (int n = 0; n < kLines && lineShown(n); ++n) lines << outputLine(n);
  try {
    // edit() is called only from browse mode. A row already in insert or edit mode is filled as it
    // stands.
    if (table_.state() == dbe::State::Browse) table_.edit();
    table_.fieldByName("shortname").setAsString(edDescript->text().toStdString());
    table_.fieldByName("dbase").setAsString(globals::CurrentDB.toStdString());
    table_.fieldByName("type").setAsString("CONTACT");
    // Joined with \r\n, which loadfromMemo's split on \n and its bare "\r" test undo.
    table_.fieldByName("selection").setAsString(lines.join(QStringLiteral("\r\n")).toStdString());
    table_.post();
  } catch (const dbe::Error&) {
    return refuse(QString::fromLatin1(kDuplicate), edDescript);
  }
  accept();
}

void TfrmFilterContact::reject() {
  // Pending changes are cancelled only when the row is being edited or inserted. A row in browse
  // mode is left alone.
  if (table_.state() == dbe::State::Edit || table_.state() == dbe::State::Insert) table_.cancel();
  QDialog::reject();
}

// Only combo boxes and line edits change colour: white, or the palette's button colour.
void TfrmFilterContact::setWhite(bool white) {
  const QColor colour = white ? QColor(Qt::white) : palette().color(QPalette::Button);
  for (QWidget* w : findChildren<QWidget*>()) {
    if (!qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w)) continue;
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
  }
}
