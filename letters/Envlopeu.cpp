/*
 * Lays out and prints one envelope for the current contact. The envlopeu functions are plain
 * geometry: LayoutEnvelope turns an envelope size, an orientation, a printer resolution and the
 * pixel sizes of the two text blocks into boxes for the envelope, the delivery address and the
 * return address, and DrawEnvelope paints the text into those boxes. On first show, TfrmEnvelope
 * reads the stored size, orientation, font and return address from the settings table, and the
 * offsets, history choice and printer from the settings file. It recomputes the layout for the
 * thumbnail whenever an input changes. On Print it checks the return offsets, prints, saves the
 * settings and may log the envelope; ShowEnvelope first builds a blank mailing address, then runs
 * the window modally.
 */
#include "letters/Envlopeu.h"

#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "letters/Mmfltr.h"
#include "letters/Mmwpmrge.h"
#include "letters/mmNxtltr.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrinterNumbers.h"
#include "platform/ui/print/TextPlacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

namespace text {
const char* const kCaption = "Envelopes";
const char* const kCaptionFor = "Envelope for %1";
const char* const kSizeGroup = "&Envelope Size";
// The order is the size buttons' ids 0 to 3, which index EnvelopeSizes.
const char* const kSizes[] = {"Size 10", "Size 6-3/4", "Monarch", "DL (110 x 220 mm)"};
const char* const kOrientGroup = "Orientation";
// Each button's id is its index here, and that id is the orientation handed to LayoutEnvelope and
// DrawEnvelope.
const char* const kOrients[] = {"Left horizontal", "Left vertical", "Right horizontal", "Right vertical",
                                "Center vertical"};
const char* const kDelivery = "&Delivery Address:";
const char* const kReturn = "&Return Address:";
const char* const kReturnHint = "Change by typing directly into Return Address";
const char* const kMain = "Main mailing address";
const char* const kSecondary = "Secondary address";
const char* const kSwitchHint = "Switch from main to secondary address";
const char* const kRecord = "Record history?";
const char* const kPrint = "&Print";
const char* const kPrintHint = "Print envelope";
const char* const kClose = "Close";
const char* const kHelp = "&Help";
const char* const kFonts = "&Fonts";
const char* const kFontsHint = "Change envelope font ";
const char* const kSetup = "&Setup";
const char* const kSetupHint = "Printer setup";
const char* const kMargins = "Margins";
const char* const kMarginsHint = "Adjust top and left print margins or return address";
const char* const kThumbnail = "Print Thumbnail";
const char* const kAdjustReturn = "Adjust Return Address Position";
const char* const kSection = "Envelope";
const char* const kHistory = "History";
const char* const kOffsetX = "OffsetX";
const char* const kOffsetY = "OffsetY";
const char* const kPrinter = "Printer";
const char* const kEnvFont = "EnvFont";
// %1 is the typed text, %2 the size button's caption, %3 the expected text, as the margin dialog's
// limit callback passes them.
const char* const kOffsetOff = "'%1' puts the return address off the %2 envelope.  Type %3.";
// %1 and %2 are the current offsets, %3 the size caption, %4 and %5 the largest offsets to one
// decimal.
const char* const kReturnOff =
    "The return address, %1 by %2 inches in, runs off the %3 envelope.  Move it with Margins to at most %4 by %5 "
    "inches.";
}  // namespace text

constexpr int kHelpContext = 5180;
// The offset in inches used when a stored offset text cannot be read as a number.
constexpr double kDefaultOffset = 0.25;

using mainutil::tr8;

// Truncates toward zero, so 1237.5 gives 1237 and -0.5 gives 0.
int Trunc(double v) { return static_cast<int>(std::trunc(v)); }



}  // namespace

// ---- rules -----------------------------------------------------------------------------

