/*
 * Forwards a cursor's notifications as Qt signals through a private observer, which is registered
 * on the cursor only while that cursor is set. Every notification except the cursor's destruction
 * is dropped while the source is disabled. Field links are kept in a list without duplicates, and
 * before a post each link writes its control's content back into its field. edit() puts the cursor
 * in edit mode. When every row is held elsewhere and the handler agrees, it edits without the
 * row's lock instead.
 */
#include "platform/ui/data/DataSource.h"

#include "platform/dbe/Cursor.h"
#include "platform/ui/Application.h"
#include "platform/ui/data/FieldLink.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ui::data {

struct DataSource::Observer : dbe::CursorObserver {
  DataSource* ds;
  explicit Observer(DataSource* d) : ds(d) {}
  void stateChanged(dbe::Cursor&) override {
    if (ds->enabled_) emit ds->stateChanged();
  }
  void recordChanged(dbe::Cursor&) override {
    if (ds->enabled_) emit ds->dataChanged(nullptr);
  }
  void fieldChanged(dbe::Cursor&, dbe::Field& f) override {
    if (ds->enabled_) emit ds->dataChanged(&f);
  }
  void updateData(dbe::Cursor&) override {
    if (!ds->enabled_) return;
    // The loop runs over a copy, so a link that adds or removes links during writeBack does not
    // disturb it.
    auto links = ds->links_;
    for (FieldLink* l : links) l->writeBack();
    emit ds->updateData();
  }
  // This runs even while disabled. The pointer is cleared so nothing touches the dead cursor, and
  // no removeObserver is attempted on it.
  void cursorDestroyed(dbe::Cursor&) override {
    ds->cursor_ = nullptr;
    emit ds->cursorChanged();
    emit ds->stateChanged();
    emit ds->dataChanged(nullptr);
  }
};

DataSource::DataSource(QObject* parent) : QObject(parent), observer_(std::make_unique<Observer>(this)) {}

DataSource::~DataSource() {
  // Unregisters so the cursor never calls an observer that is destroyed with this source.
  if (cursor_) cursor_->removeObserver(observer_.get());
}

void DataSource::setCursor(dbe::Cursor* cursor) {
  // Setting the same cursor again emits nothing and leaves the observer registered once.
  if (cursor == cursor_) return;
  if (cursor_) cursor_->removeObserver(observer_.get());
  cursor_ = cursor;
  if (cursor_) cursor_->addObserver(observer_.get());
  emit cursorChanged();
  emit stateChanged();
  emit dataChanged(nullptr);
}

void DataSource::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  emit stateChanged();
  emit dataChanged(nullptr);
}

dbe::State DataSource::state() const {
  if (!cursor_ || !enabled_) return dbe::State::Inactive;
  return cursor_->state();
}

bool DataSource::isActive() const { return state() != dbe::State::Inactive; }

bool DataSource::isEditing() const {
  const dbe::State s = state();
  return s == dbe::State::Edit || s == dbe::State::Insert;
}

void DataSource::addLink(FieldLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void DataSource::removeLink(FieldLink* link) { links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end()); }

void DataSource::writePendingChanges() {
  auto links = links_;
  for (FieldLink* l : links) l->writeBack();
}

bool DataSource::takePendingChanges() {
  auto links = links_;
  for (FieldLink* l : links)
    if (l->modified() && !l->updateRecord()) return false;
  return true;
}

bool DataSource::hasPendingChanges() const {
  return std::any_of(links_.begin(), links_.end(), [](const FieldLink* l) { return l->modified(); });
}

bool DataSource::edit() {
  if (!isActive()) return false;
  if (isEditing()) return true;
  try {
    cursor_->edit();
  } catch (const dbe::RowsHeld& e) {
    // Another program keeps every row of the table for a while: the edit
    // goes on without the row's lock, which the save takes, so that what
    // the user typed stays.
    if (whileRowsHeld && !whileRowsHeld(e.holder().empty() ? std::string(e.what()) : e.holder())) return false;
    try {
      cursor_->editWithoutLock();
    } catch (const std::exception& again) {
      ui::showException(again);
      return false;
    }
    // The edit went ahead, but the error is still shown so the user knows the save must wait.
    ui::showException(std::runtime_error(std::string(e.what()) + "\nWhat you typed is kept: save it once that is done."));
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
  // Returns the state the cursor actually reached rather than assuming that edit() changed it.
  return isEditing();
}

}  // namespace ui::data
