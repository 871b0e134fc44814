#include "log/session_record.h"

#include "text/shown_text.h"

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

SessionRecord ShownSession(const SessionRecord& session) {
  SessionRecord shown = session;
  auto show = [](auto& field) { SetFixed(field, ShownLogText(field.view())); };
  // Every text field that the log fills; Graphics holds one of three texts of the scanner's.
  show(shown.Name);
  show(shown.Date);
  show(shown.OnTime);
  show(shown.OffTime);
  show(shown.Speed);
  show(shown.Node);
  return shown;
}

}  // namespace kavlor