namespace envlopeu {

const TEnvelope EnvelopeSizes[4] = {
    {"Size 10", 9.5, 4.125}, {"Size 6-3/4", 6.5, 3.625}, {"Monarch", 7.5, 3.875}, {"DL (110x220mm)", 8.66, 4.33}};

// Stored values are from 1; out-of-range ones are clamped first, so 0 gives index 0 and 7 gives
// index 3.
int SizeIndexOfSetting(int stored) { return std::clamp(stored, 1, 4) - 1; }

int OrientationOfSetting(int stored) { return std::clamp(stored, 1, 5) - 1; }

// Reads with the C locale, so "0.25" parses whatever the user's number format is; unreadable,
// infinite or NaN text gives 0.25, while a negative number is kept.
double OffsetOfText(const QString& text) {
  bool ok = false;
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(v) ? v : kDefaultOffset;
}

// Up to 15 significant digits, so an offset written here reads back through OffsetOfText as the
// same value; 0.25 gives "0.25".
QString TextOfOffset(double inches) { return QLocale::c().toString(inches, 'g', 15); }

// The width is the widest line's advance rounded up; the height is one text cell per line, so no
// lines give 0 by 0. Measuring on the device gives the sizes in that device's pixels.
QSize TextBlockSize(const QStringList& lines, const QFont& font, QPaintDevice* device) {
  const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
  const int lineHeight = ui::print::textCellHeight(font, device);
  int width = 0;
  for (const QString& line : lines) width = std::max(width, static_cast<int>(std::ceil(metrics.horizontalAdvance(line))));
  return QSize(width, lineHeight * static_cast<int>(lines.size()));
}

// All coordinates are pixels from the sheet's top-left corner. In the vertical orientations the
// envelope box is H wide and W tall. Example at 300 dpi, Size 10, page width 2550: center vertical
// gives E.left = (2550 − 1237) / 2 = 656 and E.right = 1893; right horizontal gives E.left = −300.
EnvelopeLayout LayoutEnvelope(int sizeIndex, int orientation, double dpiX, double dpiY, int pageWidth,
                              QSize delivery, QSize ret, double offsetX, double offsetY) {
  const TEnvelope& size = EnvelopeSizes[std::clamp(sizeIndex, 0, 3)];
  const int W = Trunc(dpiX * size.width), H = Trunc(dpiY * size.height);
  const int PW = pageWidth;
  EnvelopeLayout out;
  out.envelope = QSize(W, H);
  Box& E = out.E;
  switch (orientation) {
    case LeftHorizontal: E = Box{0, 0, W, H}; break;
    case LeftVertical: E = Box{0, 0, H, W}; break;
    case RightHorizontal: E = Box{PW - W, 0, PW, H}; break;
    case RightVertical: E = Box{PW - H, 0, PW, W}; break;
    default: E = Box{(PW - H) / 2, 0, H + (PW - H) / 2, W}; break;
  }
  const int tw = delivery.width(), th = delivery.height();
  Box& D = out.D;
  switch (orientation) {
    // Left horizontal, delivery 900 by 200: D.left = 1425 and D.top = 618 − 100 = 518. The block
    // starts at half the width and is centered on the height.
    case LeftHorizontal: D.left = W / 2, D.top = H / 2 - th / 2; break;
    case RightHorizontal: D.left = W / 2 + E.left, D.top = H / 2 - th / 2; break;
    case LeftVertical: D.left = H / 2 - th / 2, D.top = W / 3 - tw / 2; break;
    default: D.left = H / 2 + E.left, D.top = W / 3 - tw / 2; break;
  }
  // The vertical blocks are turned, so their box is th wide and tw tall.
  const bool horizontal = orientation == LeftHorizontal || orientation == RightHorizontal;
  D.right = D.left + (horizontal ? tw : th);
  D.bottom = D.top + (horizontal ? th : tw);
  const int rw = ret.width(), rh = ret.height();
  // In the vertical cases the offsets count from the corner that is top-left once the envelope is
  // turned to read its text: ox up from the box's bottom (R.bottom = W − ox), and oy in from the
  // envelope's left edge.
  const int ox = Trunc(dpiX * offsetX), oy = Trunc(dpiY * offsetY);
  Box& R = out.R;
  switch (orientation) {
    case LeftHorizontal: R.left = ox, R.top = oy; break;
    case RightHorizontal: R.left = E.left + ox, R.top = oy; break;
    case LeftVertical: R.left = oy, R.top = W - rw - ox; break;
    default: R.left = E.left + oy, R.top = W - rw - ox; break;
  }
  R.right = R.left + (horizontal ? rw : rh);
  R.bottom = R.top + (horizontal ? rh : rw);
  return out;
}

// Gives the largest offsets, in whole tenths of an inch and never below 0. Example at 300 dpi,
// Size 10, block 600 by 150: (2850 − 600) / 300 = 7.5 and (1237 − 150) / 300 = 3.62, which gives
// 3.6.
QPointF MostReturnOffsets(int sizeIndex, double dpiX, double dpiY, QSize ret) {
  // As LayoutEnvelope places the block: ox + rw and oy + rh stay within the
  // envelope's W and H, whichever way it lies.
  const TEnvelope& size = EnvelopeSizes[std::clamp(sizeIndex, 0, 3)];
  const int W = Trunc(dpiX * size.width), H = Trunc(dpiY * size.height);
  // The 1e-9 keeps a quotient such as 7.4999999999 for 7.5 from flooring to 7.4.
  const auto tenths = [](double inches) { return std::max(0.0, std::floor(inches * 10 + 1e-9) / 10); };
  return QPointF(tenths((W - ret.width()) / dpiX), tenths((H - ret.height()) / dpiY));
}

// Only the family and the pixel or point size carry over; weight, style and the other properties
// take QFont's defaults.
QFont SidewaysFont(const QFont& font) {
  QFont sideways(font.family());
  if (font.pixelSize() > 0)
    sideways.setPixelSize(font.pixelSize());
  else
    sideways.setPointSizeF(font.pointSizeF());
  return sideways;
}

// lineStep is the distance between the tops of lines; each line is drawn 2 pixels past its step.
// Horizontal lines go down the page; turned lines move rightward from at.left.
void DrawEnvelope(QPainter& painter, const EnvelopeLayout& layout, int orientation, const QStringList& delivery,
                  const QStringList& ret, const QFont& font, int lineStep) {
  const bool horizontal = orientation == LeftHorizontal || orientation == RightHorizontal;
  auto block = [&](const Box& at, const QStringList& lines) {
    for (int i = 0; i < lines.size(); ++i) {
      if (horizontal) {
        painter.setFont(font);
        ui::print::drawTextFromTop(painter, at.left, at.top + i * lineStep + 2, lines[i]);
      } else {
        // The text runs upward from the block's bottom; its top faces left.
        painter.save();
        painter.setFont(SidewaysFont(font));
        painter.translate(at.left + i * lineStep + 2, at.bottom);
        painter.rotate(-90);
        ui::print::drawTextFromTop(painter, 0, 0, lines[i]);
        painter.restore();
      }
    }
  };
  block(layout.D, delivery);
  block(layout.R, ret);
}

}  // namespace envlopeu

