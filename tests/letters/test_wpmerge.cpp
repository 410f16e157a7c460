/*
 * Tests the WordPerfect merge file writer by comparing whole files byte for byte. The writer keeps
 * the open file between calls, so CreateWpMergeFile, then NextWpMergeRecord before each record's
 * WriteWpMergeField calls, then CloseWpMergeFile must come in that order. The tests also cover how
 * ConvertField changes line breaks and blanks, fields longer than 256 bytes, long file names, and
 * failures reported by every call.
 */
#include "letters/Mmwpmrge.h"

#include "FullFolder.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Each int is truncated to a char, so values above 0x7F can be written directly.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out += char(v);
  return out;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A missing file yields a marker that differs from any expected output, so the comparison fails
  // instead of matching an empty result.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString scratch(const QString& name) { return QDir(testenv::scratchDir()).filePath(name); }

// Writes the records (each a list of fields) and gives the file's bytes.
QByteArray mergeFile(const QString& path, const QList<QList<QByteArray>>& records) {
  EXPECT_TRUE(CreateWpMergeFile(path));
  for (const auto& record : records) {
    EXPECT_TRUE(NextWpMergeRecord());
    for (const QByteArray& field : record) EXPECT_TRUE(WriteWpMergeField(field));
  }
  EXPECT_TRUE(CloseWpMergeFile());
  return readAll(path);
}

}  // namespace

TEST(WpMergeFile, HeaderRecordsAndFieldsAsWordPerfectReadsThem) {
  const QByteArray header = bytes({0xFF, 'W', 'P', 'C', 0x1E, 0, 0, 0, 1, 0x0A, 2, 0, 0, 0, 0, 0, 2, 0, 1, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const QByteArray eof = bytes({0xDE, 0x0A, 0x0A, 0, 0, 0, 0, 0x0A, 0, 0xDE, 0xCC});
  const QByteArray eor = bytes({0xDE, 0x0D, 0x0A, 0, 0, 0, 0, 0x0A, 0, 0xDE, 0xC7});
  const QString path = scratch(QStringLiteral("merge.dat"));

  // With no records the file holds only the 30-byte header.
  EXPECT_EQ(mergeFile(path, {}), header);
  const QList<QByteArray> one = {bytes({0x41, 0x20, 0x42}), QByteArray(), bytes({0x78})};
  // The empty middle field still writes its end-of-field code, which gives two codes in a row.
  EXPECT_EQ(mergeFile(path, {one}), header + bytes({0x41, 0x80, 0x42}) + eof + eof + bytes({0x78}) + eof);
  // A new file starts over: again no end-of-record code before its first record.
  EXPECT_EQ(mergeFile(path, {{"A"}, {"B"}}), header + "A" + eof + eor + "B" + eof);
}

TEST(WpMergeFile, LineBreaksBlanksAndLongFields) {
  const struct {
    QByteArray in, out;
  } rows[] = {
      {bytes({0x0D, 0x0A}), bytes({0xCC})},
      {bytes({0x0D}), bytes({0x0D})},
      {bytes({0x0A}), bytes({0x0A})},
      {bytes({0x0D, 0x0A, 0x0D, 0x0A}), bytes({0xCC, 0xCC})},
      {bytes({0x0D, 0x0D, 0x0A}), bytes({0x0D, 0xCC})},
      {bytes({0x80, 0xE9, 0x20}), bytes({0x80, 0xE9, 0x80})},
  };
  // Each row pairs raw field bytes with ConvertField's output: a CR LF pair becomes one byte, and
  // a lone CR or LF passes through unchanged.
  for (const auto& r : rows) EXPECT_EQ(mmwpmrge::ConvertField(r.in), r.out) << r.in.toHex().constData();

  // A field longer than 256 bytes is written whole.
  const QByteArray memo(700, 'x');
  const QByteArray file = mergeFile(scratch(QStringLiteral("long.dat")), {{memo}});
  // mid(30) skips the header; all 700 bytes follow, then the end-of-field code.
  EXPECT_EQ(file.mid(30), memo + mmwpmrge::EndOfField());
}

TEST(WpMergeFile, NameIsKeptWholeAndFailuresAreReported) {
  const QString longName = scratch(QString(96, QLatin1Char('n')) + QStringLiteral(".dat"));
  ASSERT_EQ(QFileInfo(longName).fileName().size(), 100);
  // 30 header bytes, 1 field byte and 11 end-of-field bytes make 42.
  EXPECT_EQ(mergeFile(longName, {{"x"}}).size(), 30 + 1 + 11);

  EXPECT_FALSE(CreateWpMergeFile(scratch(QStringLiteral("no/such/folder/x.dat"))));
  // The create failed, so no file is open and each later call also reports failure.
  EXPECT_FALSE(NextWpMergeRecord());
  EXPECT_FALSE(WriteWpMergeField("x"));
  EXPECT_FALSE(CloseWpMergeFile());

  // A disk of its own with no room left: the merge file cannot be made.
  testenv::FullFolder full;
  SKIP_WITHOUT_FULL_FOLDER(full);
  // The && chain stops at the first failure, so an earlier step may fail and later ones never run.
  EXPECT_FALSE(CreateWpMergeFile(full.file(QStringLiteral("x.dat"))) && WriteWpMergeField("x") &&
               CloseWpMergeFile());
  // Runs whether or not the chain got this far, so the writer ends in the closed state.
  CloseWpMergeFile();
}
