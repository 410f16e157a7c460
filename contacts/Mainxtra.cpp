/*
 * Builds the parts of the main window that depend on the current DATABASE.DB and SETTINGS.DB rows:
 * category check boxes, user-field slots and address captions. All routines work on frmMain. The
 * row helpers give an empty string, 0 or false when a cursor is null or closed or a field is
 * missing, so a missing setting just leaves its control hidden or blank. LayOutUserPages first
 * hides every user-field control and then runs PlaceUserFieldSlot for each slot. That uses
 * SlotPosition and PlaceSlotControls, and PlaceSlotControls tags each placed edit with a
 * "slotTabOrder" property. LayOutUserPages later reads that property back to chain the tab order.
 */
#include "contacts/Mainxtra.h"

#include "contacts/Main.h"
#include "contacts/MainPlace.h"
#include "contacts/MainTexts.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/data/DbControls.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <map>
#include <vector>

namespace mainxtra {

// Filled only by ShowCategoryBoxes, which clears it first, so it always matches the boxes
// currently shown.
QString ShownCategoryCodes;

namespace {

// Three user pages of ten slots each.
constexpr int kSlotCount = 30;
constexpr int kLabelGap = 10;
// The caption sits to the left of its edit: it ends kLabelGap pixels before the edit and is
// kCaptionWidth wide.
constexpr int kCaptionWidth = 104;   // design width of a slot caption, right-aligned

QString rowText(const dbe::Cursor* c, const std::string& field) {
  if (!c || !c->isOpen()) return QString();
  const dbe::Field* f = c->findField(field);
  return f ? QString::fromStdString(f->asString()) : QString();
}

int rowInt(const dbe::Cursor* c, const std::string& field) {
  if (!c || !c->isOpen()) return 0;
  const dbe::Field* f = c->findField(field);
  // A null field counts as 0, and 0 is outside every FldSlot range, so a slot with a null FldSlot
  // shows nothing.
  return f && !f->isNull() ? static_cast<int>(f->asInteger()) : 0;
}

bool rowBool(const dbe::Cursor* c, const std::string& field) {
  if (!c || !c->isOpen()) return false;
  const dbe::Field* f = c->findField(field);
  return f && f->asBoolean();
}

// A primary screen 480 pixels tall or less packs the rows closer: a 16-pixel category step instead
// of 23, and a 3-pixel slot gap instead of 12.
bool smallScreen() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s && s->size().height() <= 480;
}

// Maps 1→'A' … 26→'Z', then 27→'0' … 32→'5'.
QChar categoryCode(int n) { return n <= 26 ? QChar('A' + n - 1) : QChar('0' + n - 27); }

// The room of the category boxes on the Category page, in design pixels.
constexpr int kCategoryAreaWidth = 633;
constexpr int kCategoryAreaHeight = 240;

// Design pixels the widest named category's box needs with the logical
// database's label font, drawn bold as a checked box is.
int widestCategoryCaption(TfrmMain* m, const dbe::Cursor* db) {
  // The label font is drawn bold, since a checked box is drawn bold. The chrome is the indicator,
  // the label spacing and 8 pixels of padding.
  QFont font = m->screenFonts.label.font;
  font.setBold(true);
  const QFontMetrics fm(font);
  const QStyle* style = m->CheckBox[0]->style();
  const int chrome = style->pixelMetric(QStyle::PM_IndicatorWidth) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 8;
  int widest = 0;
  // Only named categories are measured. With none, the result is 0, which never exceeds the preset
  // width.
  for (int n = 1; n <= 32; ++n) {
    const QString name = rowText(db, "Cat" + std::to_string(n));
    if (!name.isEmpty())
      widest = std::max(widest, fm.horizontalAdvance(QString(categoryCode(n)) + QStringLiteral(" - ") + name));
  }
  return widest > 0 ? widest + chrome : 0;
}

}  // namespace

