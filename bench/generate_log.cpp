// Writes a made-up activity log of a busy multi-node board, for timing Kavlor on a log that
// was never trimmed. The same options and seed always give the same bytes.

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "usage: generate_log --size BYTES[K|M|G] [--seed N] [--end-date MM/DD/YY|today]\n"
    "                    [--days D] [--density plain|rich] OUTPUT\n"
    "  --density rich: events mostly hold the rarer keywords, so that about 10 % of the\n"
    "                  lines hold \"Downloaded file\", \"Uploaded\" or \"Entered message\"\n"
    "                  and 20 % no keyword\n";

// Fast, seedable pseudo-random numbers (splitmix64); quality is ample for made-up traffic.
struct Random {
  std::uint64_t state;

  // The next 64 random bits.
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }
  // True with the given chance in a thousand.
  bool PerMille(std::uint32_t chance) { return Below(1000) < chance; }
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A calendar date as the log writes it.
struct CivilDate {
  int year;
  int month;
  int day;
};

// The civil date of a count of days since 1970-01-01.
CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
  return {year, month, day};
}

// What the command line asked for.
struct Options {
  std::uint64_t size = 0;
  std::uint64_t seed = 1;
  std::int64_t end_day = 0;  // days since 1970-01-01 of the last session's date
  std::uint32_t days = 1825;
  bool rich = false;  // events mostly hold the keywords that grep's three patterns miss
  std::string output;
};

// Reads a byte count such as 1073741824, 512M or 1G.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  if (unit == "K" || unit == "k") return value << 10;
  if (unit == "M" || unit == "m") return value << 20;
  if (unit == "G" || unit == "g") return value << 30;
  if (unit.empty()) return value;
  return std::nullopt;
}

// Reads MM/DD/YY (years 70 to 99 are the 1900s), MM/DD/YYYY or "today".
std::optional<std::int64_t> ParseDate(std::string_view text) {
  if (text == "today") {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday));
  }
  unsigned month = 0, day = 0;
  int year = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  auto r1 = std::from_chars(p, end, month);
  if (r1.ec != std::errc() || r1.ptr == end || *r1.ptr != '/') return std::nullopt;
  auto r2 = std::from_chars(r1.ptr + 1, end, day);
  if (r2.ec != std::errc() || r2.ptr == end || *r2.ptr != '/') return std::nullopt;
  auto r3 = std::from_chars(r2.ptr + 1, end, year);
  if (r3.ec != std::errc() || r3.ptr != end) return std::nullopt;
  const std::ptrdiff_t year_digits = r3.ptr - (r2.ptr + 1);
  if (year_digits == 2)
    year += year >= 70 ? 1900 : 2000;
  else if (year_digits != 4)
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return DaysFromCivil(year, month, day);
}

// Reads the command line; prints the usage and gives nothing when it is not usable.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  std::optional<std::int64_t> end_day = ParseDate("today");
  bool usable = argc > 1;
  for (int i = 1; i < argc && usable; ++i) {
    const std::string_view arg = argv[i];
    const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
    const char* first = value.data();
    const char* last = value.data() + value.size();
    if (arg == "--size") {
      const auto size = ParseSize(value);
      usable = size && *size != 0;
      options.size = size.value_or(0);
      ++i;
    } else if (arg == "--seed") {
      auto result = std::from_chars(first, last, options.seed);
      usable = result.ec == std::errc() && result.ptr == last && first != last;
      ++i;
    } else if (arg == "--end-date") {
      end_day = ParseDate(value);
      usable = end_day.has_value();
      ++i;
    } else if (arg == "--days") {
      auto result = std::from_chars(first, last, options.days);
      usable = result.ec == std::errc() && result.ptr == last && options.days != 0;
      ++i;
    } else if (arg == "--density") {
      usable = value == "plain" || value == "rich";
      options.rich = value == "rich";
      ++i;
    } else if (!arg.starts_with("--") && options.output.empty()) {
      options.output = arg;
    } else {
      usable = false;
    }
  }
  if (!usable || options.size == 0 || options.output.empty() || !end_day) {
    std::fputs(kUsage.data(), stderr);
    return std::nullopt;
  }
  options.end_day = *end_day;
  return options;
}

