#pragma once
// A moment as a restart measures it: on the wall clock, which stamps the
// files and which NTP or an administrator may set an hour forward or back at
// any time (at boot most often), and on the boot's own clock (CLOCK_BOOTTIME:
// never set, running through a suspend), with the boot it belongs to. How long
// ago a moment of this boot was is read on the boot clock, so a clock set
// between two runs neither ages an answer left standing nor makes a request
// dropped while the server was down look old; a moment of another boot has
// only the wall clock to go by.
#include <cstdint>
#include <string>
#include <vector>

namespace quorlen {

struct TBootMoment {
  std::int64_t wall = 0;  // nanoseconds, CLOCK_REALTIME
  std::int64_t boot = 0;  // nanoseconds, CLOCK_BOOTTIME
  std::string bootId;     // empty: unknown, compared on the wall clock

  // Now. QUORLEN_TEST_WALL_CLOCK_OFFSET_S (seconds, signed) moves the wall
  // clock this reads, as a clock set between two runs would (tests).
  static TBootMoment Now();

  // How long after `earlier` this moment is: on the boot clock where both
  // are of one boot, else on the wall clock (negative when that was set back).
  std::int64_t Since(const TBootMoment& earlier) const;
  // A wall time a moment ago (a file's stamp), as a moment of this boot:
  // on the boot clock as long before this moment as it is on the wall clock
  // (of no boot when that puts it before this boot began).
  TBootMoment At(std::int64_t wallTime) const;
  // Where `earlier` lies on this moment's wall clock, which may have been set since.
  std::int64_t WallOf(const TBootMoment& earlier) const { return wall - Since(earlier); }

  bool operator==(const TBootMoment&) const = default;
};

// The moment as the fields of a line ("<wall> <boot> <boot id>", the boot id
// "-" when unknown) and back; false for anything else.
std::string BootMomentFields(const TBootMoment& moment);
bool ParseBootMomentFields(const std::string& wall, const std::string& boot, const std::string& bootId,
                           TBootMoment& moment);
// The fields of a line of the server's restart files, split at each space
// (an empty field where two meet).
std::vector<std::string> LineFields(const std::string& line);
// A whole decimal number of nanoseconds, no sign; false for anything else.
bool ParseNanoseconds(const std::string& text, std::int64_t& value);

}  // namespace quorlen