void ShowCategoryBoxes() {
  TfrmMain* m = frmMain;
  if (!m) return;
  const dbe::Cursor* db = m->tblDatabase.get();
  int named = 0;
  for (int n = 1; n <= 32; ++n)
    if (!rowText(db, "Cat" + std::to_string(n)).isEmpty()) ++named;
  // Index is named/7. 0-6 named give 128, 7-13 give 218, 14-20 give 188, 21-27 give 158, and 28 or
  // more fall back to 128.
  static const int widths[] = {128, 218, 188, 158};
  const int c = named / 7;
  int width = c < 4 ? widths[c] : 128;

  const bool small = smallScreen();
  const int step = small ? 16 : 23;
  // A box whose advance takes top past wrapAt starts a new column.
  int wrapAt = small ? 128 : 150;

  // A caption wider than its box (the label font is wider than the boxes
  // were made for, or the names are long) widens the boxes; the columns then
  // grow longer so that they still fit the page side by side.
  const int needed = widestCategoryCaption(m, db);
  // Example: needed 300 and 20 named. Width becomes 300 and columns = 633/300 = 2. maxRows =
  // 237/23 + 1 = 11, and rows = min(11, max(7, 10)) = 10, so wrapAt = 3 + 9·23 + 11 = 221. After
  // the tenth box top reaches 233 > 221, so each column holds ten.
  if (needed > width) {
    width = std::min(needed, kCategoryAreaWidth);
    const int columns = std::max(1, kCategoryAreaWidth / width);
    const int maxRows = std::max(1, (kCategoryAreaHeight - 3) / step + 1);
    const int rows = std::min(maxRows, std::max(7, (named + columns - 1) / columns));
    wrapAt = 3 + (rows - 1) * step + step / 2;
  }
  int left = 6;
  int top = 3;
  ShownCategoryCodes.clear();
  m->lblNoCategories->hide();
  for (int n = 1; n <= 32; ++n) {
    QCheckBox* box = m->CheckBox[n - 1];
    const QString name = rowText(db, "Cat" + std::to_string(n));
    const QChar code = categoryCode(n);
    if (name.isEmpty()) {
      // An unnamed box still gets its code as caption, but it stays hidden.
      box->setText(QString(code));
      box->hide();
      continue;
    }
    mainplace::place(box, left, top, width, 20);
    box->setText(QString(code) + QStringLiteral(" - ") + name);
    box->show();
    ShownCategoryCodes += code;
    top += step;
    if (top > wrapAt) {
      // Later columns start at 5, while the first column starts at 3.
      top = 5;
      left += width;
    }
  }
  // left and top stay at 6 and 3 only when no box was placed, because every placed box moves top
  // by at least one step.
  if (left == 6 && top == 3) m->lblNoCategories->show();
}

void SlotPosition(int slot, int& page, int& row, int& column) {
  // Example: slot 14 gives group 1, so page pgUser1+1 and k = 4, which is row 4, column 1. Slot 17
  // gives k = 7, which is row 2, column 2.
  const int group = (slot - 1) / 10;   // 0 for slots 1-10
  page = TfrmMain::pgUser1 + group;
  const int k = slot - group * 10;
  row = (k - 1) % 5 + 1;
  column = (k - 1) / 5 + 1;
}

void PlaceSlotControls(int page, int row, int column, QWidget* edit, QLabel* label, QWidget* ageLabel) {
  TfrmMain* m = frmMain;
  QWidget* pg = m->page(page);
  if (edit->parentWidget() != pg) edit->setParent(pg);
  const QRect editDesign = mainplace::designRect(edit);
  const int editHeight = editDesign.height() > 0 ? editDesign.height() : 21;
  const int editWidth = editDesign.width() > 0 ? editDesign.width() : 110;
  const int userWidth = mainplace::designRect(m->dbeUser[0]).width();
  // Column 1 starts at x 116. Column 2 ends 20 pixels inside the design width, sized by the first
  // user edit's design width.
  const int x = column == 1 ? 116 : mainplace::kDesignWidth - userWidth - 20;
  // Column 1 rows get tab orders 0-4 and column 2 rows get 5-9, so Tab runs down the first column
  // and then the second.
  edit->setProperty("slotTabOrder", column == 1 ? row - 1 : row + 4);
  const int gap = smallScreen() ? 3 : 12;
  // Example: a 21-pixel edit with a 12-pixel gap puts row 3 at 2·33 + 8 = 74.
  const int y = (row - 1) * (editHeight + gap) + 8;
  mainplace::place(edit, x, y, editWidth, editHeight);
  if (label) {
    if (label->parentWidget() != pg) label->setParent(pg);
    mainplace::place(label, x - kCaptionWidth - kLabelGap, y, kCaptionWidth, editHeight);
  }
  if (ageLabel) {
    if (ageLabel->parentWidget() != pg) ageLabel->setParent(pg);
    const QRect ageDesign = mainplace::designRect(ageLabel);
    // The age label goes right of the edit, at its design width or 60 when it has none.
    mainplace::place(ageLabel, x + editWidth + kLabelGap, y, ageDesign.width() > 0 ? ageDesign.width() : 60,
                     editHeight);
  }
}