// ---- the thumbnail ---------------------------------------------------------------------

TPrintPrevPanel::TPrintPrevPanel(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("TPrintPrevPanel")); }

void TPrintPrevPanel::showLayout(const envlopeu::EnvelopeLayout& layout, QSize pageSize) {
  // Keeps its own copy of the layout and page size; update only schedules the repaint.
  shown = layout;
  page = pageSize;
  update();
}

void TPrintPrevPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The shadow, then the page with its border.
  const QRect sheet(0, 0, width() - 4, height() - 4);
  p.fillRect(sheet.translated(4, 4), Qt::black);
  p.fillRect(sheet, Qt::white);
  p.setPen(Qt::black);
  p.drawRect(sheet.adjusted(0, 0, -1, -1));
  // Without a page size nothing is scaled or drawn, which keeps the division below from dividing
  // by zero.
  if (page.width() <= 0 || page.height() <= 0) return;
  // One factor for both axes keeps the page's proportions; e.g. a 2550-pixel page in a 100-pixel
  // sheet scales by about 0.039.
  const double scale = std::min(double(sheet.width()) / page.width(), double(sheet.height()) / page.height());
  p.scale(scale, scale);
  auto rect = [](const envlopeu::Box& b) { return QRectF(b.left, b.top, b.right - b.left, b.bottom - b.top); };
  // A pen width of 0 is one device pixel at any scale, so the envelope's outline stays visible in
  // the small thumbnail.
  p.setPen(QPen(Qt::black, 0));
  p.setBrush(Qt::white);
  p.drawRect(rect(shown.E));
  p.fillRect(rect(shown.D), QColor(0xC0, 0xC0, 0xC0));
  p.fillRect(rect(shown.R), QColor(0xC0, 0xC0, 0xC0));
}

