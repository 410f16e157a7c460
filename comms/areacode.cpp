/*
 * Two modal reference windows share one base. TRefListForm lays out a heading strip, a tab-stop
 * list and a status bar with Close, and keeps the window's placement in the settings file. Each
 * time the window is shown it restores the placement and refills the list from the subclass's
 * lines(), so reopening never doubles the rows. Both ways of closing end in FormClose, which saves
 * the placement once. The area-code window adds a search box whose every change selects the
 * matching row through findLineStarting, and printable keys typed in the list are sent into that
 * box.
 */
#include "comms/areacode.h"

#include "comms/RefLists.h"
#include "comms/Reference.h"
#include "core/ContactScreen.h"
#include "core/Utility.h"
#include "platform/ui/TTablist.h"
#include "core/windows/WinPlace.h"
#include "platform/sys/UserStore.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace reflists {

QStringList areaCodeLines() {
  QStringList out;
  out.reserve(kAreaCodeCount);
  // Each fixed line is decoded as UTF-8 and keeps its tabs for the list's columns.
  for (const char* line : kAreaCodeLines) out << QString::fromUtf8(line);
  return out;
}

QStringList suffixLines() {
  QStringList out;
  out.reserve(kSuffixCount);
  for (const char* line : kSuffixLines) out << QString::fromUtf8(line);
  return out;
}

