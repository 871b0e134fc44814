#include "log/session_record.h"

namespace kavlor {

SessionRecord BlankSession() {
  SessionRecord session;
  session.Name = BlankField<25>();
  session.Date = BlankField<8>();
  session.OnTime = BlankField<5>();
  session.OffTime = BlankField<5>();
  session.Speed = BlankField<5>();
  session.Graphics = BlankField<3>();
  session.Node = BlankField<1>();
  // The numbers and flags start at 0 through their member initialisers.
  return session;
}

}  // namespace kavlor