void PlaceUserFieldSlot(int slot) {
  TfrmMain* m = frmMain;
  const dbe::Cursor* db = m->tblDatabase.get();
  // FldSlot codes: 1-10 are User fields, 11-20 are Date fields with their age labels, 21-25 are
  // Num fields and 26-30 are Money fields. Any other value shows nothing in the slot.
  const int f = rowInt(db, "FldSlot" + std::to_string(slot));
  int page = 0, row = 0, column = 0;
  SlotPosition(slot, page, row, column);

  QString label;
  QWidget* edit = nullptr;
  QWidget* age = nullptr;
  int ageIndex = 0;
  if (f >= 1 && f <= 10) {
    label = rowText(db, "User" + std::to_string(f));
    edit = m->dbeUser[f - 1];
  } else if (f >= 11 && f <= 20) {
    ageIndex = f - 10;
    label = rowText(db, "Date" + std::to_string(ageIndex));
    edit = m->dbeDate[ageIndex - 1];
    age = m->lblAge[ageIndex - 1];
  } else if (f >= 21 && f <= 25) {
    label = rowText(db, "Num" + std::to_string(f - 20));
    edit = m->dbeNum[f - 21];
  } else if (f >= 26 && f <= 30) {
    label = rowText(db, "Money" + std::to_string(f - 25));
    edit = m->dbeMoney[f - 26];
  }
  // A slot with no field or a blank label is left as LayOutUserPages hid it, so its page may lose
  // its tab.
  if (!edit || label.isEmpty()) return;

  // Placed first: moving a control to another page hides it.
  QLabel* caption = m->lblSlot[slot - 1];
  caption->setText(label);
  PlaceSlotControls(page, row, column, edit, caption, age);
  edit->show();
  // The age label is shown only when the date's QAge flag is set.
  if (age && rowBool(db, "QAge" + std::to_string(ageIndex))) age->show();
  caption->show();
}

void LayOutUserPages() {
  TfrmMain* m = frmMain;
  if (!m) return;
  // Everything is hidden first, so a field that no slot names stays hidden.
  for (QWidget* w : m->dbeUser) w->hide();
  for (QWidget* w : m->dbeDate) w->hide();
  for (QWidget* w : m->dbeMoney) w->hide();
  for (QWidget* w : m->dbeNum) w->hide();
  for (QWidget* w : m->lblAge) w->hide();
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    m->lblSlot[slot - 1]->hide();
    PlaceUserFieldSlot(slot);
  }

  // Each page's edits in slot order for the tab key.
  for (int p = 0; p < 3; ++p) {
    std::vector<std::pair<int, QWidget*>> edits;
    // isHidden is used rather than isVisible, so controls on a page that is not currently shown
    // still count. The stable sort keeps child order for equal tab orders.
    for (QWidget* w : m->page(TfrmMain::pgUser1 + p)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QVariant order = w->property("slotTabOrder");
      if (order.isValid() && !w->isHidden()) edits.emplace_back(order.toInt(), w);
    }
    std::stable_sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < edits.size(); ++i) QWidget::setTabOrder(edits[i - 1].second, edits[i].second);
  }

  const dbe::Cursor* db = m->tblDatabase.get();
  m->Notebook1->setEnabled(false);
  QAction* items[] = {m->menUserPg1, m->menUserPg2, m->menUserPg3};
  for (int p = 1; p <= 3; ++p) {
    // Page captions are cut to 20 characters. A blank one takes the built-in default.
    QString caption = rowText(db, "PageName" + std::to_string(p)).left(20);
    if (caption.isEmpty()) caption = QString::fromLatin1(maintext::kUserTabDefaults[p - 1]);
    const int index = TfrmMain::pgUser1 + p - 1;
    m->Notebook1->setTabText(index, caption);
    items[p - 1]->setText(caption);
    bool any = false;
    // A page keeps its tab and menu item only when at least one of its ten slot captions is shown.
    // A caption is shown only together with its edit.
    for (int k = 0; k < 10; ++k) any = any || !m->lblSlot[(p - 1) * 10 + k]->isHidden();
    m->Notebook1->setTabVisible(index, any);
    items[p - 1]->setVisible(any);
  }
  m->Notebook1->setEnabled(true);
}

void SetAddressLabelCaptions() {
  TfrmMain* m = frmMain;
  if (!m) return;
  const dbe::Cursor* s = m->tblSettings.get();
  auto label = [&](const char* field) { return rowText(s, field).trimmed(); };
  const QString city = label("lblCity"), state = label("lblState"), zip = label("lblZip"),
                country = label("lblCountry"), assistant = label("lblAssistant");
  // Blank settings still give the separators, for example "/:" when both are blank.
  m->lblCityState->setText(city + QLatin1Char('/') + state + QLatin1Char(':'));
  m->lblZipCntry->setText(zip + QLatin1Char('/') + country + QLatin1Char(':'));
  m->lblAssistant->setText(assistant + QLatin1Char(':'));

  const std::pair<const char*, QString> labels[] = {
      {"Zip", zip}, {"City", city}, {"State", state}, {"Country", country}, {"Assistant", assistant}};
  for (dbe::Cursor* c : {m->tblCities.get(), m->tblContact.get()}) {
    if (!c) continue;
    for (const auto& [field, text] : labels) {
      // The city table gets every display label except Assistant. A field that a table lacks is
      // skipped.
      if (c == m->tblCities.get() && QLatin1String(field) == QLatin1String("Assistant")) continue;
      if (dbe::Field* f = c->findField(field)) f->displayLabel = text.toStdString();
    }
  }
}

}  // namespace mainxtra
