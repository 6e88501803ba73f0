// One database writer of the benchmark: opens the database, fetches the
// card-data key, waits for the common start and stores its rows one by one,
// each as the writer kind stores a completed transaction. Prints what it
// stored (as its kind reported it) and when:
//
//   stored N failed F begin NS end NS longest NS
//
// (monotonic clock, shared by the processes of the machine).
//
//   bench_db_writer --kind KIND --database FILE --writer N --rows K --seed S --start-at NS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "FZCom/storage/tran_history.h"
#include "KDRCom/storage/transaction_row.h"
#include "bench/db_rows.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "linkservers/support/videre_binding.h"

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The programs that store transaction rows, by the name the benchmark gives.
// KdrCom's AddRecordData and FennickCom's AddRecord are the one insert with
// their writer's data and the local servers' busy rule, on the benchmark's
// database instead of the installation's.
struct TWriterKind {
  std::string_view name;
  bool (*insert)(TQVDatabase& database, const TQVTransactionValues& values);
};

constexpr TWriterKind kWriterKinds[] = {
    {"server", [](TQVDatabase& database, const TQVTransactionValues& values) {
       return database.InsertTransaction(values);
     }},
    {"kdrcom", [](TQVDatabase& database, const TQVTransactionValues& values) {
       database.SetRetryPolicy(kLocalServerBusyRule);
       return database.InsertTransaction(values, KdrComRowWriter());
     }},
    {"fennickcom", [](TQVDatabase& database, const TQVTransactionValues& values) {
       database.SetRetryPolicy(kLocalServerBusyRule);
       return database.InsertTransaction(values, FennickComRowWriter());
     }},
};

const TWriterKind* FindKind(std::string_view name) {
  for (const TWriterKind& kind : kWriterKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

struct TArguments {
  const TWriterKind* kind = nullptr;
  std::string database;
  int writer = 0;
  int rows = 0;
  uint64_t seed = 1;
  int64_t startAt = 0;
};

bool Parse(int argc, char** argv, TArguments& arguments) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--kind") {
      arguments.kind = FindKind(value);
    } else if (name == "--database") {
      arguments.database = value;
    } else if (name == "--writer") {
      arguments.writer = std::atoi(value);
    } else if (name == "--rows") {
      arguments.rows = std::atoi(value);
    } else if (name == "--seed") {
      arguments.seed = std::strtoull(value, nullptr, 10);
    } else if (name == "--start-at") {
      arguments.startAt = std::strtoll(value, nullptr, 10);
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && arguments.kind != nullptr && !arguments.database.empty() && arguments.rows > 0;
}

int64_t Ticks(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

int Run(const TArguments& arguments) {
  const auto rows = WriterRows(arguments.seed, arguments.writer, arguments.rows);
  TQVDatabase database(arguments.database);
  // The process's one question to the key service, before the clock runs.
  (void)TQVEncrypt();
  // The local servers' writers load libVIDere.so, which asks for the key itself.
  std::string warmUp;
  (void)CVIDere().EncryptString("0", "", warmUp);
  std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(arguments.startAt)));
  int stored = 0;
  int failed = 0;
  Clock::duration longest{0};
  const auto begin = Clock::now();
  for (const TQVTransactionValues& row : rows) {
    const auto before = Clock::now();
    try {
      if (arguments.kind->insert(database, row)) {
        ++stored;
      } else {
        ++failed;
      }
    } catch (const std::exception&) {
      ++failed;  // traced by the insert itself; reported here
    }
    longest = std::max(longest, Clock::now() - before);
  }
  const auto end = Clock::now();
  std::printf("stored %d failed %d begin %lld end %lld longest %lld\n", stored, failed,
              static_cast<long long>(Ticks(begin)), static_cast<long long>(Ticks(end)),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(longest).count()));
  return 0;
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  quorlen::bench::TArguments arguments;
  if (!quorlen::bench::Parse(argc, argv, arguments)) {
    std::fprintf(stderr,
                 "usage: %s --kind server|kdrcom|fennickcom --database FILE --writer N --rows K --seed S --start-at NS\n", argv[0]);
    return 2;
  }
  try {
    return quorlen::bench::Run(arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}
