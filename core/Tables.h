#pragma once
// The definitions of every table of the data folder: fields in order with
// their types and widths, the number of leading key fields, the secondary
// indexes with their options and the password protection. Declared once here
// and used by everything that creates, checks or rebuilds a table (the data
// folder builder, the repair program, the tests).
#include "platform/dbe/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace tables {

// Canonical file names of the tables (upper case; the engine resolves names
// without regard to case).
inline constexpr const char* kContact = "CONTACT.DB";
inline constexpr const char* kEvent = "EVENT.DB";
inline constexpr const char* kDatabase = "DATABASE.DB";
inline constexpr const char* kSettings = "SETTINGS.DB";
inline constexpr const char* kPopup = "POPUP.DB";
inline constexpr const char* kFiles = "FILES.DB";
inline constexpr const char* kLabelDef = "LABELDEF.DB";
inline constexpr const char* kSelect = "SELECT.DB";
inline constexpr const char* kExchange = "EXCHANGE.DB";
inline constexpr const char* kCities = "CITIES.DB";
inline constexpr const char* kLatLong = "LATLONG.DB";
inline constexpr const char* kInet = "INET.DB";
inline constexpr const char* kBitmaps = "BITMAPS.DB";

// Every table delivered in a data folder, in the order the builder makes them.
const std::vector<std::string>& coreTableNames();

// The canonical file name of a table named in any case, with or without the
// ".db" extension ("contact", "Contact.db" -> "CONTACT.DB"); empty when the
// name is not one of ours.
std::string canonicalTableName(std::string_view name);

// The definition of a table named as canonicalTableName accepts. nullptr
// (find) or dbe::TableNotFound (tableSchema) when the name is not one of ours.
const dbe::TableSchema* findTableSchema(std::string_view name);
const dbe::TableSchema& tableSchema(std::string_view name);

}  // namespace tables
