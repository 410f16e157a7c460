#pragma once
// The main window's merge server: the conversation service the word
// processor's merge macros talk to (platform/ipc/Conversation.h). The service
// is named after the program file, cut at its first "." ("ombrx"), with
//
//   topic DDESERVEDB    items DDEALL, DDEGO, DDEFORM, DDEFORM2
//   topic DDEServeMove  (commands only)
//   topic DDEConvert    item DDECFileName
//
// A command executed on DDESERVEDB names a merge field on its first line:
// DDEALL becomes that field's value for the current contact. A command on
// DDEServeMove ends the current contact's letter of a group merge: the letter
// is logged when mergeLogTemplate is set, the contact cursor moves on through
// its range and filter, and at the end DDEGO becomes "FALSE" and the filter
// active before the merge (savedFilterName) is on again, or the one the walk
// turned on is off. Data poked into DDEALL is dropped. DDEGO, DDEFORM,
// DDEFORM2 and DDECFileName are what the merge launcher and the letter import
// set, until they set them again.
//
// The macros' conversation, for a group merge: request DDEGO; while it is
// "TRUE": for each merge field execute its name on DDESERVEDB and request
// DDEALL, merge the letter, execute anything on DDEServeMove, request DDEGO.
#include <QString>

class ContactScreen;
class TfrmMain;

namespace ipc {
class ConversationServer;
}

namespace mergeserver {

inline constexpr char kServeDB[] = "DDESERVEDB";
inline constexpr char kServeMove[] = "DDEServeMove";
inline constexpr char kConvert[] = "DDEConvert";
inline constexpr char kAll[] = "DDEALL";
inline constexpr char kGo[] = "DDEGO";
inline constexpr char kForm[] = "DDEFORM";
inline constexpr char kForm2[] = "DDEFORM2";
inline constexpr char kConvertFileName[] = "DDECFileName";

// The program file's name without its folder, cut at its first ".".
QString ServiceName();

// The main window's server with its topics, items and handlers, owned by the
// window, serving when no other running copy of the program serves the
// service (that copy keeps it; this one's items still take their values).
// A server that cannot listen (its folder refused, no socket) says why in a
// warning box.
ipc::ConversationServer* OpenMergeServer(TfrmMain& main);

// The item's text on the main window's server (DDEGO, DDEFORM, DDEFORM2 on
// DDESERVEDB, DDECFileName on DDEConvert); nothing while the window has none.
void SetMergeItem(const char* topic, const char* item, const QString& text);
QString MergeItem(const char* topic, const char* item);

// The end of a walk over the contacts: the filter active before it
// (savedFilterName) is on again, or the one the walk turned on is off.
void RestoreSavedFilter(ContactScreen& main);

}  // namespace mergeserver