// Buffered output that writes the file in large blocks.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file), buffer_(kBlock + 4096) {}

  // Appends bytes.
  void Put(std::string_view text) {
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }
  // Appends one byte.
  void Put(char c) { buffer_[used_++] = c; }
  // Appends a number from 0 to 99 as two digits.
  void TwoDigits(int n) {
    Put(static_cast<char>('0' + n / 10));
    Put(static_cast<char>('0' + n % 10));
  }
  // Appends a number without leading zeros.
  void Number(unsigned n) {
    char digits[12];
    auto result = std::to_chars(digits, digits + sizeof digits, n);
    Put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }
  // Ends the line with CR LF and writes out a full block; no line is longer than the slack.
  void EndLine() {
    Put("\r\n");
    if (used_ >= kBlock) Drain();
  }
  // Writes out what is buffered; false when the file could not be written.
  bool Drain() {
    if (used_ != 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) ok_ = false;
    written_ += used_;
    used_ = 0;
    return ok_;
  }
  // Bytes handed to this output so far, buffered ones included.
  std::uint64_t total() const { return written_ + used_; }

 private:
  static constexpr std::size_t kBlock = 4 << 20;
  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  bool ok_ = true;
};

constexpr std::array<std::string_view, 96> kFirstNames = {
    "JAMES",    "JOHN",      "ROBERT",  "MICHAEL",     "WILLIAM",   "DAVID",    "RICHARD",
    "CHARLES",  "JOSEPH",    "THOMAS",  "CHRISTOPHER", "DANIEL",    "PAUL",     "MARK",
    "DONALD",   "GEORGE",    "KENNETH", "STEVEN",      "EDWARD",    "BRIAN",    "RONALD",
    "ANTHONY",  "KEVIN",     "JASON",   "MATTHEW",     "GARY",      "TIMOTHY",  "JOSE",
    "LARRY",    "JEFFREY",   "FRANK",   "SCOTT",       "ERIC",      "STEPHEN",  "ANDREW",
    "RAYMOND",  "GREGORY",   "JOSHUA",  "JERRY",       "DENNIS",    "WALTER",   "PATRICK",
    "PETER",    "HAROLD",    "DOUGLAS", "HENRY",       "CARL",      "ARTHUR",   "MARY",
    "PATRICIA", "LINDA",     "BARBARA", "ELIZABETH",   "JENNIFER",  "MARIA",    "SUSAN",
    "MARGARET", "DOROTHY",   "LISA",    "NANCY",       "KAREN",     "BETTY",    "HELEN",
    "SANDRA",   "DONNA",     "CAROL",   "RUTH",        "SHARON",    "MICHELLE", "LAURA",
    "SARAH",    "KIMBERLY",  "DEBORAH", "JESSICA",     "SHIRLEY",   "CYNTHIA",  "ANGELA",
    "MELISSA",  "BRENDA",    "AMY",     "ANNA",        "REBECCA",   "VIRGINIA", "KATHLEEN",
    "PAMELA",   "MARTHA",    "DEBRA",   "AMANDA",      "STEPHANIE", "CAROLYN",  "CHRISTINE",
    "JANET",    "CATHERINE", "FRANCES", "ANN",         "JOYCE"};

constexpr std::array<std::string_view, 96> kLastNames = {
    "SMITH",     "JOHNSON", "WILLIAMS",  "JONES",     "BROWN",    "DAVIS",      "MILLER",
    "WILSON",    "MOORE",   "TAYLOR",    "ANDERSON",  "THOMAS",   "JACKSON",    "WHITE",
    "HARRIS",    "MARTIN",  "THOMPSON",  "GARCIA",    "MARTINEZ", "ROBINSON",   "CLARK",
    "RODRIGUEZ", "LEWIS",   "LEE",       "WALKER",    "HALL",     "ALLEN",      "YOUNG",
    "HERNANDEZ", "KING",    "WRIGHT",    "LOPEZ",     "HILL",     "SCOTT",      "GREEN",
    "ADAMS",     "BAKER",   "GONZALEZ",  "NELSON",    "CARTER",   "MITCHELL",   "PEREZ",
    "ROBERTS",   "TURNER",  "PHILLIPS",  "CAMPBELL",  "PARKER",   "EVANS",      "EDWARDS",
    "COLLINS",   "STEWART", "SANCHEZ",   "MORRIS",    "ROGERS",   "REED",       "COOK",
    "MORGAN",    "BELL",    "MURPHY",    "BAILEY",    "RIVERA",   "COOPER",     "RICHARDSON",
    "COX",       "HOWARD",  "WARD",      "TORRES",    "PETERSON", "GRAY",       "RAMIREZ",
    "JAMES",     "WATSON",  "BROOKS",    "KELLY",     "SANDERS",  "PRICE",      "BENNETT",
    "WOOD",      "BARNES",  "ROSS",      "HENDERSON", "COLEMAN",  "JENKINS",    "PERRY",
    "POWELL",    "LONG",    "PATTERSON", "HUGHES",    "FLORES",   "WASHINGTON", "BUTLER",
    "SIMMONS",   "FOSTER",  "GONZALES",  "BRYANT",    "O'BRIEN"};

