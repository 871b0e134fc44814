#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "console/progress.h"
#include "files/path_resolver.h"
#include "log/caller_lists.h"
#include "log/session_record.h"
#include "text/byte_stream.h"
#include "text/text.h"

namespace kavlor {

// The colour codes of the new-user bulletin, taken from the settings.
struct NewUserBulletinCodes {
  Text NuHighlightCode;
  Text NuShadowCode;
  Text WelcomeCode;
  Text EndTextCode;
  Text NuRowCode;
};

// The codes of the new-user bulletin for these settings.
NewUserBulletinCodes NewUserCodesFor(const Settings& settings);

// The five fixed lines that spell WELCOME in block letters, without line ends.
const std::array<Text, 5>& WelcomeBanner();

// A 79-character line with text centred on it.
Text CentredLine(std::string_view text);

// The row of one new user: name, date, speed and graphics mode as ShownSession shows them,
// with no frame.
Text NewUserRow(const SessionRecord& entry, std::string_view row_code);

// True when the new-user bulletin is switched on and its file (looked up through paths) is
// missing or empty, or the newest listed caller is a new user.
bool NewUserBulletinDue(const PathResolver& paths, const Settings& settings,
                        const CallerLists& lists);

// Writes the whole new-user bulletin: a row per listed new user, one spin per row and one
// more for the blank entry that ends a list that is not full.
void WriteNewUserBulletin(ByteSink& sink, const Settings& settings,
                          const std::vector<SessionRecord>& new_users, Spinner& spinner);

}  // namespace kavlor