// ---- the window ------------------------------------------------------------------------

TfrmEnvelope::TfrmEnvelope(ContactScreen& main, QWidget* parent) : QDialog(parent), main_(main) {
  setObjectName(QStringLiteral("frmEnvelope"));
  setWindowTitle(tr8(text::kCaption));
  auto* layoutBox = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;

  auto* sizes = new QGroupBox(tr8(text::kSizeGroup), this);
  auto* sizeRows = new QVBoxLayout(sizes);
  sizeGroup = new QButtonGroup(this);
  QRadioButton** sizeButtons[] = {&RBSize10, &RBSize6, &rbMonarch, &rbDL};
  const char* sizeNames[] = {"RBSize10", "RBSize6", "rbMonarch", "rbDL"};
  // Writes through pointers to the members, so each member ends up holding its button.
  for (int i = 0; i < 4; ++i) {
    *sizeButtons[i] = new QRadioButton(tr8(text::kSizes[i]), sizes);
    (*sizeButtons[i])->setObjectName(QLatin1String(sizeNames[i]));
    sizeGroup->addButton(*sizeButtons[i], i);
    sizeRows->addWidget(*sizeButtons[i]);
  }
  // These checks hold only until ReadSettings checks the stored choices.
  RBSize10->setChecked(true);
  auto* orients = new QGroupBox(tr8(text::kOrientGroup), this);
  auto* orientRows = new QVBoxLayout(orients);
  orientGroup = new QButtonGroup(this);
  QRadioButton** orientButtons[] = {&rbLHorz, &rbLVert, &rbRHorz, &rbRVert, &rbCenter};
  const char* orientNames[] = {"rbLHorz", "rbLVert", "rbRHorz", "rbRVert", "rbCenter"};
  for (int i = 0; i < envlopeu::kOrientations; ++i) {
    *orientButtons[i] = new QRadioButton(tr8(text::kOrients[i]), orients);
    (*orientButtons[i])->setObjectName(QLatin1String(orientNames[i]));
    orientGroup->addButton(*orientButtons[i], i);
    orientRows->addWidget(*orientButtons[i]);
  }
  rbLHorz->setChecked(true);
  auto* groups = new QHBoxLayout;
  groups->addWidget(sizes);
  groups->addWidget(orients);
  left->addLayout(groups);

  auto* preview = new QWidget(this);
  preview->setObjectName(QStringLiteral("PnlPreView"));
  auto* memos = new QGridLayout(preview);
  auto* deliveryLabel = new QLabel(tr8(text::kDelivery), preview);
  MemoDelivery = new QPlainTextEdit(preview);
  MemoDelivery->setObjectName(QStringLiteral("MemoDelivery"));
  deliveryLabel->setBuddy(MemoDelivery);
  auto* returnLabel = new QLabel(tr8(text::kReturn), preview);
  memoReturn = new QPlainTextEdit(preview);
  memoReturn->setObjectName(QStringLiteral("memoReturn"));
  memoReturn->setToolTip(tr8(text::kReturnHint));
  // Without wrapping, each typed line of the return address is one printed line, as memoLines
  // splits on newlines.
  memoReturn->setLineWrapMode(QPlainTextEdit::NoWrap);
  returnLabel->setBuddy(memoReturn);
  cbDelivery = new QComboBox(preview);
  cbDelivery->setObjectName(QStringLiteral("cbDelivery"));
  cbDelivery->addItems({tr8(text::kMain), tr8(text::kSecondary)});
  cbDelivery->setToolTip(tr8(text::kSwitchHint));
  memos->addWidget(returnLabel, 0, 0);
  memos->addWidget(memoReturn, 1, 0);
  memos->addWidget(deliveryLabel, 0, 1);
  memos->addWidget(MemoDelivery, 1, 1);
  memos->addWidget(cbDelivery, 2, 1);
  left->addWidget(preview, 1);

  auto* bottom = new QHBoxLayout;
  auto* thumbGroup = new QGroupBox(tr8(text::kThumbnail), this);
  auto* thumbRow = new QVBoxLayout(thumbGroup);
  thumbnail = new TPrintPrevPanel(thumbGroup);
  thumbRow->addWidget(thumbnail, 0, Qt::AlignCenter);
  bottom->addWidget(thumbGroup);
  cbRecord = new QCheckBox(tr8(text::kRecord), this);
  cbRecord->setObjectName(QStringLiteral("cbRecord"));
  bottom->addWidget(cbRecord, 0, Qt::AlignTop);
  bottom->addStretch(1);
  left->addLayout(bottom);
  layoutBox->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto button = [this](const char* caption, const char* name, const char* hint) {
    auto* b = new QPushButton(tr8(caption), this);
    b->setObjectName(QLatin1String(name));
    if (hint) b->setToolTip(tr8(hint));
    b->setAutoDefault(false);
    return b;
  };
  btOK = button(text::kPrint, "btOK", text::kPrintHint);
  // Enter prints; the other buttons have autoDefault off so focus does not move the default.
  btOK->setDefault(true);
  btCancel = button(text::kClose, "btCancel", nullptr);
  btHelp = button(text::kHelp, "btHelp", nullptr);
  btFonts = button(text::kFonts, "btFonts", text::kFontsHint);
  btPrintSetup = button(text::kSetup, "btPrintSetup", text::kSetupHint);
  btMargins = button(text::kMargins, "btMargins", text::kMarginsHint);
  for (QPushButton* b : {btOK, btCancel, btHelp, btFonts, btPrintSetup, btMargins}) right->addWidget(b);
  right->addStretch(1);
  anEnvelope = new TAnimated(this);
  anEnvelope->setObjectName(QStringLiteral("anEnvelope"));
  anEnvelope->setBitMap(EnvelopeStrip());
  anEnvelope->setFrameCount(kEnvelopeFrames);
  anEnvelope->setTransparentColor(Qt::white);
  PlayOrStopOnClick(anEnvelope);
  anEnvelope->setFixedSize(32, 32);
  anEnvelope->setInterval(300);
  anEnvelope->setLoop(true);
  right->addWidget(anEnvelope, 0, Qt::AlignHCenter);
  layoutBox->addLayout(right);

  // The thumbnail takes the page of the printer chosen when the window opens.
  {
    // The stored printer number, -1 when the key is missing, is turned into the printer name that
    // the page layout and resolution come from.
    const sys::WinIniFile ini(utility::SettingsFilePath());
    printChoice.printerName =
        ui::print::printerNameOfNumber(ini.readInteger(tr8(text::kSection), tr8(text::kPrinter), -1));
  }
  pageLayout_ = ui::print::printerPageLayout(printChoice.printerName);
  resolution_ = ui::print::printerResolution(printChoice.printerName);
  const QRect paper = pageLayout_.fullRectPixels(resolution_);
  // 104 is 100 for the sheet plus the 4-pixel shadow; the height keeps the paper's proportions.
  // Letter paper at 2550 by 3300 gives 129 + 4 = 133. max(1, …) guards a zero paper width.
  thumbnail->setFixedSize(104, Trunc(100.0 * paper.height() / std::max(1, paper.width())) + 4);

  // A change of size, orientation, delivery choice or either memo lays the envelope out again.
  connect(sizeGroup, &QButtonGroup::idClicked, this, [this] { LayoutEnvelope(); });
  connect(orientGroup, &QButtonGroup::idClicked, this, [this] { LayoutEnvelope(); });
  connect(cbDelivery, &QComboBox::activated, this, [this] { cbDeliveryClick(); });
  connect(btOK, &QPushButton::clicked, this, &TfrmEnvelope::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmEnvelope::btCancelClick);
  connect(btHelp, &QPushButton::clicked, this, &TfrmEnvelope::btHelpClick);
  connect(btFonts, &QPushButton::clicked, this, &TfrmEnvelope::btFontsClick);
  connect(btPrintSetup, &QPushButton::clicked, this, &TfrmEnvelope::btPrintSetupClick);
  connect(btMargins, &QPushButton::clicked, this, &TfrmEnvelope::btMarginsClick);
  connect(MemoDelivery, &QPlainTextEdit::textChanged, this, [this] { LayoutEnvelope(); });
  connect(memoReturn, &QPlainTextEdit::textChanged, this, [this] { LayoutEnvelope(); });
}

