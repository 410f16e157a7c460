#pragma once
// TfrmEnvelope, "Envelopes": prints one envelope for the main window's current
// contact, the delivery address (its mailing or secondary address) and the
// return address kept in the settings, placed for one of four envelope sizes
// and five ways of feeding the envelope into the printer. A thumbnail shows
// where the envelope and both addresses fall on the printer page; a printed
// envelope may be noted in the contact's history.
//
// Geometry is in the printer's pixels from the sheet's edges (the PDF's when
// no printer is set); the rules are the functions of envlopeu, which tests
// call without a window.
#include "platform/ui/print/PrintJob.h"

#include <QDialog>
#include <QFont>
#include <QColor>
#include <QPointF>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPainter;
class QPaintDevice;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TAnimated;
class ContactScreen;

namespace ui::print {
class PageRecorder;
}

namespace envlopeu {

struct TEnvelope {
  const char* name;
  double width;    // inches
  double height;
};
// Size 10, Size 6-3/4, Monarch, DL (indexes 0 to 3).
extern const TEnvelope EnvelopeSizes[4];
inline constexpr int kOrientations = 5;
enum Orientation { LeftHorizontal, LeftVertical, RightHorizontal, RightVertical, CenterVertical };

// The size index (0-3) of a stored "EnvelopeSize" (1-4; 1 or less reads as 1,
// above 3 as 4) and the orientation index (0-4) of a stored "EnvelopeOrient"
// (1-5; 1 or less reads as 1, above 4 as 5).
int SizeIndexOfSetting(int stored);
int OrientationOfSetting(int stored);
// An offset in inches kept as text with "." as its decimal mark; 0.25 when
// the text is not a number.
double OffsetOfText(const QString& text);
QString TextOfOffset(double inches);

// A rectangle as left, top, right and bottom.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Box&, const Box&) = default;
};
struct EnvelopeLayout {
  QSize envelope;    // W by H, whatever the orientation
  Box E, D, R;       // envelope, delivery block, return block
};
// The width of the widest line and the sum of the lines' heights in `font`
// on `device`.
QSize TextBlockSize(const QStringList& lines, const QFont& font, QPaintDevice* device);
// Where the envelope and both blocks go, from the sheet's edges, on a sheet
// `pageWidth` pixels wide at dpiX by dpiY, for a delivery block of
// `delivery` (tw, th) and a return block of `ret` (rw, rh), the return
// address `offsetX`, `offsetY` inches in.
EnvelopeLayout LayoutEnvelope(int sizeIndex, int orientation, double dpiX, double dpiY, int pageWidth,
                              QSize delivery, QSize ret, double offsetX, double offsetY);
// The largest return address offsets (inches, in tenths, none below 0)
// that keep a return block of `ret` pixels on an envelope of that size at
// dpiX by dpiY, whatever the orientation.
QPointF MostReturnOffsets(int sizeIndex, double dpiX, double dpiY, QSize ret);
// Draws the addresses as laid out: lines `lineStep` apart, below the block's
// top for horizontal envelopes, running upward from the block's bottom in the
// regular weight of the font for vertical ones.
void DrawEnvelope(QPainter& painter, const EnvelopeLayout& layout, int orientation, const QStringList& delivery,
                  const QStringList& ret, const QFont& font, int lineStep);
// The font of sideways text: face and size of `font`, regular weight.
QFont SidewaysFont(const QFont& font);

}  // namespace envlopeu

// The thumbnail: the printer page scaled to the panel, the envelope outlined,
// the two address blocks in silver.
class TPrintPrevPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TPrintPrevPanel(QWidget* parent = nullptr);
  // Shows the layout on a page of `page` printer pixels and repaints.
  void showLayout(const envlopeu::EnvelopeLayout& layout, QSize page);
  envlopeu::EnvelopeLayout shown;
  QSize page;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TfrmEnvelope : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmEnvelope(ContactScreen& main, QWidget* parent = nullptr);
  ~TfrmEnvelope() override;

  QButtonGroup *sizeGroup, *orientGroup;
  QRadioButton *RBSize10, *RBSize6, *rbMonarch, *rbDL;
  QRadioButton *rbLHorz, *rbLVert, *rbRHorz, *rbRVert, *rbCenter;
  QPlainTextEdit *MemoDelivery, *memoReturn;
  QComboBox* cbDelivery;
  QCheckBox* cbRecord;
  QPushButton *btOK, *btCancel, *btHelp, *btFonts, *btPrintSetup, *btMargins;
  TAnimated* anEnvelope;
  TPrintPrevPanel* thumbnail;

  double OffsetX = 0.25, OffsetY = 0.25;
  // The printer (empty: none installed) and, once chosen, the PDF file.
  ui::print::PrintChoice printChoice;
  QFont printerFont;
  QColor fontColor;
  envlopeu::EnvelopeLayout layout;

  void FormShow();
  void ReadSettings();
  void SaveSettings();
  void LayoutEnvelope();
  void cbDeliveryClick();
  void btFontsClick();
  void btPrintSetupClick();
  void btMarginsClick();
  void btOKClick();
  void btCancelClick();
  void btHelpClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int sizeIndex() const;
  int orientation() const;
  QStringList memoLines(const QPlainTextEdit* memo) const;
  envlopeu::EnvelopeLayout layoutOn(const ui::print::PageRecorder& page) const;
  QPointF mostOffsetsOn(const ui::print::PageRecorder& page) const;
  ContactScreen& main_;
  bool shown_ = false;
  // The page of the printer chosen when the window opened.
  QPageLayout pageLayout_;
  int resolution_ = 0;
};

// The main window's envelope command: an empty mailing address is built and
// posted first; the event grid is refreshed afterwards.
void ShowEnvelope(ContactScreen& main);
