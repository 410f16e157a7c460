/*
 * Reads the label-format values of a LABELDEF.DB row as doubles and 64-bit integers, with a
 * missing or blank field read as zero. It checks that every length and count fits a sheet, and
 * only then copies the values into a TLabelDefinition. Keeping the wide types until after the
 * check means that out-of-range values are refused rather than narrowed.
 */
#include "letters/Lbldef.h"

#include "core/Globals.h"
#include "platform/dbe/Dbe.h"
#include "platform/dbe/Field.h"

#include <cmath>

namespace {

const char* const kRefused = "The label format \"%1\" cannot be used: its sizes or label counts do not fit on a sheet.";

double number(const dbe::Cursor& row, const char* name) {
  const dbe::Field* f = row.findField(name);
  // A missing or null field reads as 0.0, and a 0 size later makes the definition not drawable
  // rather than failing here.
  return f && !f->isNull() ? f->asFloat() : 0.0;
}

int64_t whole(const dbe::Cursor& row, const char* name) {
  const dbe::Field* f = row.findField(name);
  return f && !f->isNull() ? f->asInteger() : 0;
}

// NaN and infinite values, negative values and anything above 100 inches are refused.
bool length(double inches) { return std::isfinite(inches) && inches >= 0 && inches <= kMaxSheetInches; }

// A margin and `count` labels `size` wide with `gap` between them fit the sheet.
bool line(double margin, int64_t count, double size, double gap) {
  if (count < 0 || count > kMaxLabelsAcrossOrDown) return false;
  if (count == 0) return true;
  // For example, a left margin of 0.5 with 3 labels 2.5 wide and 0.125 gaps gives 0.5 + 7.5 + 0.25
  // = 8.25, which fits. A count of 0 always passes.
  return margin + double(count) * size + double(count - 1) * gap <= kMaxSheetInches;
}

}  // namespace

LabelRowValues ReadLabelRow(const dbe::Cursor& row) {
  LabelRowValues v;
  v.height = number(row, "Height");
  v.width = number(row, "Width");
  v.left = number(row, "Left Margin");
  v.top = number(row, "Top Margin");
  v.hgap = number(row, "Horizontal Gap");
  v.vgap = number(row, "Vertical Gap");
  v.across = whole(row, "Across");
  v.down = whole(row, "Down");
  const dbe::Field* feed = row.findField("Continuous Feed");
  v.continuous = feed && !feed->isNull() && feed->asBoolean();
  return v;
}

QString LabelRowProblem(const QString& name, const LabelRowValues& v) {
  const bool lengths = length(v.height) && length(v.width) && length(v.left) && length(v.top) && length(v.hgap) &&
                       length(v.vgap);
  // Both the row across and the column down must fit; an empty string means the format is usable.
  if (lengths && line(v.left, v.across, v.width, v.hgap) && line(v.top, v.down, v.height, v.vgap)) return QString();
  return QString::fromUtf8(kRefused).arg(name);
}

QString LabelRowProblem(const dbe::Cursor& row) {
  const dbe::Field* name = row.findField("Label Name");
  // A row without a Label Name gives an empty name in the message.
  return LabelRowProblem(name ? QString::fromStdString(name->asString()) : QString(), ReadLabelRow(row));
}

bool TLabelDefinition::readRow(const dbe::Cursor& row) {
  const LabelRowValues v = ReadLabelRow(row);
  // The check comes before any setter, so a refused row changes nothing and fires no
  // OnDefinitionChange. Because the counts are checked to be at most 1000, the int casts below
  // cannot overflow.
  if (!LabelRowProblem(QString(), v).isEmpty()) return false;
  setLabelHeight(static_cast<float>(v.height));
  setLabelWidth(static_cast<float>(v.width));
  setLeftMargin(static_cast<float>(v.left));
  setTopMargin(static_cast<float>(v.top));
  setLabelsAcross(static_cast<int>(v.across));
  setLabelsDown(static_cast<int>(v.down));
  setHorizontalGap(static_cast<float>(v.hgap));
  setVerticalGap(static_cast<float>(v.vgap));
  setContinuousFeed(v.continuous);
  return true;
}

std::unique_ptr<dbe::Cursor> OpenLabelDefinitions() {
  // The caller owns the returned cursor.
  auto table = dbe::Session::instance().database(globals::kAlias).table("LABELDEF.DB");
  table->open();
  return table;
}
