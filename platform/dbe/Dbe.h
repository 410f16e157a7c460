#pragma once
// The table engine's interface in one include.
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/Types.h"
