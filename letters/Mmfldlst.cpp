/*
 * Runs a dialog for choosing a merge field marker from a list, and can print that list.
 * MergeFieldListLines builds one line per table entry except the two multi-line address fields.
 * Each line is a marker followed, after a tab, by the database's alias caption in parentheses or a
 * description. TabStopDelegate draws the text after the tab at one shared column.
 * MergeFieldPrintLines turns the same lines into padded printout lines and appends the multi-line
 * fields. ShowMergeFieldList runs the dialog modally on the main window's cursors and returns the
 * chosen marker.
 */
#include "letters/Mmfldlst.h"

#include "core/ContactScreen.h"
#include "core/ScreenFonts.h"
#include "core/Alias.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Centre.h"
#include "letters/Mmfields.h"
#include "letters/Mmglobal.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/TextPrinter.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

namespace text {
const char* const kCaption = "List of mail/merge fields";
const char* const kSortHint = "Sort list of fields";
const char* const kPrintHint = "Print list of fields";
const char* const kHeading = "Ombrex Solo 97 merge fields for database %1. Todays date: %2";
const char* const kMultiLine = "special multi-line merge code";
}  // namespace text

// What the fields without a caption of their own hold.
const char* specialText(const QString& caption) {
  static const struct {
    const char* caption;
    const char* text;
  } kSpecial[] = {{"CSZ", "City/State/Zip"},
                  {"Date", "Current date"},
                  {"Time", "Current time"},
                  {"LongDate", "Current Date (long format)"}};
  // Only these four captions get a description; any other caption gives nullptr.
  for (const auto& s : kSpecial) {
    if (caption == QLatin1String(s.caption)) return s.text;
  }
  return nullptr;
}

bool isMultiLine(const QString& caption) {
  // These two captions are the table's kMultiLine entries, which the list leaves out and the
  // printout adds at its end.
  return caption == QLatin1String("MailAddr") || caption == QLatin1String("SecondAddr");
}

QString marker(const QString& caption) { return QStringLiteral("{{") + caption + QStringLiteral("}}"); }

// "%-25s %s" of the marker and the text.
QString printLine(const QString& code, const QString& rest) {
  // leftJustified pads to 25 characters but does not truncate longer markers. A null rest gives
  // just the padded marker, trailing spaces included.
  const QString padded = code.leftJustified(25);
  return rest.isNull() ? padded : padded + QLatin1Char(' ') + rest;
}

// Draws a list line's text after its tab at one column for every line: the
// list's tab stop, 60 dialog units, or further when a marker is wider.
const QLatin1String kGap("   ");

// A line without a tab is drawn by the base delegate. Otherwise the style draws the item's
// background and the marker part, and the text after the tab is drawn at the shared column in the
// selection-aware text colour.
class TabStopDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString line = index.data(Qt::DisplayRole).toString();
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text = line.left(tab);
    const QWidget* view = option.widget;
    (view ? view->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
    // The column is recomputed over every row on each paint, so all rows line up at the same
    // position.
    const int column = tabColumn(option.fontMetrics, index.model());
    QRect rest = option.rect.adjusted(column, 0, 0, 0);
    painter->save();
    painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, line.mid(tab + 1));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString line = index.data(Qt::DisplayRole).toString();
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab >= 0) {
      // The width covers the column plus the trailing text and gap, so the widest line fits when
      // scrolled.
      size.setWidth(tabColumn(option.fontMetrics, index.model()) +
                    option.fontMetrics.horizontalAdvance(line.mid(tab + 1) + kGap));
    }
    return size;
  }

 private:
  // 60 dialog units: a dialog unit is a quarter of the average character width.
  static int tabColumn(const QFontMetrics& metrics, const QAbstractItemModel* model) {
    // Integer arithmetic: an average character width of 7 gives 60 * 7 / 4 = 105 pixels.
    int column = 60 * metrics.averageCharWidth() / 4;
    for (int row = 0; row < model->rowCount(); ++row) {
      const QString line = model->index(row, 0).data(Qt::DisplayRole).toString();
      const qsizetype tab = line.indexOf(QLatin1Char('\t'));
      // A marker wider than the default pushes the column to its width plus the three-blank gap.
      if (tab >= 0) column = std::max(column, metrics.horizontalAdvance(line.left(tab) + kGap));
    }
    return column;
  }
};

}  // namespace

// An alias is detected when FieldCaption returns something other than the field name; only when
// there is none does a special description apply.
QStringList MergeFieldListLines(const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow) {
  QStringList lines;
  for (int position = 1; position <= mmfields::MergeFieldCount(); ++position) {
    const QString caption = mmfields::MergeFieldCaption(position);
    if (isMultiLine(caption)) continue;
    QString line = marker(caption);
    const QString fieldName = mmfields::MergeFieldFieldName(position);
    const QString shown = alias::FieldCaption(fieldName, databaseRow, settingsRow);
    if (shown != fieldName) {
      line += QStringLiteral("\t(") + shown + QLatin1Char(')');
    } else if (const char* special = specialText(caption)) {
      line += QLatin1Char('\t') + QLatin1String(special);
    }
    lines << line;
  }
  return lines;
}

