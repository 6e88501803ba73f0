/*
 * Turns one line of card reader or keyboard text into account, expiry, name and track fields.
 * ParseSwipe upper-cases the line, looks for '^' and '=' and their order, and hands over to the
 * parser for that form; a line with neither is treated as a bare account. The parsers read the
 * shared SwipeText and write the public fields, so each parse replaces the result of the last.
 * Sentinels are recorded from the raw tracks before they are stripped, and that order must hold.
 * GetTrack2 and SwipeTrackData each run a throwaway parser and return one track from it.
 */
#include "common/cards/cc_util.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "common/settings/monitor_setup.h"

namespace quorlen {

namespace {

// Sub-text from 1-based position p with length n: p below 1 counts as 1, an
// empty result for n <= 0 or p past the end, cut at the end of the text.
std::string Copy(const std::string& s, long p, long n) {
  if (p < 1) p = 1;
  // Both tests must precede the casts: a negative n cast to size_t would take the whole rest of
  // the text, and a start well past the end would make substr throw.
  if (n <= 0 || p > static_cast<long>(s.size())) return "";
  return s.substr(static_cast<size_t>(p - 1), static_cast<size_t>(n));
}

// Gives the 1-based position of the first c, or 0 when it is absent; callers test for > 0 and pass
// the result straight to Copy, where a length of 0 yields an empty text.
long Pos(char c, const std::string& s) {
  const auto at = s.find(c);
  return at == std::string::npos ? 0 : static_cast<long>(at) + 1;
}

std::string Without(const std::string& s, char c) { return RemoveCharacter(s, c); }

}  // namespace

// An exception while reading the settings leaves this constructor, outside the try block of
// ParseSwipe. Where both tracks are present, 1 selects track 1 and every other value track 2.
TCCUtil::TCCUtil() {
  const TMonitorSetup setup;
  defaultTrack_ = setup.DefaultTrack;
}

int TCCUtil::CountChar(const std::string& text, char c) {
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

int TCCUtil::NthCharPos(const std::string& text, char c, int n) {
  int seen = 0;
  // Writing i + 1 < size() instead of i < size() - 1 avoids the unsigned wrap on an empty text. In
  // "^A^" the first '^' is found at 1, but asking for the second gives 0 because it is the last
  // character.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == c && ++seen == n) return static_cast<int>(i) + 1;
  }
  return 0;
}

// SwipeText is left alone, so the upper-cased input is still there after a failed parse.
void TCCUtil::Clear() {
  DefaultTrackData.clear();
  Track1Data.clear();
  Track1StartChar.clear();
  Track1EndChar.clear();
  Track2StartChar.clear();
  Track2EndChar.clear();
  Track2Data.clear();
  Account.clear();
  ExpMonth.clear();
  ExpYear.clear();
  CardholderName.clear();
}

bool TCCUtil::ParseSwipe(const std::string& swipe) {
  SwipeText.clear();
  Clear();
  if (swipe.empty()) return false;
  try {
    SwipeText = swipe;
    // Plain ASCII upper-casing: readers send 7-bit text, and a byte above 127
    // is kept as it came.
    for (char& ch : SwipeText) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    // Track 1 separates its parts with '^' and track 2 with '=', so the first of each shows which
    // tracks are present, and the smaller position shows which was sent first.
    const long caret = Pos('^', SwipeText);
    const long equals = Pos('=', SwipeText);
    bool ok;
    if (caret > 0 && equals > 0) {
      ok = caret < equals ? ParseTrack1First() : ParseTrack2First();
    } else if (caret > 0) {
      ok = ParseTrack1Only();
    } else if (equals > 0) {
      ok = ParseTrack2Only();
    } else if (SwipeText.compare(0, 1, Track2StartSentinel, 0, 1) == 0 &&
               SwipeText.find(Track2EndSentinel[0]) != std::string::npos) {
      ok = ParseTrack2AccountOnly();
    } else {
      ok = ParseKeyedAccount();
    }
    // A parser may have filled the account or a track before it failed; clearing here keeps a
    // partial result from reaching the caller.
    if (!ok) Clear();
    return ok;
  } catch (const std::exception&) {
    Clear();
    return false;
  }
}

// Removes these characters wherever they stand, not just at the ends. It must run after
// FinishTrack1 and FinishTrack2, which need the sentinels still in place.
std::string TCCUtil::StripSentinels(const std::string& text) const {
  std::string s = Without(text, '|');
  s = Without(s, Track1StartSentinel[0]);
  s = Without(s, Track1EndSentinel[0]);
  s = Without(s, Track2StartSentinel[0]);
  s = Without(s, Track2EndSentinel[0]);
  return s;
}

// In "%B4111^DOE/J^2512?" the carets are at 7 and 13: the name is the 5 characters from 8, the
// year "25" starts at 14 and the month "12" at 16.
void TCCUtil::NameAndExpiryFromTrack1() {
  const int first = NthCharPos(SwipeText, '^', 1);
  const int second = NthCharPos(SwipeText, '^', 2);
  CardholderName = Trim(Copy(SwipeText, first + 1, second - first - 1));
  ExpYear = Copy(SwipeText, second + 1, 2);
  ExpMonth = Copy(SwipeText, second + 3, 2);
}

// Year comes before month on the track: "=2512" gives ExpYear "25" and ExpMonth "12". Neither is
// checked as a date here.
void TCCUtil::ExpiryFromTrack2() {
  const int equals = NthCharPos(SwipeText, '=', 1);
  ExpYear = Copy(SwipeText, equals + 1, 2);
  ExpMonth = Copy(SwipeText, equals + 3, 2);
}

// Which characters stood before and after track 1: its format code 'B' means
// the reader sent no start sentinel. An empty track part means the two tracks
// could not be told apart, and the parse fails.
bool TCCUtil::FinishTrack1() {
  if (Track1Data.empty()) return false;
  Track1StartChar = Track1Data[0] == 'B' ? "" : Track1Data.substr(0, 1);
  // The last character counts as an end sentinel only when a start sentinel was found; otherwise
  // it is taken as track data.
  Track1EndChar = Track1StartChar.empty() ? "" : Track1Data.substr(Track1Data.size() - 1);
  return true;
}

bool TCCUtil::FinishTrack2() {
  if (Track2Data.empty()) return false;
  // Track 2 has no format code and starts with the account, so a leading digit means that no start
  // sentinel was sent.
  Track2StartChar = IsDigitKey(Track2Data[0]) ? "" : Track2Data.substr(0, 1);
  Track2EndChar = Track2StartChar.empty() ? "" : Track2Data.substr(Track2Data.size() - 1);
  return true;
}

bool TCCUtil::ParseTrack1First() {
  const long b = Pos('B', SwipeText);
  Account = Without(Copy(SwipeText, b + 1, Pos('^', SwipeText) - b - 1), ' ');
  const bool lineEnds = CountChar(SwipeText, '|') >= 2;
  // With two or more '|' the first line end divides the tracks, otherwise the first '?' does. When
  // there is no '?' either, split is 0, Track1Data stays empty and FinishTrack1 fails the parse.
  const long split = Pos(lineEnds ? '|' : '?', SwipeText);
  Track1Data = Copy(SwipeText, 1, split);
  Track2Data = Copy(SwipeText, split, static_cast<long>(SwipeText.size()));
  DefaultTrackData = defaultTrack_ == 1 ? Track1Data : Track2Data;
  NameAndExpiryFromTrack1();
  return FinishBothTracks();
}

// The common end of the two-track forms: the line separators go, each track is
// checked, and the sentinels leave the account and the tracks.
bool TCCUtil::FinishBothTracks() {
  // The '|' must go first, or FinishTrack1 and FinishTrack2 would record it as a sentinel
  // character.
  Track1Data = Without(Track1Data, '|');
  Track2Data = Without(Track2Data, '|');
  if (!FinishTrack1() || !FinishTrack2()) return false;
  Account = StripSentinels(Account);
  Track1Data = StripSentinels(Track1Data);
  Track2Data = StripSentinels(Track2Data);
  DefaultTrackData = StripSentinels(DefaultTrackData);
  return true;
}

bool TCCUtil::ParseTrack2First() {
  // Everything before '=' is taken, so a leading ';' is still in the account until
  // FinishBothTracks strips it.
  Account = Without(Copy(SwipeText, 1, Pos('=', SwipeText) - 1), ' ');
  const long end = static_cast<long>(SwipeText.size());
  if (CountChar(SwipeText, '|') < 2) {
    Track2Data = Copy(SwipeText, 1, Pos('?', SwipeText));
    Track1Data = Copy(SwipeText, Pos(Track1StartSentinel[0], SwipeText), end);
  } else {
    const long bar = Pos('|', SwipeText);
    Track2Data = Copy(SwipeText, 1, bar);
    Track1Data = Copy(SwipeText, bar, end);
  }
  DefaultTrackData = defaultTrack_ == 1 ? Track1Data : Track2Data;
  const int first = NthCharPos(SwipeText, '^', 1);
  const int second = NthCharPos(SwipeText, '^', 2);
  CardholderName = Trim(Copy(SwipeText, first + 1, second - first - 1));
  // The name exists only on track 1, but the expiry is taken from track 2, which came first in
  // this form.
  ExpiryFromTrack2();
  return FinishBothTracks();
}

bool TCCUtil::ParseTrack1Only() {
  const long b = Pos('B', SwipeText);
  Account = Without(Copy(SwipeText, b + 1, Pos('^', SwipeText) - b - 1), ' ');
  Track1Data = SwipeText;
  Track2Data.clear();
  NameAndExpiryFromTrack1();
  // The only track present becomes the default track, whatever the setting prefers. The copy still
  // holds '|' and sentinels, which StripSentinels removes below.
  DefaultTrackData = Track1Data;
  Track1Data = Without(Track1Data, '|');
  if (!FinishTrack1()) return false;
  Track2StartChar.clear();
  Track2EndChar.clear();
  Account = StripSentinels(Account);
  Track1Data = StripSentinels(Track1Data);
  DefaultTrackData = StripSentinels(DefaultTrackData);
  return true;
}

bool TCCUtil::ParseTrack2Only() {
  Account = Without(Copy(SwipeText, 1, Pos('=', SwipeText) - 1), ' ');
  Track1Data.clear();
  Track2Data = SwipeText;
  CardholderName.clear();
  ExpiryFromTrack2();
  DefaultTrackData = Track2Data;
  Track2Data = Without(Track2Data, '|');
  Track1StartChar.clear();
  Track1EndChar.clear();
  // Has to see the track before the stripping below, since it reads the sentinels from its first
  // and last characters.
  if (!FinishTrack2()) return false;
  Account = StripSentinels(Account);
  Track2Data = StripSentinels(Track2Data);
  DefaultTrackData = StripSentinels(DefaultTrackData);
  return true;
}

bool TCCUtil::ParseTrack2AccountOnly() {
  std::string s = Without(SwipeText, Track2StartSentinel[0]);
  s = Without(s, Track2EndSentinel[0]);
  s = Without(s, ' ');
  s = Without(s, '|');
  Clear();
  // The length is judged after sentinels, blanks and '|' are gone; outside 13 to 16 characters the
  // fields stay empty, as Clear has just left them.
  if (s.size() < 13 || s.size() > 16) return false;
  DefaultTrackData = s;
  Account = s;
  return true;
}

bool TCCUtil::ParseKeyedAccount() {
  const std::string s = Without(SwipeText, ' ');
  Clear();
  if (s.size() < 13 || s.size() > 16) return false;
  // DefaultTrackData stays empty because no track was read, so SwipeTrackData gives an empty text
  // for a typed account.
  Account = s;
  return true;
}

std::string GetTrack2(const std::string& swipe) {
  TCCUtil parser;
  // The result can be ignored: a failed parse leaves Track2Data empty, which is the answer wanted
  // here.
  parser.ParseSwipe(swipe);
  return parser.Track2Data;
}

std::string SwipeTrackData(const std::string& swipe) {
  TCCUtil parser;
  parser.ParseSwipe(swipe);
  return RemoveTrackSentinalCharacters(parser.DefaultTrackData);
}

std::string RemoveTrackSentinalCharacters(const std::string& swipe) {
  std::string text = swipe;
  try {
    const TMonitorSetup setup;
    for (const char c : setup.Track1Sentinal) text = Without(text, c);
    for (const char c : setup.Track2Sentinal) text = Without(text, c);
  } catch (const std::exception& e) {
    // The error is logged, not passed on; the caller gets the text with whatever had been removed
    // by then, or unchanged if the settings could not be read.
    TransactLog(true, 0, std::string("ERROR: RemoveTrackSentinalCharacters- ") + e.what());
  }
  return text;
}

}  // namespace quorlen
