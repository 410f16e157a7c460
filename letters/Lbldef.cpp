#include "letters/Lbldef.h"

#include "core/Globals.h"
#include "platform/dbe/Dbe.h"
#include "platform/dbe/Field.h"

namespace {

float number(const dbe::Cursor& row, const char* name) {
  const dbe::Field* f = row.findField(name);
  return f && !f->isNull() ? static_cast<float>(f->asFloat()) : 0.0f;
}

int whole(const dbe::Cursor& row, const char* name) {
  const dbe::Field* f = row.findField(name);
  return f && !f->isNull() ? static_cast<int>(f->asInteger()) : 0;
}

}  // namespace

void TLabelDefinition::readRow(const dbe::Cursor& row) {
  setLabelHeight(number(row, "Height"));
  setLabelWidth(number(row, "Width"));
  setLeftMargin(number(row, "Left Margin"));
  setTopMargin(number(row, "Top Margin"));
  setLabelsAcross(whole(row, "Across"));
  setLabelsDown(whole(row, "Down"));
  setHorizontalGap(number(row, "Horizontal Gap"));
  setVerticalGap(number(row, "Vertical Gap"));
  const dbe::Field* feed = row.findField("Continuous Feed");
  setContinuousFeed(feed && !feed->isNull() && feed->asBoolean());
}

std::unique_ptr<dbe::Cursor> OpenLabelDefinitions() {
  auto table = dbe::Session::instance().database(globals::kAlias).table("LABELDEF.DB");
  table->open();
  return table;
}