int findLineStarting(const QStringList& lines, const QString& typed) {
  const int n = int(lines.size());
  // i = k % n visits 1 to n-1 and then 0; for n = 3 the order is 1, 2, 0. An empty list runs no
  // pass, so the modulo never divides by zero, and -1 is returned.
  for (int k = 1; k <= n; ++k) {
    const int i = k % n;   // the second line first, the first line last
    // An empty `typed` matches every line, so clearing the search selects the second line, or the
    // only line when there is just one.
    if (lines[i].startsWith(typed, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

}  // namespace reflists

// ---- the shared frame ---------------------------------------------------------------------------

TRefListForm::TRefListForm(const QString& caption, const QStringList& headings, const QList<int>& headingStops,
                           int tabWidth, const QString& placeId, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  list = new TTabListBox(this);
  list->setTabWidth(tabWidth);

  // The headings in a lowered strip, each over its column.
  auto* strip = new QFrame(this);
  strip->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // The strip is two text lines high when any heading holds a line break, as "Area\nCode" does,
  // plus 8 pixels of margin.
  strip->setFixedHeight(fontMetrics().height() * (headings.join(QString()).contains(QLatin1Char('\n')) ? 2 : 1) + 8);
  for (int i = 0; i < headings.size(); ++i) {
    auto* label = new QLabel(headings[i], strip);
    // The stops are dialog units, converted by the list so that the labels line up with its tab
    // columns. A missing stop reads as 0.
    label->move(4 + list->dialogUnitsToPixels(headingStops.value(i)), 3);
  }

  statusBar = new QStatusBar(this);
  statusBar->setSizeGripEnabled(false);
  btOK = new QPushButton(QStringLiteral("Close"), this);
  btOK->setDefault(true);
  statusBar->addPermanentWidget(btOK);

  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(4, 4, 4, 0);
  all->addWidget(strip);
  all->addWidget(list, 1);
  all->addWidget(statusBar);
  // close() runs closeEvent, which saves the placement.
  connect(btOK, &QPushButton::clicked, this, [this] { close(); });

  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = placeId;
  WinPlace1->Identifier = placeId;
  // The section and the key are both the placeId.
  WinPlace1->centreWhenNotInSettingsFile();
}

TRefListForm::~TRefListForm() = default;

void TRefListForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The placement is restored after the base show, so it applies to the window now visible.
  WinPlace1->RestorePlacement();
  // The list is cleared first because the same window can be shown again.
  list->clear();
  list->addItems(lines());
}

void TRefListForm::FormClose() {
  // closeEvent and done can both run for one closing, and the flag keeps the save to one. It is
  // never reset.
  if (saved_) return;
  saved_ = true;
  try {
    WinPlace1->SavePlacement();
  } catch (const sys::RegistryError&) {
    // The placement is not kept; the window closes all the same.
  }
}

void TRefListForm::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TRefListForm::done(int result) {
  FormClose();
  QDialog::done(result);
}

// ---- area codes -----------------------------------------------------------------------------------

TfrmAreaCode::TfrmAreaCode(QWidget* parent)
    : TRefListForm(QStringLiteral("Area Code Lookup for the US, Canada and Carribean"),
                   {QStringLiteral("Area\nCode"), QStringLiteral("Timezone"), QStringLiteral("State"),
                    QStringLiteral("Description")},
                   {0, 25, 75, 100}, 25, QStringLiteral("frmArea"), parent) {
  setObjectName(QStringLiteral("frmAreaCode"));
  lb = list;
  lb->setObjectName(QStringLiteral("lb"));
  auto* search = new QLabel(QStringLiteral("Search:"), this);
  search->setFixedWidth(50);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setMaxLength(3);
  // The box is wide enough for four digits although only three fit, plus 12 pixels for the frame.
  Edit1->setFixedWidth(Edit1->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
  statusBar->addWidget(search);
  statusBar->addWidget(Edit1);
  // Every edit re-runs the search, including the one eventFilter makes.
  connect(Edit1, &QLineEdit::textChanged, this, &TfrmAreaCode::Edit1Change);
  lb->installEventFilter(this);
  resize(620, 420);
}

QStringList TfrmAreaCode::lines() const { return reflists::areaCodeLines(); }

void TfrmAreaCode::Edit1Change(const QString& text) {
  QStringList all;
  all.reserve(lb->count());
  // The search runs over the rows the list now holds, not over the source lines.
  for (int i = 0; i < lb->count(); ++i) all << lb->item(i)->text();
  const int row = reflists::findLineStarting(all, text);
  if (row < 0) {
    // With no match nothing stays selected, so no stale row is left highlighted.
    lb->clearSelection();
    lb->setCurrentRow(-1);
    return;
  }
  lb->setCurrentRow(row);
  lb->scrollToItem(lb->item(row));
}

bool TfrmAreaCode::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lb && event->type() == QEvent::KeyPress) {
    // A printable character typed in the list starts a new search.
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Only a single printable character is taken, not a control code or DEL. Arrows, Enter and the
    // like still reach the list.
    if (text.size() == 1 && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127) {
      Edit1->setFocus();
      // Replacing the whole text fires textChanged, so the search starts over from this one
      // character. The cursor goes after it so that further typing adds to the search.
      Edit1->setText(text);
      Edit1->setCursorPosition(1);
      // Returning true keeps the list from using the key for its own keyboard search.
      return true;
    }
  }
  return TRefListForm::eventFilter(watched, event);
}

// ---- internet suffixes ----------------------------------------------------------------------------

TfrmInternet::TfrmInternet(QWidget* parent)
    : TRefListForm(QStringLiteral("Internet WWW Country Suffixes"),
                   {QStringLiteral("Abbreviation"), QStringLiteral("Country")}, {0, 65}, 65,
                   QStringLiteral("frmInternet"), parent) {
  setObjectName(QStringLiteral("frmInternet"));
  Box = list;
  Box->setObjectName(QStringLiteral("Box"));
  resize(420, 420);
}

QStringList TfrmInternet::lines() const { return reflists::suffixLines(); }

// ---- entry routines -------------------------------------------------------------------------------

void ShowAreaCodes(ContactScreen& main) {
  // The window lives on the stack for the modal run and is destroyed when exec returns.
  TfrmAreaCode w(main.screenWindow());
  w.exec();
}

void ShowInternetSuffixes(ContactScreen& main) {
  TfrmInternet w(main.screenWindow());
  w.exec();
}
