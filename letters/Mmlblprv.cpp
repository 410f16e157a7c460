/*
 * Shows a dialog that previews mailing labels and prints them. The constructor builds a label
 * preview, a hidden note about cut addresses and a row of buttons. On first show, FormShow loads
 * the printer number from the settings file, the envelope font from the settings row, the label
 * definition named by labelName, and the label rows from WRD.DBF in the alias folder. The buttons
 * change the font (written back to the settings row), the margins (written back to the definition
 * table) or the printer choice. Print warns about labels that lose address lines, prints them and
 * accepts. Every way of closing runs FormClose once to store the printer number.
 */
#include "letters/Mmlblprv.h"

#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/WinPlace.h"
#include "letters/Maillbl.h"
#include "letters/Mmfltr.h"
#include "platform/dbe/Dbe.h"
#include "platform/dbe/foreign/DbfFile.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrinterNumbers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

namespace text {
const char* const kCaption = "Preview Mailing Labels";
const char* const kPreviewHint = "Preview only.  If addresses do not fit, select a smaller font.";
const char* const kMargins = "&Adjust margins";
const char* const kMarginsHint = "Adjust top and left print margins";
const char* const kPrint = "&Print";
const char* const kPrintHint = "Print the mailing labels";
const char* const kSetup = "&Setup";
const char* const kSetupHint = "Setup the printer";
const char* const kFont = "&Font";
const char* const kFontHint = "Change the fonts";
const char* const kCancel = "Cancel";
const char* const kCancelHint = "Labels will not be printed.  History will not be recorded.";
// %1 is the font family and %2 its point size.
const char* const kFontLabel = "Font: %1 %2";
const char* const kSection = "Labels";
const char* const kPrinterKey = "PrinterIndex";
const char* const kPlacement = "frmLabelPreview";
const char* const kDataFile = "WRD.DBF";
const char* const kEnvFont = "EnvFont";
// %1 is the list built by labelNames.
const char* const kCutNote =
    "Addresses that do not fit on their labels (the lines that do not fit are left off): %1.  Select a smaller "
    "font.";
// %1 is the number of cut labels and %2 their names from labelNames.
const char* const kCutQuestion =
    "%1 of the labels cannot hold the whole address and would be printed without the lines that do not fit: "
    "%2.\n\nPrint anyway?";
const char* const kCutPrinted = "Printed without the address lines that did not fit: %1 of the labels (%2).";
const char* const kNoFirstLine = "(a label without a first line)";
// %1 is the names shown and %2 the count left out.
const char* const kMore = "%1 and %2 more";
// At most this many label names are listed in any message.
constexpr int kNamesShown = 5;
}  // namespace text

// Converts the UTF-8 text constants for display.
QString tr8(const char* s) { return QString::fromUtf8(s); }

