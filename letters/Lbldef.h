#pragma once
// A label definition: the geometry of one kind of label stock (size of a
// label, where the first one sits from the sheet's edges, the gaps between
// labels, labels across and down a sheet, continuous feed). The label formats
// the user chooses from are the rows of LABELDEF.DB, whose margins are the
// stock's own; printing takes a printer's unprintable border off them.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace dbe {
class Cursor;
}

class TLabelDefinition {
 public:
  float LabelHeight() const { return height_; }
  float LabelWidth() const { return width_; }
  float LeftMargin() const { return left_; }
  float TopMargin() const { return top_; }
  int LabelsAcross() const { return across_; }
  int LabelsDown() const { return down_; }
  float HorizontalGap() const { return hgap_; }
  float VerticalGap() const { return vgap_; }
  bool ContinuousFeed() const { return continuous_; }

  // Each setter stores a different value (floats compared exactly) and then
  // fires OnDefinitionChange; an equal value fires nothing.
  void setLabelHeight(float v) { change(height_, v); }
  void setLabelWidth(float v) { change(width_, v); }
  void setLeftMargin(float v) { change(left_, v); }
  void setTopMargin(float v) { change(top_, v); }
  void setLabelsAcross(int v) { change(across_, v); }
  void setLabelsDown(int v) { change(down_, v); }
  void setHorizontalGap(float v) { change(hgap_, v); }
  void setVerticalGap(float v) { change(vgap_, v); }
  void setContinuousFeed(bool v) { change(continuous_, v); }

  std::function<void()> OnDefinitionChange;

  // Labels are drawn and printed only with a height and width above 0 and at
  // least one label across and down.
  bool drawable() const { return height_ > 0 && width_ > 0 && across_ > 0 && down_ > 0; }

  // Copies Height, Width, Left Margin, Top Margin, Across, Down, Horizontal
  // Gap, Vertical Gap and Continuous Feed of the LABELDEF.DB row the cursor
  // stands on. A row whose values no sheet can hold (LabelRowProblem) is not
  // copied: the definition stays as it was and the answer is false.
  bool readRow(const dbe::Cursor& row);

 private:
  template <typename T>
  void change(T& field, T value) {
    if (field == value) return;
    field = value;
    if (OnDefinitionChange) OnDefinitionChange();
  }
  float height_ = 0, width_ = 0, left_ = 0, top_ = 0, hgap_ = 0, vgap_ = 0;
  int across_ = 0, down_ = 0;
  bool continuous_ = false;
};

// The values of a LABELDEF.DB row as stored (blank reads as 0).
struct LabelRowValues {
  double height = 0, width = 0, left = 0, top = 0, hgap = 0, vgap = 0;
  int64_t across = 0, down = 0;
  bool continuous = false;
};
LabelRowValues ReadLabelRow(const dbe::Cursor& row);

// The largest sheet a format may describe (inches, either way) and the most
// labels one row or column of it may hold.
inline constexpr double kMaxSheetInches = 100;
inline constexpr int64_t kMaxLabelsAcrossOrDown = 1000;

// Empty when the values describe a sheet: every length from 0 to the largest
// sheet, the counts from 0 to the most a row or column holds, and the labels
// of a row and of a column, with their margin and gaps, within the sheet.
// Otherwise the message that refuses the format `name`.
QString LabelRowProblem(const QString& name, const LabelRowValues& values);
// The same for the row the cursor stands on, named by its "Label Name".
QString LabelRowProblem(const dbe::Cursor& row);

// LABELDEF.DB of the data folder, open.
std::unique_ptr<dbe::Cursor> OpenLabelDefinitions();