// Handles of callers who do not give a real name; the last carries a code page 437 letter.
constexpr std::array<std::string_view, 24> kHandles = {
    "NIGHT HAWK",   "THE WIZARD",  "DARK KNIGHT",  "CAPTAIN ZAP",   "MODEM MAN",
    "BYTE RIDER",   "SILVER FOX",  "IRON EAGLE",   "LONE WOLF",     "THE PROFESSOR",
    "DR. DOS",      "PHREAK SHOW", "STAR GAZER",   "BLUE THUNDER",  "COLD STEEL",
    "RED BARON",    "GHOST RIDER", "SPARKY",       "MAD HATTER",    "THE SHADOW",
    "DEEP THOUGHT", "ZERO COOL",   "PIXEL PUSHER", "REN\x90 DUBOIS"};

constexpr std::array<std::string_view, 40> kFiles = {
    "GAMES.ZIP",    "NEWS.TXT",     "ANSIART.ZIP",  "MODEMFAQ.TXT", "QWKREAD.ZIP", "CHESS21.ZIP",
    "FONTS.ZIP",    "GIFVIEW3.ZIP", "TAXES94.ZIP",  "RECIPES.TXT",  "SHAREW.LST",  "ALLFILES.ZIP",
    "STARFLT.ZIP",  "BBSLIST.TXT",  "VIRSCAN.ZIP",  "MUSIC.MOD",    "SPACE.GIF",   "PLANETS.GIF",
    "DISKUTIL.ZIP", "EDITOR2.ZIP",  "HAMRADIO.TXT", "CATS.GIF",     "PUZZLE.ZIP",  "TERM19.ZIP",
    "DOSUTIL.ZIP",  "MENUS.ZIP",    "GOLF.ZIP",     "SOLITR.ZIP",   "CHECKBK.ZIP", "WEATHER.TXT",
    "LYRICS.TXT",   "BASICPRG.ZIP", "PASCAL.ZIP",   "CLIPART.ZIP",  "ASTRO.ZIP",   "MAZE.ZIP",
    "NEWFILES.TXT", "UNZIP.EXE",    "SCREENS.ZIP",  "TREK.ZIP"};

constexpr std::array<std::string_view, 10> kDoors = {
    "TW2002", "LORD",   "STARLANES", "BLACKJACK", "DRAGONKEEP",
    "TRIVIA", "GALAXY", "POKER",     "BRE",       "OOII"};

constexpr std::array<std::string_view, 5> kDoorPaths = {
    "C:\\DOORS\\LORD.BAT", "C:\\DOORS\\TW2002\\TW.BAT", "D:\\GAMES\\POKER.BAT",
    "C:\\DOORS\\TRIVIA.BAT", "C:\\BBS\\DOORS\\GALAXY.BAT"};

constexpr std::array<std::string_view, 12> kSubjects = {
    "Looking for a 14.4 modem", "Meeting on Saturday",  "Game tips",
    "Welcome aboard",           "Thanks for the files", "Need help with my config",
    "For sale: 386 board",      "Re: upload ratios",    "Happy birthday",
    "Tournament results",       "Printer problem",      "Anyone still playing?"};

// Lines of an open session that hold none of the keywords the scanner counts.
constexpr std::array<std::string_view, 22> kNoise = {"Scanned for new mail",
                                                     "Viewed user list",
                                                     "Displayed system information",
                                                     "Changed terminal settings",
                                                     "Joined conference 2",
                                                     "Joined conference 5",
                                                     "Searched files for *.GIF",
                                                     "Listed new files since last call",
                                                     "Changed file area to 4",
                                                     "Changed file area to 11",
                                                     "Viewed file NEWS.TXT",
                                                     "Transfer aborted by caller",
                                                     "Protocol selected: Zmodem",
                                                     "Checked time left",
                                                     "Left comment to sysop",
                                                     "Time limit warning issued",
                                                     "Changed password",
                                                     "Paged sysop, no answer",
                                                     "Voted in poll 3",
                                                     "Listed callers today",
                                                     "Read 17 messages in MAIN",
                                                     "Tagged 3 files for transfer"};

// Lines between two sessions, written by the board while no caller is on.
constexpr std::array<std::string_view, 4> kIdle = {
    "Waiting for caller", "Modem reset", "Event NIGHTLY started", "Event NIGHTLY finished"};

// One caller of the board.
struct Caller {
  std::string name;
  bool has_called = false;
};