// The rows of the label data file, read in file order.
class DbfLabelRows : public LabelRows {
 public:
  explicit DbfLabelRows(const QString& path) {
    try {
      // If opening fails, the exception is shown and file_ stays empty, so isOpen is false and
      // every move leaves eof true.
      file_.emplace(dbe::DbfFile::open(path.toStdString()));
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  bool isOpen() const override { return file_.has_value(); }
  // eof also becomes true when there is no file or no first record.
  void first() override { eof_ = !file_ || !file_->first(); }
  void next() override { eof_ = !file_ || !file_->next(); }
  bool eof() const override { return eof_; }
  // The index-th field of the current record; empty past the end, for an index beyond the field
  // count, or for a value that is not a string.
  QString line(int index) const override {
    if (!file_ || eof_ || index >= file_->fieldCount()) return QString();
    const dbe::Value v = file_->value(index);
    const auto* s = std::get_if<std::string>(&v);
    return s ? QString::fromStdString(*s) : QString();
  }

 private:
  std::optional<dbe::DbfFile> file_;
  // Starts true so that nothing is read before first().
  bool eof_ = true;
};


// The labels named by their first lines, the first few of a long list.
QString labelNames(const QStringList& firstLines) {
  QStringList names;
  for (qsizetype i = 0; i < firstLines.size() && i < text::kNamesShown; ++i)
    names << (firstLines[i].trimmed().isEmpty() ? tr8(text::kNoFirstLine) : firstLines[i].trimmed());
  const QString shown = names.join(QStringLiteral(", "));
  const qsizetype more = firstLines.size() - names.size();
  return more > 0 ? tr8(text::kMore).arg(shown, QString::number(more)) : shown;
}

// Positions the definition table on the row whose key equals the label name; false when there is
// none.
bool gotoLabel(dbe::Cursor& table, const QString& name) {
  return table.findKey({dbe::Value(name.toStdString())});
}

}  // namespace

TfrmLabelPreview::TfrmLabelPreview(dbe::Cursor* settingsRow, QWidget* parent)
    : QDialog(parent), settings_(settingsRow) {
  setObjectName(QStringLiteral("frmLabelPreview"));
  setWindowTitle(tr8(text::kCaption));
  resize(640, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* upper = new QVBoxLayout(Panel2);
  upper->setContentsMargins(0, 0, 0, 0);
  MailLabel1 = new TMailLabel(Panel2);
  MailLabel1->setObjectName(QStringLiteral("MailLabel1"));
  MailLabel1->setToolTip(tr8(text::kPreviewHint));
  upper->addWidget(MailLabel1);
  // Stretch 1 gives the preview all the spare height.
  layout->addWidget(Panel2, 1);
  lblCut = new QLabel(this);
  lblCut->setObjectName(QStringLiteral("lblCut"));
  lblCut->setWordWrap(true);
  // Plain text, so label names are never read as markup; the label stays hidden until
  // showCutLabels finds cut labels.
  lblCut->setTextFormat(Qt::PlainText);
  lblCut->setContentsMargins(6, 4, 6, 0);
  lblCut->hide();
  layout->addWidget(lblCut);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(41);
  auto* lower = new QHBoxLayout(Panel1);
  lower->setContentsMargins(6, 0, 15, 0);
  lower->setSpacing(6);
  lblFont = new QLabel(Panel1);
  lblFont->setObjectName(QStringLiteral("lblFont"));
  lower->addWidget(lblFont, 1);
  // Auto-default is turned off on each button, so Enter triggers only btPrint, which is set as the
  // default below.
  auto button = [this](const char* caption, const char* name, const char* hint) {
    auto* b = new QPushButton(tr8(caption), Panel1);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tr8(hint));
    b->setAutoDefault(false);
    return b;
  };
  btMargins = button(text::kMargins, "btMargins", text::kMarginsHint);
  btPrint = button(text::kPrint, "btPrint", text::kPrintHint);
  btPrintSetup = button(text::kSetup, "btPrintSetup", text::kSetupHint);
  btFont = button(text::kFont, "btFont", text::kFontHint);
  btCancel = button(text::kCancel, "btCancel", text::kCancelHint);
  btPrint->setDefault(true);
  for (QPushButton* b : {btMargins, btPrint, btPrintSetup, btFont, btCancel}) lower->addWidget(b);
  layout->addWidget(Panel1);

  connect(btMargins, &QPushButton::clicked, this, &TfrmLabelPreview::btMarginsClick);
  connect(btPrint, &QPushButton::clicked, this, &TfrmLabelPreview::btPrintClick);
  connect(btPrintSetup, &QPushButton::clicked, this, &TfrmLabelPreview::btPrintSetupClick);
  connect(btFont, &QPushButton::clicked, this, &TfrmLabelPreview::btFontClick);
  // Cancel rejects, which passes through done and so through FormClose.
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The window placement is kept in the settings file under kPlacement; the window is centred when
  // nothing is stored, restored in FormShow and saved in the destructor.
  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = tr8(text::kPlacement);
  WinPlace1->Identifier = tr8(text::kPlacement);
  WinPlace1->centreWhenNotInSettingsFile();
}

TfrmLabelPreview::~TfrmLabelPreview() {
  try {
    // An error while saving the placement is ignored so destruction can finish.
    WinPlace1->SavePlacement();
  } catch (const std::exception&) {
  }
  // The preview widget is deleted with the dialog's children after rows_ is already destroyed, so
  // its pointer to the rows is cleared here.
  MailLabel1->rows = nullptr;
}

void TfrmLabelPreview::showEvent(QShowEvent* event) {
  // shown_ limits FormShow to the first show; later shows reload nothing.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
  QDialog::showEvent(event);
}

void TfrmLabelPreview::FormShow() {
  const sys::WinIniFile ini(utility::SettingsFilePath());
  printChoice = ui::print::PrintChoice();
  // The stored printer number defaults to -1 when the key is absent.
  printChoice.printerName =
      ui::print::printerNameOfNumber(ini.readInteger(tr8(text::kSection), tr8(text::kPrinterKey), -1));

  ScreenFont font;
  // Without an open settings row the font keeps ScreenFont's default.
  if (settings_ && settings_->isOpen()) ReadStoredFont(*settings_, tr8(text::kEnvFont), font);
  MailLabel1->setLabelFont(font.font);

  try {
    auto table = OpenLabelDefinitions();
    // When no definition row matches labelName, the first row is used.
    if (!gotoLabel(*table, labelName)) table->first();
    // A format no sheet can hold is refused: nothing is drawn or printed.
    if (!MailLabel1->LabelDefinition().readRow(*table)) utility::ShowErrorBox(LabelRowProblem(*table), this);
  } catch (const std::exception& e) {
    // A failure here is shown, and the dialog still opens with whatever was loaded.
    ui::showException(e);
  }

  // Rows are created after the definition is read; the preview draws from them through
  // MailLabel1->rows.
  rows_ = std::make_unique<DbfLabelRows>(common::JoinPath(common::AliasPath(tr8(globals::kAlias)), tr8(text::kDataFile)));
  MailLabel1->rows = rows_.get();
  WinPlace1->RestorePlacement();
  showFontName();
  // Cut labels depend on both the font and the definition, so they are computed last.
  showCutLabels();
}

void TfrmLabelPreview::showCutLabels() {
  // Cut labels are judged from the line index given by nameLine.
  const QStringList cut = MailLabel1->CutLabels(nameLine);
  lblCut->setText(cut.isEmpty() ? QString() : tr8(text::kCutNote).arg(labelNames(cut)));
  lblCut->setVisible(!cut.isEmpty());
}

void TfrmLabelPreview::showFontName() {
  const QFont& f = MailLabel1->labelFont();
  // pointSize is -1 for a font sized in pixels, and that -1 is shown as it is.
  lblFont->setText(tr8(text::kFontLabel).arg(f.family()).arg(f.pointSize()));
}

void TfrmLabelPreview::btFontClick() {
  QFont font = MailLabel1->labelFont();
  ScreenFont stored;
  // The stored color seeds the dialog; the color changes only if the user accepts.
  if (settings_ && settings_->isOpen()) ReadStoredFont(*settings_, tr8(text::kEnvFont), stored);
  QColor color = stored.color;
  if (ui::chooseFontAndColor(this, tr8(text::kFont).remove(QLatin1Char('&')), font, color)) {
    MailLabel1->setLabelFont(font);
    stored.color = color;
  }
  showFontName();
  showCutLabels();
  // The font in use goes back to the envelope font, chosen or not.
  stored.font = MailLabel1->labelFont();
  // Without an open settings row the chosen font is still used for this preview but is not stored.
  if (!settings_ || !settings_->isOpen()) return;
  try {
    settings_->edit();
    WriteStoredFont(*settings_, tr8(text::kEnvFont), stored);
    settings_->post();
  } catch (const std::exception& e) {
    // A failed edit or post is cancelled so that the row does not stay in edit state.
    if (settings_->state() != dbe::State::Browse) settings_->cancel();
    ui::showException(e);
  }
}

void TfrmLabelPreview::btMarginsClick() {
  try {
    auto table = OpenLabelDefinitions();
    // A label name not in the table leaves the margins as they are.
    if (!gotoLabel(*table, labelName)) return;
    TLabelDefinition& def = MailLabel1->LabelDefinition();
    TfrmLabelMargin margins(this);
    // The stored margins, shown to a tenth of an inch; a margin not edited
    // keeps its stored value.
    margins.setMargins(table->fieldByName("Left Margin").asFloat(), table->fieldByName("Top Margin").asFloat());
    // The row is posted only when the dialog is accepted with a change, and each margin is written
    // only if that margin itself changed.
    if (margins.exec() == QDialog::Accepted && margins.changed()) {
      table->edit();
      if (margins.leftChanged()) table->fieldByName("Left Margin").setAsFloat(margins.numLeft->value());
      if (margins.topChanged()) table->fieldByName("Top Margin").setAsFloat(margins.numTop->value());
      table->post();
    }
    // The definition takes the table's margins whether or not they were edited, so the preview
    // always follows the stored values.
    def.setLeftMargin(static_cast<float>(table->fieldByName("Left Margin").asFloat()));
    def.setTopMargin(static_cast<float>(table->fieldByName("Top Margin").asFloat()));
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmLabelPreview::btPrintSetupClick() {
  // Works on a copy, so cancelling the dialog leaves printChoice as it was.
  ui::print::PrintChoice choice = printChoice;
  if (ui::print::choosePrint(this, choice)) printChoice = choice;
}

void TfrmLabelPreview::btPrintClick() {
  // Labels that would lose address lines are named first; No goes back to the preview.
  const QStringList cut = MailLabel1->CutLabels(nameLine);
  if (!cut.isEmpty() &&
      ui::messageBox(tr8(text::kCutQuestion).arg(QString::number(cut.size()), labelNames(cut)), windowTitle(), ui::Icon::Warning,
                     ui::Buttons::YesNo, ui::Sound::Exclamation, this) != ui::IdYes)
    return;
  // Without a printer the labels go to a PDF file the user names.
  if (!ui::print::choosePrintTargetWhenNone(this, printChoice)) return;
  // The number of labels PrintLabels reports; it decides below whether anything is sent and
  // whether the summary appears.
  int printed = 0;
  try {
    ui::print::PrintJob job(printChoice);
    ui::print::PageRecorder pages(job.pageLayout(), job.resolution());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    printed = MailLabel1->PrintLabels(pages);
    // Nothing is sent to the printer when no label was printed.
    if (printed > 0) job.print(pages);
    QApplication::restoreOverrideCursor();
  } catch (const ui::print::PrintError& e) {
    // A print error restores the cursor, reports the failure and leaves the dialog open for
    // another try.
    QApplication::restoreOverrideCursor();
    ui::print::showPrintFailure(e, this);
    return;
  }
  // The summary appears only when something was printed and some of the labels were cut.
  if (printed > 0 && !cut.isEmpty())
    ui::messageBox(tr8(text::kCutPrinted).arg(QString::number(cut.size()), labelNames(cut)), windowTitle(), ui::Icon::Information,
                   ui::Buttons::Ok, ui::Sound::None, this);
  // The dialog is accepted even when no label was printed.
  accept();
}

void TfrmLabelPreview::FormClose() {
  // closed_ keeps the write to a single one, because both closeEvent and done call this.
  if (closed_) return;
  closed_ = true;
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    // A PDF target is stored as -1, the same value FormShow reads when the key is absent.
    ini.writeInteger(tr8(text::kSection), tr8(text::kPrinterKey),
                     printChoice.toPdf() ? -1 : ui::print::printerNumberOf(printChoice.printerName));
  } catch (const std::exception&) {
  }
}

void TfrmLabelPreview::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

// Covers accept and reject, including Cancel and Print, which never reach closeEvent.
void TfrmLabelPreview::done(int result) {
  FormClose();
  QDialog::done(result);
}
