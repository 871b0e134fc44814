/*
 * Reads the local date with GetLocalTime, whose month and year need no offset.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "files/clock.h"

namespace kavlor {

CalendarDate SystemDate() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wMonth, local.wDay, local.wYear};
}

}  // namespace kavlor