TfrmEnvelope::~TfrmEnvelope() = default;

// checkedId is −1 when no button is checked; that case reads as 0.
int TfrmEnvelope::sizeIndex() const { return std::max(0, sizeGroup->checkedId()); }
int TfrmEnvelope::orientation() const { return std::max(0, orientGroup->checkedId()); }

// An empty memo gives no lines and so a 0-by-0 block; otherwise each empty line, a trailing one
// included, takes a line's height.
QStringList TfrmEnvelope::memoLines(const QPlainTextEdit* memo) const {
  const QString text = memo->toPlainText();
  if (text.isEmpty()) return {};
  return text.split(QLatin1Char('\n'));
}

void TfrmEnvelope::showEvent(QShowEvent* event) {
  // FormShow runs on the first show only; later shows just pass through.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
  QDialog::showEvent(event);
}

void TfrmEnvelope::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Before the first show the settings are not read yet, so resizing does not lay out.
  if (shown_) LayoutEnvelope();
}

void TfrmEnvelope::FormShow() {
  anEnvelope->setPlay(AnimationsEnabled());
  // The stored font and return address come first; the offsets are read before the final
  // LayoutEnvelope so the layout uses them.
  ReadSettings();
  const dbe::Cursor& contact = *main_.tblContact;
  LoadAddressIntoMemo(mainutil::fieldText(contact, "MailAddr"), MemoDelivery);
  setWindowTitle(tr8(text::kCaptionFor)
                     .arg(common::JoinNameParts(mainutil::fieldText(contact, "FirstName"),
                                                mainutil::fieldText(contact, "LastName"),
                                                mainutil::fieldText(contact, "Company"))));
  const sys::WinIniFile ini(utility::SettingsFilePath());
  cbRecord->setChecked(ini.readBool(tr8(text::kSection), tr8(text::kHistory), true));
  // A missing key gives "0.25", and unreadable stored text also gives 0.25.
  OffsetX = envlopeu::OffsetOfText(ini.readString(tr8(text::kSection), tr8(text::kOffsetX), QStringLiteral("0.25")));
  OffsetY = envlopeu::OffsetOfText(ini.readString(tr8(text::kSection), tr8(text::kOffsetY), QStringLiteral("0.25")));
  LayoutEnvelope();
}

