#pragma once
// Card swipes as card readers deliver them: one line of keyboard text with
// track 1 ('B', account, '^', name, '^', expiry YYMM, ...), track 2 (account,
// '=', expiry YYMM, ...) or both, each with or without its sentinels, and with
// the reader's line ends turned into '|' by the receiving edit box. The
// parser also records which sentinel characters it actually found, so the
// server's setup can detect a reader's sentinels from a test swipe.
#include <string>

namespace quorlen {

class TCCUtil {
 public:
  // Reads the installation's preferred track ("DEFAULTTRACK" of the server
  // settings) once; later changes of the file do not reach this object.
  TCCUtil();

  // Parses a swipe into the fields below; every field is cleared first, and
  // stays empty when the parse fails. Never throws.
  bool ParseSwipe(const std::string& swipe);
  // Empties the parsed fields.
  void Clear();

  std::string SwipeText;  // the swipe being parsed, upper-cased
  const std::string Track1StartSentinel = "%";
  const std::string Track1EndSentinel = "?";
  const std::string Track2StartSentinel = ";";
  const std::string Track2EndSentinel = "?";

  std::string DefaultTrackData;  // the preferred track, or the only one present
  std::string Track1Data;        // without sentinels and '|'
  std::string Track1StartChar;   // zero or one character found before track 1
  std::string Track1EndChar;
  std::string Track2StartChar;
  std::string Track2EndChar;
  std::string Track2Data;
  std::string Account;  // without blanks and sentinels
  std::string ExpMonth;
  std::string ExpYear;
  std::string CardholderName;

  // Helpers of the parsers, public for their tests.
  static int CountChar(const std::string& text, char c);
  // Position (from 1) of the n-th c among all characters but the last; 0 when
  // there are fewer.
  static int NthCharPos(const std::string& text, char c, int n);

 private:
  bool ParseTrack1First();
  bool ParseTrack2First();
  bool ParseTrack1Only();
  bool ParseTrack2Only();
  bool ParseTrack2AccountOnly();
  bool ParseKeyedAccount();
  std::string StripSentinels(const std::string& text) const;
  void NameAndExpiryFromTrack1();
  void ExpiryFromTrack2();
  bool FinishTrack1();
  bool FinishTrack2();
  bool FinishBothTracks();

  int defaultTrack_ = 1;
};

// Track 2 of a swipe; empty when the swipe has none or does not parse.
std::string GetTrack2(const std::string& swipe);
// The installation's preferred track of a swipe, without the sentinel
// characters the server settings name.
std::string SwipeTrackData(const std::string& swipe);
// Removes every character of the server settings' track-1 and track-2
// sentinel texts ("TRACK1SENTINAL", "TRACK2SENTINAL" of "CCTRACK").
std::string RemoveTrackSentinalCharacters(const std::string& swipe);

}  // namespace quorlen