// Builds the pool of callers; about one in ten uses a handle.
std::vector<Caller> MakePool(Random& random, std::size_t count) {
  std::vector<Caller> pool;
  pool.reserve(count);
  while (pool.size() < count) {
    Caller caller;
    if (random.PerMille(100)) {
      caller.name = kHandles[random.Below(kHandles.size())];
    } else {
      caller.name = kFirstNames[random.Below(kFirstNames.size())];
      caller.name += ' ';
      caller.name += kLastNames[random.Below(kLastNames.size())];
    }
    pool.push_back(std::move(caller));
  }
  return pool;
}

// Picks a caller, the regulars at the front of the pool far more often than the rest.
std::size_t PickCaller(Random& random, std::size_t pool_size) {
  const std::uint32_t a = random.Below(static_cast<std::uint32_t>(pool_size));
  const std::uint32_t b = random.Below(static_cast<std::uint32_t>(pool_size));
  return a < b ? a : b;
}

// Writes the time of day given in minutes after midnight as HH:MM.
void PutTime(Output& out, unsigned minutes) {
  out.TwoDigits(static_cast<int>(minutes / 60 % 24));
  out.Put(':');
  out.TwoDigits(static_cast<int>(minutes % 60));
}

// Where each kind of event ends on a roll from 0 to 999; the rest are noise lines.
struct EventMix {
  std::uint32_t download, upload, message, door, mail_door, cd_rom, chat;
};

// How often callers do each thing on a typical board.
constexpr EventMix kPlainMix = {220, 270, 400, 480, 500, 515, 525};
// Fewer transfers and messages, far more doors, mail doors, CD-ROM browsing and chats: with
// the session's own lines about 10 % of all lines hold one of grep's keywords and 20 % none.
constexpr EventMix kRichMix = {90, 110, 147, 420, 560, 650, 706};

// Writes one event line of an open session, picked by how often callers do each thing.
void PutEvent(Output& out, Random& random, const std::vector<Caller>& pool, const EventMix& mix) {
  const std::uint32_t roll = random.Below(1000);
  if (roll < mix.download) {
    out.Put("Downloaded file ");
    out.Put(kFiles[random.Below(kFiles.size())]);
  } else if (roll < mix.upload) {
    out.Put("Uploaded file ");
    out.Put(kFiles[random.Below(kFiles.size())]);
  } else if (roll < mix.message) {
    out.Put("Entered message to ");
    const std::uint32_t to = random.Below(10);
    out.Put(to < 5   ? std::string_view("ALL")
            : to < 7 ? std::string_view("SYSOP")
                     : std::string_view(pool[random.Below(pool.size())].name));
    if (random.PerMille(400)) {
      out.Put(" re: ");
      out.Put(kSubjects[random.Below(kSubjects.size())]);
    }
  } else if (roll < mix.door) {
    out.Put("Executed door: ");
    if (random.PerMille(150))
      out.Put(kDoorPaths[random.Below(kDoorPaths.size())]);
    else
      out.Put(kDoors[random.Below(kDoors.size())]);
  } else if (roll < mix.mail_door) {
    out.Put("Entered OrlMail door");
  } else if (roll < mix.cd_rom) {
    out.Put("Browsed CD-ROM volume ");
    out.Number(random.Below(12) + 1);
  } else if (roll < mix.chat) {
    out.Put("Requested chat with sysop");
    if (random.PerMille(400)) {
      out.EndLine();
      out.Put("Chat started");
      out.EndLine();
      out.Put("Chat ended");
    }
  } else {
    out.Put(kNoise[random.Below(kNoise.size())]);
  }
  out.EndLine();
}

// The board's eight lines, answered in order like a hunt group: a call goes to the first
// free node, or to the one that frees up first when all are busy.
struct Nodes {
  std::array<std::uint64_t, 8> free_from{};  // minute of the whole log when each node frees

  // The node (0 to 7) that answers a call at minute `now`.
  std::size_t Answer(std::uint64_t now) const {
    std::size_t best = 0;
    for (std::size_t i = 0; i < free_from.size(); ++i) {
      if (free_from[i] <= now) return i;
      if (free_from[i] < free_from[best]) best = i;
    }
    return best;
  }
};

