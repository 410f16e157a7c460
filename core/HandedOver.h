#pragma once
// The documents handed to outside word processors, as their hand-offs
// record them. A document handed over is copied into a hand-off folder of
// its own in the user's folder of outside edits (the folder "edits" of the
// user's private runtime folder); a record beside the copy names where the
// edit was carried back last (the document at first). The outside edit
// writes the folder and its records; a deletion reads them here to tell the
// person deleting which letter files went while a word processor had them,
// without knowing what handed them over.
#include "platform/sys/OpenFolder.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

namespace handedover {

// The record beside each copy, and its entry naming where the edit was
// carried back last (an absolute path).
constexpr const char* kRecordName = ".edit";
constexpr const char* kTargetKey = "target";

// The record of the hand-off folder `handOff` (its entries: kTargetKey and
// what the outside edit keeps); none when it cannot be read.
std::optional<QJsonObject> ReadRecord(const sys::OpenFolder& handOff);

// The folder of outside edits in the user's private runtime folder, opened
// once: reached from that folder without following a link, made 0700 when
// it is missing (with `make`), and used only while it is a private folder of
// the user's. Not ok(), with the reason in `error`, when it cannot be had.
sys::OpenFolder OpenEditsFolder(bool make, QString* error = nullptr);

// The documents handed to outside word processors by this run or another
// run of the user's (the records of the hand-off folders in the folder of
// outside edits): each where its edit was carried back last.
struct HandedOver {
  QSet<QString> documents;   // cleaned absolute paths
  bool has(const QString& path) const;
};
HandedOver DocumentsHandedOver();

}  // namespace handedover
