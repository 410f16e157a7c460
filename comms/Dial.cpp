#include "comms/Dial.h"

namespace dial {

QString CallRecno;
QString CallResultCode;
QString DialedNumber;
QString DialedPhoneDesc;

}  // namespace dial
