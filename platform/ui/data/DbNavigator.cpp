/*
 * Builds a row of ten tool buttons from a table of glyphs and hints. Each click goes to doAction
 * with the button's index. doAction runs the matching cursor or data-source call, shows any
 * exception, updates the buttons and emits clicked. updateButtons enables each button from the
 * source's active and editing state and the cursor's bof, eof, empty and read-only state. It runs
 * again on stateChanged, on a whole-row dataChanged, when the source is destroyed and after each
 * action.
 */
#include "platform/ui/data/DbNavigator.h"

#include "platform/dbe/Cursor.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace ui::data {

namespace {
struct ButtonText {
  const char* glyph;
  const char* hint;
};
// Indexed by Button, so the entries must stay in enum order.
const ButtonText kText[DbNavigator::kButtons] = {
    {"|<", "First row"},   {"<", "Previous row"},    {">", "Next row"},          {">|", "Last row"},
    {"+", "Add a row"},    {"-", "Delete the row"},  {"^", "Edit the row"},      {"\u2713", "Save changes"},
    {"x", "Cancel changes"}, {"\u21bb", "Read the rows again"},
};
}  // namespace

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < kButtons; ++i) {
    auto* b = new QToolButton(this);
    b->setText(QString::fromUtf8(kText[i].glyph));
    b->setToolTip(QString::fromUtf8(kText[i].hint));
    // With NoFocus, clicking a button does not take the focus from the control being typed in.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    row->addWidget(b);
    buttons_[i] = b;
    connect(b, &QToolButton::clicked, this, [this, i] { doAction(static_cast<Button>(i)); });
  }
  updateButtons();
}

void DbNavigator::setDataSource(DataSource* ds) {
  // Drops every connection from the old source to this navigator, so its signals no longer update
  // these buttons.
  if (ds_) disconnect(ds_, nullptr, this, nullptr);
  ds_ = ds;
  if (ds_) {
    connect(ds_, &DataSource::stateChanged, this, &DbNavigator::updateButtons);
    connect(ds_, &DataSource::dataChanged, this, [this](dbe::Field* f) {
      // Only a whole-row change (a null field) is checked here; a single field's new value leaves
      // the buttons as they were.
      if (!f) updateButtons();
    });
    connect(ds_, &QObject::destroyed, this, [this] {
      ds_ = nullptr;
      updateButtons();
    });
  }
  updateButtons();
}

void DbNavigator::setVisibleButtons(const QList<Button>& visible) {
  for (int i = 0; i < kButtons; ++i) buttons_[i]->setVisible(visible.contains(static_cast<Button>(i)));
}

void DbNavigator::setHints(const QStringList& hints) {
  for (int i = 0; i < kButtons && i < hints.size(); ++i) buttons_[i]->setToolTip(hints[i]);
}

void DbNavigator::doAction(Button b) {
  // A disabled button does nothing, so calling doAction from code follows the same rules as a
  // click.
  if (!ds_ || !ds_->isActive() || !buttons_[b]->isEnabled()) return;
  dbe::Cursor& c = *ds_->cursor();
  try {
    switch (b) {
      case First: c.first(); break;
      case Prior: c.prior(); break;
      case Next: c.next(); break;
      case Last: c.last(); break;
      case Insert: c.insert(); break;
      case Delete:
        // Answering Cancel to the question returns before updateButtons and before clicked is
        // emitted.
        if (confirmDelete_ &&
            ui::messageBox(QStringLiteral("Delete this row?"), QString(), Icon::Question, Buttons::OkCancel) != IdOk)
          return;
        c.deleteRecord();
        break;
      case Edit: ds_->edit(); break;
      case Post: c.post(); break;
      case Cancel: c.cancel(); break;
      case Refresh: c.refresh(); break;
    }
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  updateButtons();
  emit clicked(b);
}

void DbNavigator::updateButtons() {
  const bool active = ds_ && ds_->isActive();
  const bool editing = active && ds_->isEditing();
  const bool browsing = active && !editing;
  // Defaults for an inactive source, which leave every button disabled.
  bool bof = true, eof = true, empty = true, writable = false;
  if (active) {
    dbe::Cursor& c = *ds_->cursor();
    bof = c.bof();
    eof = c.eof();
    empty = c.isEmpty();
    writable = !c.readOnly();
  }
  buttons_[First]->setEnabled(browsing && !bof);
  buttons_[Prior]->setEnabled(browsing && !bof);
  buttons_[Next]->setEnabled(browsing && !eof);
  buttons_[Last]->setEnabled(browsing && !eof);
  buttons_[Insert]->setEnabled(browsing && writable);
  // Delete is allowed while editing as well as while browsing, unlike Insert and Edit, which need
  // browsing.
  buttons_[Delete]->setEnabled(active && !empty && writable);
  buttons_[Edit]->setEnabled(browsing && !empty && writable);
  buttons_[Post]->setEnabled(editing);
  buttons_[Cancel]->setEnabled(editing);
  buttons_[Refresh]->setEnabled(browsing);
}

}  // namespace ui::data
