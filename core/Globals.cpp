#include "core/Globals.h"

namespace globals {

QString CurrentDB;

}  // namespace globals