// Writes one session: separator, "logged on" line, events and (nearly always) "logged off".
// `now` is the call's minute from the log's first day on, `day` its date in days since 1970.
void PutSession(Output& out, Random& random, std::vector<Caller>& pool, Nodes& nodes,
                const EventMix& mix, std::int64_t day, std::uint64_t now) {
  const unsigned minute = static_cast<unsigned>(now % 1440);
  const std::size_t node = nodes.Answer(now);
  // Now and then a new caller joins the pool in place of one who no longer calls.
  if (random.PerMille(8)) {
    const std::size_t leaving = pool.size() / 2 + random.Below(pool.size() / 2);
    pool[leaving] = MakePool(random, 1).front();
  }
  const std::size_t who = PickCaller(random, pool.size());
  Caller& caller = pool[who];
  const bool new_user = !caller.has_called;
  caller.has_called = true;

  static constexpr std::array<std::string_view, 10> kSpeeds = {
      "2400", "9600", "9600", "14400", "14400", "14400E", "14400", "28800", "28800", "33600"};
  static constexpr std::array<std::string_view, 4> kGraphics = {"ANSI", "ANSI", "ASCII",
                                                                "RIPScrip"};
  const CivilDate date = CivilFromDays(day);

  out.Put(std::string_view("****************************************", 40));
  out.EndLine();
  out.Put(caller.name);
  out.Put(" logged on at ");
  out.TwoDigits(date.month);
  out.Put('/');
  out.TwoDigits(date.day);
  out.Put('/');
  out.TwoDigits(date.year % 100);
  out.Put(' ');
  PutTime(out, minute);
  out.Put(" at ");
  out.Put(kSpeeds[random.Below(kSpeeds.size())]);
  out.Put(" baud on Node ");
  out.Number(static_cast<unsigned>(node + 1));
  out.EndLine();

  std::uint32_t bad_passwords = random.PerMille(40) ? 1 + random.Below(2) : 0;
  while (bad_passwords-- != 0) {
    out.Put("Incorrect password entered");
    out.EndLine();
  }
  if (new_user) {
    out.Put("NEW USER");
    out.EndLine();
    if (random.PerMille(700)) {
      out.Put("Questionnaire answered");
      out.EndLine();
    }
    if (random.PerMille(300)) {
      out.Put("Callback verified");
      out.EndLine();
    }
  }
  if (random.PerMille(960)) {
    out.Put("User selected ");
    out.Put(kGraphics[random.Below(kGraphics.size())]);
    out.Put(" graphics mode");
    out.EndLine();
  }
  if (random.PerMille(300)) {
    out.Put("Read Bulletin ");
    out.Number(1 + random.Below(9));
    out.EndLine();
  }
  if (random.PerMille(120)) {
    out.Put("Read the newsletter");
    out.EndLine();
  }

  // Most calls are short, a few go on for a long time.
  std::uint32_t events = random.Below(12);
  if (random.PerMille(200)) events += random.Below(40);
  for (std::uint32_t i = 0; i < events; ++i) PutEvent(out, random, pool, mix);

  const std::uint32_t ending = random.Below(1000);
  if (ending < 30) {
    out.Put("Loss of carrier detected!");
    out.EndLine();
  } else if (ending < 45) {
    out.Put("Keyboard input time exceeded");
    out.EndLine();
  }
  const unsigned length = 1 + events * 2 + random.Below(10);
  nodes.free_from[node] = now + length;
  if (ending >= 45 && ending < 48) return;  // the board went down: no "logged off" line
  out.Put(caller.name);
  out.Put(" logged off at ");
  PutTime(out, minute + length);
  out.EndLine();

  if (random.PerMille(30)) {
    out.Put(kIdle[random.Below(kIdle.size())]);
    out.EndLine();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) return 2;
  std::FILE* file = std::fopen(options->output.c_str(), "wb");
  if (file == nullptr) {
    std::perror(options->output.c_str());
    return 1;
  }
  Random random{options->seed * 0x2545F4914F6CDD1DULL + 0x1234567ULL};
  std::vector<Caller> pool = MakePool(random, 400);
  Output out(file);
  Nodes nodes;

  // A session's place in time follows from how much of the log has been written, so the
  // sessions are in order and spread evenly over the days, whatever the size.
  const std::uint64_t span_minutes = static_cast<std::uint64_t>(options->days) * 1440;
  const std::int64_t first_day = options->end_day - static_cast<std::int64_t>(options->days) + 1;
  while (out.total() < options->size) {
    const double fraction = static_cast<double>(out.total()) / static_cast<double>(options->size);
    const auto at = static_cast<std::uint64_t>(fraction * static_cast<double>(span_minutes));
    const EventMix& mix = options->rich ? kRichMix : kPlainMix;
    PutSession(out, random, pool, nodes, mix, first_day + static_cast<std::int64_t>(at / 1440), at);
  }
  const bool written = out.Drain();
  if (std::fclose(file) != 0 || !written) {
    std::perror(options->output.c_str());
    return 1;
  }
  return 0;
}