// Produces the heading, two blank lines, one line per list entry split at its tab, a blank line,
// then the two multi-line markers.
QStringList MergeFieldPrintLines(const QStringList& listLines, const QString& database, const QDate& today) {
  QStringList out;
  out << QString::fromLatin1(text::kHeading).arg(database, today.toString(utility::ShortDateFormat()));
  out << QString() << QString();
  for (const QString& line : listLines) {
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    out << (tab < 0 ? printLine(line, QString()) : printLine(line.left(tab), line.mid(tab + 1)));
  }
  out << QString();
  for (const char* caption : {"MailAddr", "SecondAddr"}) {
    out << printLine(marker(QLatin1String(caption)), QLatin1String(text::kMultiLine));
  }
  return out;
}

TfrmMMFieldList::TfrmMMFieldList(QWidget* parent, const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow)
    : QDialog(parent), databaseRow_(databaseRow), settingsRow_(settingsRow) {
  setObjectName(QStringLiteral("frmMMFieldList"));
  setWindowTitle(QString::fromLatin1(text::kCaption));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setMinimumSize(320, 300);
  ListBox1->setItemDelegate(new TabStopDelegate(ListBox1));
  sbSort = new QToolButton(this);
  sbSort->setObjectName(QStringLiteral("sbSort"));
  sbSort->setText(QStringLiteral("Sort"));
  sbSort->setCheckable(true);
  sbSort->setToolTip(QString::fromLatin1(text::kSortHint));
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  // OK stays disabled until a row becomes current.
  btOK->setEnabled(false);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  btPrint = new QPushButton(QStringLiteral("&Print"), this);
  btPrint->setObjectName(QStringLiteral("btPrint"));
  btPrint->setToolTip(QString::fromLatin1(text::kPrintHint));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(sbSort);
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addWidget(btPrint);
  auto* root = new QVBoxLayout(this);
  root->addWidget(ListBox1, 1);
  root->addLayout(buttons);

  connect(sbSort, &QToolButton::clicked, this, &TfrmMMFieldList::sbSortClick);
  connect(ListBox1, &QListWidget::itemClicked, this, &TfrmMMFieldList::ListBox1Click);
  // Both mouse clicks and keyboard moves of the current row re-evaluate OK.
  connect(ListBox1, &QListWidget::currentRowChanged, this, &TfrmMMFieldList::ListBox1Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfrmMMFieldList::btOKClick);
  connect(btOK, &QPushButton::clicked, this, &TfrmMMFieldList::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btPrint, &QPushButton::clicked, this, &TfrmMMFieldList::btPrintClick);
}

void TfrmMMFieldList::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events, which come from the window system, do not refill the list.
  if (!event->spontaneous()) FormShow();
}

void TfrmMMFieldList::FormShow() {
  fillList();
  centreOnScreen(this);
}

// Sorting compares whole lines, so the order follows the marker text. An unchecked button restores
// table order. Signals are blocked while refilling, so currentRowChanged does not fire; the
// selection is therefore cleared and OK disabled by hand.
void TfrmMMFieldList::fillList() {
  QStringList lines = MergeFieldListLines(databaseRow_, settingsRow_);
  if (sbSort->isChecked()) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  }
  const QSignalBlocker quiet(ListBox1);
  ListBox1->clear();
  ListBox1->addItems(lines);
  ListBox1->setCurrentRow(-1);
  btOK->setEnabled(false);
}

void TfrmMMFieldList::sbSortClick() { fillList(); }

void TfrmMMFieldList::ListBox1Click() { btOK->setEnabled(ListBox1->currentRow() >= 0); }

void TfrmMMFieldList::btOKClick() {
  const QListWidgetItem* item = ListBox1->currentItem();
  if (!item) return;
  const QString line = item->text();
  const qsizetype tab = line.indexOf(QLatin1Char('\t'));
  // Keeps only the marker before the tab, for example "{{FirstName}}".
  chosenField = tab < 0 ? line : line.left(tab);
  accept();
}

void TfrmMMFieldList::btPrintClick() {
  ui::print::PrintChoice choice;
  if (!ui::print::choosePrint(this, choice)) return;
  QStringList lines;
  // Reads the list as shown, so the current sort order carries into the printout.
  for (int row = 0; row < ListBox1->count(); ++row) lines << ListBox1->item(row)->text();
  try {
    ui::print::TextPrinter printer(choice, ui::print::printerFont(QStringLiteral("Courier"), 10));
    for (const QString& line : MergeFieldPrintLines(lines, globals::CurrentDB, common::Today()))
      printer.writeLine(line);
    printer.close();
  } catch (const ui::print::PrintError& e) {
    // A print failure is reported in a message instead of propagating.
    ui::print::showPrintFailure(e, this);
  }
}

bool ShowMergeFieldList(QWidget* parent, QString& chosenField) {
  const mmglobal::MainCursors main = mmglobal::MainWindowCursors();
  TfrmMMFieldList list(parent, main.database, main.settings);
  // Screen fonts are applied only when both a contact screen and settings are present.
  if (contactScreen && main.settings) ApplyScreenFonts(&list, contactScreen->screenFonts, *main.settings);
  // On cancel, chosenField is left as it was.
  if (list.exec() != QDialog::Accepted) return false;
  chosenField = list.chosenField;
  return true;
}
