#pragma once
// The state of the call in progress, shared by the dialer, the call timer
// and the main window's call actions: whose call it is, its one-letter
// result and the number dialled. The dialer (and "Answer call", which sets
// the result "I") writes it; the call timer reads it when it records the
// call.
#include <QString>

namespace dial {

// Widths the values are cut to when they are set.
inline constexpr int kCallRecnoRoom = 25;
inline constexpr int kDialedNumberRoom = 20;
inline constexpr int kDialedPhoneDescRoom = 10;

// The Recno of the call's contact.
extern QString CallRecno;
// "S" successful, "L" left message, "V" voice mail, "N" no answer, "B" busy,
// "I" incoming.
extern QString CallResultCode;
// The number as dialled, and the description of the phone dialled
// ("ManualDial" for a typed number).
extern QString DialedNumber;
extern QString DialedPhoneDesc;

// The result of an incoming call.
inline constexpr const char* kIncoming = "I";

}  // namespace dial
