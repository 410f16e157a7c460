#include "platform/ui/data/FieldLink.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <limits>

namespace ui::data {

namespace {

// Keys that change the content of an entry control: typed text, deleting,
// pasting, cutting, undoing.
bool changesContent(const QKeyEvent& k) {
  if (k.matches(QKeySequence::Paste) || k.matches(QKeySequence::Cut) || k.matches(QKeySequence::Undo) ||
      k.matches(QKeySequence::Redo) || k.matches(QKeySequence::Delete) || k.matches(QKeySequence::Backspace) ||
      k.matches(QKeySequence::DeleteEndOfWord) || k.matches(QKeySequence::DeleteStartOfWord))
    return true;
  if (k.key() == Qt::Key_Backspace || k.key() == Qt::Key_Delete) return true;
  if (k.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = k.text();
  return !text.isEmpty() && text.at(0).isPrint();
}

// Escape cancels the edit, leaving the focus writes the content back, a key
// that changes the content first starts the edit.
class LinkFilter : public QObject {
 public:
  explicit LinkFilter(FieldLink* link) : QObject(link), link_(link) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier && link_->editing()) {
        link_->cancel();
        return true;
      }
      if (!link_->editing() && link_->canModify() && changesContent(*k)) return !link_->beginEdit();
    } else if (e->type() == QEvent::FocusOut) {
      // Writes back when the user leaves the control, not when another
      // window (a message box, a menu) takes the focus for a moment, nor
      // for a button that drops the window's edits, its Cancel (only should
      // the window stay and the focus move on from there); a Close that keeps
      // them reads the box first, as any other control does.
      if (link_->modified() && ui::userLeaves(static_cast<QFocusEvent*>(e))) {
        QPointer<FieldLink> link(link_);
        const auto leave = [link] {
          if (link && link->modified()) link->updateRecord(true);
        };
        if (!ui::putOffLeaving(static_cast<QWidget*>(watched), leave)) leave();
      }
    }
    return false;
  }

 private:
  FieldLink* link_;
};

class FocusColours : public QObject {
 public:
  explicit FocusColours(QWidget* w) : QObject(w) { paint(w, w->hasFocus()); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
      paint(static_cast<QWidget*>(o), e->type() == QEvent::FocusIn);
    return false;
  }
  static void paint(QWidget* w, bool focused) {
    const QPalette app = QApplication::palette(w);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, focused ? app.color(QPalette::Base) : app.color(QPalette::Button));
    w->setPalette(pal);
  }
};

}  // namespace

FieldLink::FieldLink(QWidget* control) : QObject(control), control_(control) {
  control->installEventFilter(new LinkFilter(this));
}

FieldLink::~FieldLink() {
  if (ds_) ds_->removeLink(this);
}

void FieldLink::setDataSource(DataSource* ds) {
  if (ds == ds_) return;
  if (ds_) {
    disconnect(ds_, nullptr, this, nullptr);
    ds_->removeLink(this);
  }
  ds_ = ds;
  if (ds_) {
    ds_->addLink(this);
    connect(ds_, &DataSource::dataChanged, this, &FieldLink::onDataChanged);
    connect(ds_, &DataSource::stateChanged, this, &FieldLink::refreshState);
    connect(ds_, &QObject::destroyed, this, [this] {
      ds_ = nullptr;
      reset();
      refreshState();
    });
  }
  reset();
  refreshState();
}

void FieldLink::setFieldName(const QString& name) {
  name_ = name;
  reset();
  refreshState();
}

dbe::Field* FieldLink::field() const {
  if (!ds_ || !ds_->isActive() || name_.isEmpty()) return nullptr;
  return ds_->cursor()->findField(name_.toStdString());
}

void FieldLink::setReadOnly(bool ro) {
  readOnly_ = ro;
  refreshState();
}

bool FieldLink::canModify() const {
  const dbe::Field* f = field();
  return f && !readOnly_ && !f->isCalculated() && !f->isLookup() && !ds_->cursor()->readOnly();
}

bool FieldLink::editing() const { return ds_ && ds_->isEditing(); }

bool FieldLink::userChanged() {
  if (loading_) return false;
  if (!canModify()) {
    reset();
    return false;
  }
  if (!editing()) {
    // Entering edit mode re-reads the row; the control keeps what the user typed.
    entering_ = true;
    const bool ok = ds_->autoEdit() && ds_->edit();
    entering_ = false;
    if (!ok) {
      reset();
      return false;
    }
  }
  modified_ = true;
  return true;
}