void TfrmEnvelope::ReadSettings() {
  const dbe::Cursor* settings = main_.tblSettings.get();
  // 1 stands for the first size and the first orientation when the settings table is closed or a
  // field is null.
  int size = 1, orient = 1;
  ScreenFont font;
  if (settings && settings->isOpen()) {
    const dbe::Field* s = settings->findField("EnvelopeSize");
    const dbe::Field* o = settings->findField("EnvelopeOrient");
    size = s && !s->isNull() ? static_cast<int>(s->asInteger()) : 1;
    orient = o && !o->isNull() ? static_cast<int>(o->asInteger()) : 1;
    ReadStoredFont(*settings, tr8(text::kEnvFont), font);
    // The return address is stored with CRLF line ends; the memo holds LF, and SaveSettings turns
    // it back.
    memoReturn->setPlainText(mainutil::fieldText(*settings, "ReturnAddress").replace(QLatin1String("\r\n"), QLatin1String("\n")));
  }
  // The clamps keep button() from returning null for a stored value out of range.
  sizeGroup->button(envlopeu::SizeIndexOfSetting(size))->setChecked(true);
  orientGroup->button(envlopeu::OrientationOfSetting(orient))->setChecked(true);
  printerFont = font.font;
  fontColor = font.color;
  MemoDelivery->setFont(printerFont);
  memoReturn->setFont(printerFont);
}

envlopeu::EnvelopeLayout TfrmEnvelope::layoutOn(const ui::print::PageRecorder& page) const {
  // One resolution is used for both axes; the text is measured on the page's device so its sizes
  // match that page's pixels.
  return envlopeu::LayoutEnvelope(sizeIndex(), orientation(), page.resolution(), page.resolution(),
                                  page.paperSize().width(),
                                  envlopeu::TextBlockSize(memoLines(MemoDelivery), printerFont, page.device()),
                                  envlopeu::TextBlockSize(memoLines(memoReturn), printerFont, page.device()), OffsetX,
                                  OffsetY);
}

