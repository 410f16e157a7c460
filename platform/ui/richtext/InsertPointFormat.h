#pragma once
// Insert points: protected runs of text in a rich-text document that a merge
// replaces. Each carries a kind (37 for a merge field) and a number (the merge
// field's position, 1-86) as properties of its character format; its text is
// "{{" + caption + "}}". Also the page layout a document keeps (paper and
// margins in twips) and the mark of parts dropped when it was read.
#include <QList>
#include <QString>
#include <QTextFormat>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;

namespace ui::richtext {

constexpr int kMergeFieldKind = 37;

enum FormatProperty {
  kInsertPointKind = QTextFormat::UserProperty + 370,
  kInsertPointNumber,
  // On the root frame's format.
  kPageWidth,
  kPageHeight,
  kMarginLeft,
  kMarginTop,
  kMarginRight,
  kMarginBottom,
  kDroppedParts,
};

bool isInsertPoint(const QTextCharFormat& format);
int insertPointNumber(const QTextCharFormat& format);   // 0 when not one

// `base` turned into an insert point of `number`, with the look insert points
// have on screen (red, raised, on the window-text colour).
QTextCharFormat insertPointFormat(const QTextCharFormat& base, int number, int kind = kMergeFieldKind);
// `format` without the insert-point properties and their look.
QTextCharFormat withoutInsertPoint(const QTextCharFormat& format);

// Inserts an insert point at the cursor: "{{" + caption + "}}".
void insertInsertPoint(QTextCursor& cursor, int number, const QString& caption);

struct InsertPoint {
  int position = 0;   // document position of its first character
  int length = 0;
  int number = 0;
  int kind = 0;
  QString text;
};
// Every insert point of the document in order (tables included).
QList<InsertPoint> insertPoints(const QTextDocument& doc);
// The insert point holding the character at `position`, or one with length 0.
InsertPoint insertPointAt(const QTextDocument& doc, int position);

// Turns each literal "{{caption}}" whose caption matches one of `captions`
// without regard to case into the insert point of that caption's position
// (captions[0] is number 1). Returns how many were turned.
int markersToInsertPoints(QTextDocument* doc, const QStringList& captions);

// Page size and margins in twips; Letter with 1-inch margins when the
// document has none.
struct PageLayout {
  int width = 12240;
  int height = 15840;
  int left = 1440;
  int top = 1440;
  int right = 1440;
  int bottom = 1440;
  bool operator==(const PageLayout&) const = default;
};
PageLayout pageLayout(const QTextDocument& doc);
void setPageLayout(QTextDocument* doc, const PageLayout& layout);

// Whether reading the document dropped parts it could not keep.
bool hasDroppedParts(const QTextDocument& doc);
void setDroppedParts(QTextDocument* doc, bool dropped);

// Document units (device-independent pixels, 96 an inch) and twips.
inline int toTwips(qreal units) { return qRound(units * 15); }
inline qreal fromTwips(int twips) { return twips / 15.0; }

}  // namespace ui::richtext