bool FieldLink::beginEdit() {
  if (editing()) return true;
  if (!canModify() || !ds_->autoEdit() || !ds_->edit()) {
    reset();
    return false;
  }
  return true;
}

bool FieldLink::updateRecord(bool leaving) {
  if (!modified_) return true;
  dbe::Field* f = field();
  if (!f || !store || !editing()) {
    modified_ = false;
    return true;
  }
  storing_ = true;
  try {
    store(*f);
  } catch (const std::exception& e) {
    storing_ = false;
    ui::showException(e);
    // The refused text stays, selected, with the focus in its control.
    ui::takeFocusBack(control_, leaving);
    return false;
  }
  storing_ = false;
  modified_ = false;
  reset();   // shows the value as the field took it (cut, converted, text setter)
  return true;
}

void FieldLink::reset() {
  modified_ = false;
  if (!load) return;
  loading_ = true;
  try {
    load(field());
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
}

void FieldLink::cancel() {
  modified_ = false;
  if (!ds_ || !ds_->cursor()) return;
  try {
    ds_->cursor()->cancel();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  reset();
}

void FieldLink::onDataChanged(dbe::Field* f) {
  if (storing_ || entering_) return;
  // A change of the whole row while the row is still edited (the cursor
  // re-read, its controls enabled again) keeps what the user has typed and
  // not yet written to the field; a new value of this very field replaces it.
  if (f == nullptr && modified_ && editing()) return;
  if (f == nullptr || f == field()) reset();
}

void FieldLink::writeBack() {
  if (!modified_) return;
  dbe::Field* f = field();
  if (!f || !store) return;
  // Errors pass to the caller: the post that asked for the data is refused.
  storing_ = true;
  try {
    store(*f);
  } catch (...) {
    storing_ = false;
    throw;
  }
  storing_ = false;
  modified_ = false;
}

void FieldLink::refreshState() {
  if (activeChanged) activeChanged();
}

void applyFocusColours(QWidget* w) { w->installEventFilter(new FocusColours(w)); }

namespace {

const char* const kFieldNumber = "a number such as %1";

bool isWholeField(dbe::FieldType t) { return t == dbe::FieldType::Short || t == dbe::FieldType::Integer; }

bool isNumberField(dbe::FieldType t) {
  return isWholeField(t) || t == dbe::FieldType::Number || t == dbe::FieldType::Money;
}

// An amount shows its cents when it has no smaller part.
int shownDecimals(const dbe::Field& f, double v) {
  if (f.type() != dbe::FieldType::Money || std::fabs(v) >= 1e13) return ui::kAnyDecimals;
  const double cents = v * 100;
  return cents == std::round(cents) ? 2 : ui::kAnyDecimals;
}

}  // namespace

QString shownFieldText(const dbe::Field& f) {
  if (!isNumberField(f.type()) || f.isNull()) return QString::fromStdString(f.asString());
  const QLocale locale;
  if (isWholeField(f.type())) return ui::numberText(double(f.asInteger()), locale, 0);
  const double v = f.asFloat();
  return ui::numberText(v, locale, shownDecimals(f, v));
}

void setTypedFieldText(dbe::Field& f, const QString& typed) {
  if (!isNumberField(f.type()) || typed.trimmed().isEmpty()) {
    f.setText(typed.toStdString());
    return;
  }
  const QLocale locale;
  const bool whole = isWholeField(f.type());
  const double most = f.type() == dbe::FieldType::Short ? 32767.0
                      : whole                           ? double(std::numeric_limits<int32_t>::max())
                                                        : std::numeric_limits<double>::max();
  const double least = f.type() == dbe::FieldType::Short ? -32768.0
                       : whole                           ? double(std::numeric_limits<int32_t>::min())
                                                         : -most;
  double v = 0;
  const ui::NumberReading r = ui::readNumber(typed, locale, whole ? 0 : ui::kAnyDecimals, least, most, v);
  if (r != ui::NumberReading::Taken) {
    const QString expected =
        whole ? ui::expectedNumberText(QString::number(qlonglong(least)), QString::number(qlonglong(most)), 0)
              : QString::fromUtf8(kFieldNumber)
                    .arg(ui::numberText(f.type() == dbe::FieldType::Money ? 49.9 : 1234.5, locale,
                                        f.type() == dbe::FieldType::Money ? 2 : 1));
    throw dbe::ConversionError(ui::numberRefusal(r, typed.trimmed(), expected, locale).toStdString());
  }
  if (whole) f.setAsInteger(std::llround(v));
  else f.setAsFloat(v);
}

}  // namespace ui::data