QPointF TfrmEnvelope::mostOffsetsOn(const ui::print::PageRecorder& page) const {
  return envlopeu::MostReturnOffsets(sizeIndex(), page.resolution(), page.resolution(),
                                     envlopeu::TextBlockSize(memoLines(memoReturn), printerFont, page.device()));
}

void TfrmEnvelope::LayoutEnvelope() {
  // The thumbnail's page comes from the layout and resolution read when the window opened.
  const ui::print::PageRecorder page(pageLayout_, resolution_);
  layout = layoutOn(page);
  thumbnail->showLayout(layout, page.paperSize());
}

void TfrmEnvelope::cbDeliveryClick() {
  // Index 1 loads the secondary address; any other index loads the main one.
  const char* field = cbDelivery->currentIndex() == 1 ? "SecondAddr" : "MailAddr";
  LoadAddressIntoMemo(mainutil::fieldText(*main_.tblContact, field), MemoDelivery);
  LayoutEnvelope();
}

void TfrmEnvelope::btFontsClick() {
  QFont font = printerFont;
  QColor color = fontColor;
  // The '&' is removed from the caption for the dialog title; a cancelled dialog leaves the font
  // as it was and skips the new layout.
  if (!ui::chooseFontAndColor(this, tr8(text::kFonts).remove(QLatin1Char('&')), font, color)) return;
  printerFont = font;
  fontColor = color;
  MemoDelivery->setFont(printerFont);
  memoReturn->setFont(printerFont);
  LayoutEnvelope();
}

void TfrmEnvelope::btPrintSetupClick() {
  // Works on a copy, so a cancelled dialog leaves printChoice as it was.
  ui::print::PrintChoice choice = printChoice;
  if (ui::print::choosePrint(this, choice)) printChoice = choice;
  LayoutEnvelope();
}

void TfrmEnvelope::btMarginsClick() {
  TfrmLabelMargin margins(this);
  margins.setWindowTitle(tr8(text::kAdjustReturn));
  margins.Label1->setText(tr8(text::kAdjustReturn));
  margins.setMargins(OffsetX, OffsetY);
  // The return address stays on the envelope.
  const QPointF most = mostOffsetsOn(ui::print::PageRecorder(pageLayout_, resolution_));
  const QString size = sizeGroup->checkedButton()->text();
  // The limit message names the size currently checked, taken when the dialog opens.
  margins.setLimits(most.x(), most.y(), [size](const QString& typed, const QString& expected) {
    return tr8(text::kOffsetOff).arg(typed, size, expected);
  });
  // The offsets keep their precision unless they were edited.
  if (margins.exec() == QDialog::Accepted) {
    if (margins.leftChanged()) OffsetX = margins.numLeft->value();
    if (margins.topChanged()) OffsetY = margins.numTop->value();
  }
  LayoutEnvelope();
}

void TfrmEnvelope::btOKClick() {
  // Offsets kept from another envelope size, or stored, may put the return
  // address off this one.
  const QPointF most = mostOffsetsOn(ui::print::PageRecorder(pageLayout_, resolution_));
  // The 1e-9 lets an offset equal to the limit pass despite rounding; with a limit of 7.5, 7.5
  // passes and 7.6 is refused.
  if (OffsetX > most.x() + 1e-9 || OffsetY > most.y() + 1e-9) {
    // The default locale shows the numbers in the user's format.
    const QLocale l;
    utility::ShowErrorBox(tr8(text::kReturnOff)
                              .arg(l.toString(OffsetX), l.toString(OffsetY), sizeGroup->checkedButton()->text(),
                                   l.toString(most.x(), 'f', 1), l.toString(most.y(), 'f', 1)),
                          this);
    return;
  }
  // Without a printer the envelope goes to a PDF file the user names.
  if (!ui::print::choosePrintTargetWhenNone(this, printChoice)) return;
  try {
    // A PrintError from the job, the page or printing is reported and ends the click, so the
    // settings are saved and the envelope logged only after a print succeeds.
    ui::print::PrintJob job(printChoice);
    ui::print::PageRecorder pages(job.pageLayout(), job.resolution());
    // The layout in the pixels of the page printed on.
    const envlopeu::EnvelopeLayout printed = layoutOn(pages);
    // The line step is measured on the print device, in the same pixels as the layout.
    const int step = ui::print::textCellHeight(printerFont, pages.device());
    // The envelope lies against the sheet's edges, not the printable area's.
    pages.painter().translate(pages.paperOrigin());
    envlopeu::DrawEnvelope(pages.painter(), printed, orientation(), memoLines(MemoDelivery), memoLines(memoReturn),
                           printerFont, step);
    // The recorded page is finished before the job prints it.
    pages.finish();
    job.print(pages);
  } catch (const ui::print::PrintError& e) {
    ui::print::showPrintFailure(e, this);
    return;
  }
  SaveSettings();
  if (cbRecord->isChecked() && main_.tblEvent && main_.tblContact)
    mmnxtltr::LogEnvelope(sizeGroup->checkedButton()->text(), *main_.tblEvent, *main_.tblContact, this);
}

