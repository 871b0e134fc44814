#pragma once

#include <ctime>
#include <string>

namespace kavlor::testing {

// The separator line of 40 "*" that starts each session, with its line end.
inline const std::string kSeparatorLine = std::string(40, '*') + "\r\n";

// The date, as the BBS writes it in a "logged on" line (MM/DD/YY), of days_ago days back.
inline std::string LogDate(int days_ago) {
  std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days_ago) * 24 * 60 * 60;
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char text[16];
  std::strftime(text, sizeof text, "%m/%d/%y", &local);
  return text;
}

// One caller session of the log, from its separator to its "logged off" line.
inline std::string Session(const std::string& name, const std::string& date,
                           const std::string& events = "") {
  return kSeparatorLine + name + " logged on at " + date + " 21:05 at 2400 baud on Node 1\r\n" +
         name + " selected ANSI graphics mode\r\n" + events + name + " logged off at 21:47\r\n";
}

}  // namespace kavlor::testing
