/*
 * Each user edit runs search, which builds a findNearest key from the active index's fields up to
 * the search field.
 */
#include "platform/ui/data/IncrementalSearch.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/data/DataSource.h"

namespace ui::data {

IncrementalSearch::IncrementalSearch(QWidget* parent) : QLineEdit(parent) {
  // textEdited fires only on the user's edits, not on setText.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { search(t); });
}

bool IncrementalSearch::search(const QString& text) {
  if (!ds_ || !ds_->isActive() || text.isEmpty() || field_.isEmpty()) return false;
  dbe::Cursor& c = *ds_->cursor();
  try {
    const auto fields = c.indexFieldNames();
    std::vector<dbe::Value> key;
    for (const auto& name : fields) {
      if (QString::fromStdString(name).compare(field_, Qt::CaseInsensitive) == 0) {
        // Index (A, B, C) searched on B: the key is A's current value then the text; C is left
        // out.
        key.push_back(text.toStdString());
        c.findNearest(key);
        return true;
      }
      key.push_back(c.fieldByName(name).value());
    }
  } catch (const dbe::ConversionError&) {
    // A partly typed number or date: wait for more.
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  return false;
}

}  // namespace ui::data