// Size and orientation are stored from 1, which is how ReadSettings reads them. The table and the
// settings file are written in separate try blocks, so a failure in one still lets the other be
// written.
void TfrmEnvelope::SaveSettings() {
  dbe::Cursor* settings = main_.tblSettings.get();
  if (settings && settings->isOpen()) {
    try {
      if (!mainutil::editing(*settings)) settings->edit();
      settings->fieldByName("EnvelopeSize").setAsInteger(sizeIndex() + 1);
      settings->fieldByName("EnvelopeOrient").setAsInteger(orientation() + 1);
      ScreenFont font;
      font.font = printerFont;
      font.color = fontColor;
      WriteStoredFont(*settings, tr8(text::kEnvFont), font);
      settings->fieldByName("ReturnAddress")
          .setAsString(memoReturn->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString());
      settings->post();
    } catch (const std::exception& e) {
      // A failed write cancels the edit if it is still open, so the settings record does not stay
      // in edit state.
      if (mainutil::editing(*settings)) settings->cancel();
      ui::showException(e);
    }
  }
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeBool(tr8(text::kSection), tr8(text::kHistory), cbRecord->isChecked());
    ini.writeString(tr8(text::kSection), tr8(text::kOffsetX), envlopeu::TextOfOffset(OffsetX));
    ini.writeString(tr8(text::kSection), tr8(text::kOffsetY), envlopeu::TextOfOffset(OffsetY));
    // Printing to PDF is stored as −1, the same value that reads back when the key is missing.
    ini.writeInteger(tr8(text::kSection), tr8(text::kPrinter),
                     printChoice.toPdf() ? -1 : ui::print::printerNumberOf(printChoice.printerName));
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmEnvelope::btCancelClick() {
  // Close also saves the settings before the window is rejected.
  SaveSettings();
  reject();
}

void TfrmEnvelope::btHelpClick() { utility::ShowProgramHelpTopic(kHelpContext); }

// ---- the main window's command ---------------------------------------------------------

void ShowEnvelope(ContactScreen& main) {
  // Without an open contact table the command does nothing.
  if (!main.tblContact || !main.tblContact->isOpen()) return;
  dbe::Cursor& contact = *main.tblContact;
  // For a record whose mailing address is blank, MakeAddresses(1) builds one and the record is
  // posted; a failure cancels the edit and shows the error, and the window still opens.
  if (!contact.isEmpty() && utility::IsBlankMemo(mainutil::fieldText(contact, "MailAddr"))) {
    try {
      if (!mainutil::editing(contact)) contact.edit();
      main.MakeAddresses(1);
      contact.post();
    } catch (const std::exception& e) {
      if (mainutil::editing(contact)) contact.cancel();
      ui::showException(e);
    }
  }
  {
    // The window is scoped so that it is destroyed before the second event table is refreshed.
    TfrmEnvelope window(main, main.screenWindow());
    ApplyScreenFonts(&window, main.screenFonts, FormShowHint(main.screenWindow()));
    window.exec();
  }
  if (main.tblEvent2 && main.tblEvent2->isOpen()) main.tblEvent2->refresh();
}
