// The detail report at scale: a temporary database seeded with N rows of one
// merchant of the first processor over 30 days (sales, returns, voids and
// adjustments; accounts encrypted under the key in force), then, each in a
// child process of its own so that each peak stands alone: the load of the
// whole range; the load and its data packet; the load and its text; reading
// the packet back; and a bare baseline (sqlite3 stepping the same select,
// the account decrypted with bare Nettle, each row's texts copied into one
// buffer and written out as a line). Time, peak memory and result size of
// each, and their ratios to the baseline. The row counts are checked.
// The terminal's heaviest reports over the same rows (ten clerks, the card
// mix of a store): the card totals grouped by clerk, the card totals by day,
// and the detail file; the file against the baseline plus writing the same
// bytes with one buffered write.
// Last the round trip over the same rows: the real QorlnSrv (training mode,
// its key service) started on the root, and a child that is a terminal of
// another computer (a root of its own, [MULTIUSER] USELOCALMODEM off, the
// server's merchant folder as its transaction folder, the terminal program's
// query path) loading the range through TReportDetailItems::Load. The
// server's side (the query written until its answer is found: the loop's
// pick-up, the query thread's load and packet, a poll of 10 ms) and the
// terminal's (reading the answer back) against the rows' text size and
// against copying the packet file; the server's processor time and its peak
// memory over its peak before the query.
// Then the detail file printed into a PDF by the report engine, against bare
// QPainter drawing of the same texts (report_detail_print.h).
#include <nettle/base64.h>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/process_stats.h"
#include "bench/report_detail_print.h"
#include "bench/request_files.h"
#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "common/reports/report_cc_totals.h"
#include "common/reports/report_detail_items.h"
#include "common/store/qv_database.h"
#include "common/store/report_query_path.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "terminal/reports/report_cc_totals_by_day.h"
#include "terminal/submission/report_query_files.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace quorlen::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The merchant of the default installation, so that the real server can run on the same root.
const TDefaultInstallation kInstallation;
const std::string& kMerchant = kInstallation.merchantId;
const std::string& kBank = kInstallation.bankId;
constexpr const char* kPacketFolder = "C:\\Tran\\";
constexpr const char* kPacketName = "DETAIL";

LocalDateTime Day(int day) {
  LocalDateTime t;
  t.year = 2026;
  t.month = 3;
  t.day = day;
  return t;
}

// What one stage found, as its child writes it: seconds, peak kB, result
// bytes, rows, and for the round trip the seconds until the answer was found.
struct TStage {
  double seconds = 0;
  long peakKb = 0;
  long long bytes = 0;
  long long rows = 0;
  double waitSeconds = 0;
};

// The installation the server's first run prepares (its listener on any free
// port), and the folder of the packet stages.
void Install(const std::string& root) {
  TDefaultInstallation installation;
  installation.ipPort = 0;
  if (!PrepareDefaultInstallation(installation)) throw std::runtime_error("cannot install");
  ForceDirectories(root + "/Tran");
}

// N rows over 30 days, written through one prepared insert in one transaction.
void Seed(long long count, uint64_t seed) {
  TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
  sqlite3* db = nullptr;
  if (sqlite3_open(TQVDatabase::GetDatabasePath().c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
  const TQVEncrypt encrypt;
  std::vector<std::string> accounts;  // a pool: encryption is not what is measured here
  std::mt19937_64 random(seed);
  // The card mix of a store: half VISA, then MasterCard, American Express,
  // Discover, JCB and Diners Club.
  const char* const brands[] = {"4{:015}", "4{:015}", "4{:015}", "4{:015}", "4{:015}", "4{:015}", "4{:015}",
                                "4{:015}", "4{:015}", "4{:015}", "51{:014}", "52{:014}", "54{:014}", "55{:014}",
                                "53{:014}", "37{:013}", "34{:013}", "6011{:012}", "3530{:012}", "305{:011}"};
  for (int i = 0; i < 997; ++i) {
    accounts.push_back(encrypt.EncryptString(
        fmt::format(fmt::runtime(brands[i % std::size(brands)]), random() % 100000000000ULL)));
  }
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "insert into qvtransaction (qvid, qvprocessor, qvversion, qvrecordversion, trantype, account,"
                     " accountx, accounttype, accountentry, expyymm, amt, batchamt, merchantid, bankid, itemno,"
                     " batchno, date_time, date_time_local, resultcode, description, approvalcode, avsresult,"
                     " cvvresult, clerk, receiptno, receiptno_raw, posentrymode, clerk_raw)"
                     " values (?, 1, '6.0', '2', ?, ?, 'XXXXXXXXXXXX1111', 'VIS', 'S', '2712', ?, ?, ?, ?, ?, ?, ?,"
                     " ?, ?, 'APPROVED', ?, 'Y', 'M', 'CLERK1', ?, ?, '90', ?)",
                     -1, &insert, nullptr);
  // A realistic mix: mostly sales, some debit sales, returns, voids and
  // adjustments, a few declines.
  const char* const types[] = {"1", "1", "1", "1", "1", "1", "100", "4", "6", "9"};
  for (long long i = 0; i < count; ++i) {
    const long long second = i * (30LL * 86400) / count;
    const std::string when = fmt::format("2026-03-{:02} {:02}:{:02}:{:02}", 1 + second / 86400, second / 3600 % 24,
                                         second / 60 % 60, second % 60);
    const std::string item = std::to_string(i % 999 + 1);
    const std::string batch = std::to_string(1 + second / 86400);
    const std::string cents = std::to_string(100 + random() % 50000);
    const std::string receipt = fmt::format("R{:06}", i % 1000000);
    const std::string approval = fmt::format("A{:05}", i % 100000);
    const char* result = random() % 50 == 0 ? "005" : "000";
    const std::string clerk = fmt::format("Clerk{}", i % 10);
    const std::string texts[] = {types[random() % 10], accounts[static_cast<size_t>(i % 997)], cents, cents,
                                 kMerchant, kBank, item, batch, when, when, result, approval, receipt, receipt, clerk};
    sqlite3_bind_int64(insert, 1, i + 1);
    for (int t = 0; t < 15; ++t) sqlite3_bind_text(insert, t + 2, texts[t].c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

long long RowTextBytes(TReportDetailItems& items) {
  long long bytes = 0;
  for (int i = 0; i < items.Count(); ++i) {
    for (int slot = 1; slot <= ReportRecord::kSlotCount; ++slot) bytes += static_cast<long long>(items.Row(i).Slot(slot).size());
  }
  return bytes;
}

long long FileSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  return file ? static_cast<long long>(file.tellg()) : -1;
}

// The bare work: the same select stepped by sqlite3, the account decrypted by
// Nettle with its key set once, the texts of a row copied into one buffer and
// written as a line.
TStage Baseline(const std::string& out) {
  TStage stage;
  std::string passphrase = TQVEncrypt().GetCurrentKey();
  uint8_t key[16];
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, passphrase.size(), reinterpret_cast<const uint8_t*>(passphrase.data()));
  md5_digest(&md5, sizeof key, key);
  blowfish_ctx cipher;
  blowfish_set_key(&cipher, sizeof key, key);
  sqlite3* db = nullptr;
  sqlite3_open(TQVDatabase::GetDatabasePath().c_str(), &db);
  TQVParams params;
  const std::string sql =
      TReportDetailItems::DetailSelect("Date Range", {}, Day(1), Day(30), kMerchant, kBank, params);
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) throw std::runtime_error("prepare");
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& text = params[i].Text();
    sqlite3_bind_text(select, static_cast<int>(i + 1), text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  std::FILE* file = std::fopen(out.c_str(), "wb");
  std::string line;
  std::string stream;
  std::string plain;
  const int columns = sqlite3_column_count(select);
  while (sqlite3_step(select) == SQLITE_ROW) {
    line.clear();
    for (int c = 0; c < columns; ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
      const size_t size = static_cast<size_t>(sqlite3_column_bytes(select, c));
      if (c == 1 && size > 0) {  // ACCOUNT
        base64_decode_ctx base64;
        base64_decode_init(&base64);
        stream.resize(BASE64_DECODE_LENGTH(size));
        size_t length = stream.size();
        base64_decode_update(&base64, &length, reinterpret_cast<uint8_t*>(stream.data()), size, text);
        stream.resize(length);
        if (length >= 16 && length % 8 == 0) {
          uint8_t iv[8];
          std::copy(stream.begin(), stream.begin() + 8, iv);
          plain.resize(length - 8);
          cbc_decrypt(&cipher, reinterpret_cast<nettle_cipher_func*>(blowfish_decrypt), 8, iv, plain.size(),
                      reinterpret_cast<uint8_t*>(plain.data()), reinterpret_cast<const uint8_t*>(stream.data()) + 8);
          plain.resize(plain.size() - static_cast<uint8_t>(plain.back()) % 9);
          line += plain;
        }
      } else if (text != nullptr) {
        line.append(text, size);
      }
      line += '|';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    ++stage.rows;
  }
  std::fclose(file);
  sqlite3_finalize(select);
  sqlite3_close(db);
  stage.bytes = FileSize(out);
  return stage;
}

// The terminal program's query path, noting when the server's answer was
// found. It looks for the answer every 10 ms rather than the program's 500,
// so that the wait is the server's and not the poll's.
class TTimedQueryPath : public TReportQueryPath {
 public:
  TTimedQueryPath() : files_(QuickPoll()) {}
  std::string Ask(const std::string& queryLine) override {
    std::string answer = files_.Ask(queryLine);
    answered = Clock::now();
    return answer;
  }
  Clock::time_point answered;

 private:
  static TSubmissionServices QuickPoll() {
    TSubmissionServices services = DefaultSubmissionServices();
    services.queryPoll = std::chrono::milliseconds(10);
    return services;
  }
  TReportQueryFiles files_;
};

// The range loaded over the query path, as a terminal without the database loads it.
void RoundTrip(Clock::time_point begin, TStage& stage) {
  const auto path = std::make_shared<TTimedQueryPath>();
  SetReportQueryPath(path);
  TReportDetailItems items;
  items.MerchantID = kMerchant;
  items.Load("Date Range", {}, Day(1), Day(30));
  if (items.LastLoadFailed()) throw std::runtime_error("the query failed: " + items.ErrorText());
  const std::string account = items.Count() > 0 ? items.GetColumn(0)[dcACCOUNT] : "0";
  if (account.empty() || account.find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error("the accounts came back unreadable");
  }
  stage.rows = items.Count();
  stage.bytes = RowTextBytes(items);
  stage.waitSeconds = Seconds(path->answered - begin);
  SetReportQueryPath(nullptr);
}

// One stage in this (child) process.
TStage RunStage(const std::string& name, const std::string& root) {
  TStage stage;
  const auto begin = Clock::now();
  if (name == "baseline") {
    stage = Baseline(root + "/baseline.txt");
  } else if (name == "cctotals") {
    TReportCCTotals totals;
    totals.MerchantID = kMerchant;
    totals.GroupingColumn = 25;  // the clerk
    totals.Load("Date Range", {}, Day(1), Day(30));
    std::vector<std::string> lines;
    totals.BuildTextReport(lines, "03/01/2026 - 03/30/2026");
    for (const auto& l : lines) stage.bytes += static_cast<long long>(l.size()) + 2;
    stage.rows = totals.Count();
  } else if (name == "byday") {
    TReportCCTotalsByDay totals;
    totals.MerchantID = kMerchant;
    totals.Load("Date Range", {}, Day(1), Day(30));
    std::vector<std::string> lines;
    totals.BuildTextReport(lines, "03/01/2026 - 03/30/2026");
    for (const auto& l : lines) stage.bytes += static_cast<long long>(l.size()) + 2;
    stage.rows = totals.Count();
  } else if (name == "roundtrip") {
    RoundTrip(begin, stage);
  } else if (IsPrintStage(name)) {
    const TPrintFigures figures = RunPrintStage(name, root);
    stage.bytes = figures.bytes;
    stage.rows = figures.pages;
  } else if (name == "read") {
    TReportDetailItems items;
    if (!items.LoadFromDataPacket(MapPath(std::string(kPacketFolder) + kPacketName + ".QVXMLANS"))) {
      throw std::runtime_error("the packet does not read");
    }
    stage.rows = items.Count();
    stage.bytes = RowTextBytes(items);
  } else {
    TReportDetailItems items;
    items.MerchantID = kMerchant;
    items.Load("Date Range", {}, Day(1), Day(30));
    stage.rows = items.Count();
    if (name == "load") {
      stage.bytes = RowTextBytes(items);
    } else if (name == "packet") {
      if (!items.SaveAsDataPacket(kPacketFolder, kPacketName, "QVXMLANS")) throw std::runtime_error("no packet");
      stage.bytes = FileSize(MapPath(std::string(kPacketFolder) + kPacketName + ".QVXMLANS"));
    } else if (name == "file") {
      ::setenv("TMPDIR", root.c_str(), 1);
      const std::string path = items.WriteCsvFile("03/01/2026 to 03/30/2026");
      stage.bytes = FileSize(path);
      std::rename(path.c_str(), (root + "/detail.csv").c_str());
    } else if (name == "print") {
      std::vector<std::string> lines;
      items.PrintToStrings(lines, "03/01/2026 - 03/30/2026");
      for (const auto& l : lines) stage.bytes += static_cast<long long>(l.size()) + 2;
    }
  }
  stage.seconds = Seconds(Clock::now() - begin);
  stage.peakKb = PeakResidentKb(::getpid());
  return stage;
}

// Runs one stage in a child of its own, in the same system root.
TStage Child(const char* self, const std::string& name, const std::string& root) {
  const std::string result = root + "/" + name + ".stage";
  std::vector<std::string> args = {self, "--stage", name, root, result};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("stage " + name + " failed");
  TStage stage;
  std::ifstream in(result);
  if (!(in >> stage.seconds >> stage.peakKb >> stage.bytes >> stage.rows >> stage.waitSeconds)) throw std::runtime_error("no result of " + name);
  return stage;
}

const char* g_self = nullptr;

// Seconds to write the bytes of a file once more with one buffered write.
double BufferedWriteSeconds(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto begin = Clock::now();
  std::FILE* file = std::fopen(to.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    throw std::runtime_error("cannot write " + to);
  }
  std::fclose(file);
  const double seconds = Seconds(Clock::now() - begin);
  std::remove(to.c_str());
  return seconds;
}

// The terminal's stages: the two totals, then the detail file.
void MeasureTerminalStages(const std::string& root, const TStage& baseline, long long expected, TBenchReport& report) {
  struct TTerminalStage {
    const char* name;
    const char* label;
  };
  const TTerminalStage stages[] = {{"cctotals", "card totals by clerk"},
                                   {"byday", "card totals by day"},
                                   {"file", "load and the detail file"}};
  for (const TTerminalStage& s : stages) {
    const TStage stage = Child(g_self, s.name, root);
    const std::string key = s.name;
    double base = baseline.seconds;
    if (key == "file") {
      if (stage.rows != expected) throw EBenchMismatch(fmt::format("file: {} rows, {} seeded", stage.rows, expected));
      const double write = BufferedWriteSeconds(root + "/detail.csv", root + "/detail-copy.csv");
      std::remove((root + "/detail.csv").c_str());
      report.Add("file_write_s", "the same bytes in one buffered write", write, "s");
      base += write;
    } else if (stage.rows == 0) {
      throw EBenchMismatch(key + ": no rows");
    }
    report.Add(key + "_s", s.label, stage.seconds, "s");
    report.Add(key + "_peak_mb", std::string(s.label) + ": peak memory", stage.peakKb / 1024.0, "MB");
    report.Add(key + "_bytes_mb", std::string(s.label) + ": bytes of the result", stage.bytes / 1e6, "MB");
    report.Add(key + "_time_ratio",
               std::string(s.label) + (key == "file" ? ": time / (baseline + write)" : ": time / baseline time"),
               stage.seconds / base, "x");
    report.Add(key + "_peak_ratio", std::string(s.label) + ": peak / baseline peak",
               static_cast<double>(stage.peakKb) / static_cast<double>(baseline.peakKb), "x");
  }
}

// Processor seconds of a process so far, its ended threads included (the
// query thread has ended when the round trip is over).
double ProcessorSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 1));
  std::string field;
  for (int i = 0; i < 11; ++i) fields >> field;  // from the state to cmajflt
  long long user = 0;
  long long system = 0;
  if (!(fields >> user >> system)) throw std::runtime_error("cannot read the processor time of " + std::to_string(pid));
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Seconds to copy a file once (as `cp` copies it), the copy removed afterwards.
double CopySeconds(const std::string& from, const std::string& to) {
  const auto begin = Clock::now();
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  const double seconds = Seconds(Clock::now() - begin);
  std::filesystem::remove(to);
  return seconds;
}

// The round trip: the server started on the root of the rows, the terminal a
// child with a root of its own inside it.
void MeasureRoundTrip(const testing::TempRoot& root, long long expected, TBenchReport& report) {
  const std::string packet = MapPath(std::string(kPacketFolder) + kPacketName + ".QVXMLANS");
  const double copy = CopySeconds(packet, packet + ".copy");
  TBenchServer server(root);
  WaitForATick(server.MerchantFolder());
  const std::string terminal = root.File("terminal");
  ForceDirectories(terminal + "/Quorlen");
  std::ofstream(terminal + "/Quorlen/Quorlen.ini")
      << "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" << server.MerchantFolder()
      << "\r\n[GENERAL]\r\nTRANSACTIONTIMEOUT=600\r\n";
  const long idleKb = PeakResidentKb(server.Pid());
  const double cpu = ProcessorSeconds(server.Pid());
  const TStage trip = Child(g_self, "roundtrip", terminal);
  const double serverCpu = ProcessorSeconds(server.Pid()) - cpu;
  const long serverKb = PeakResidentKb(server.Pid());
  if (trip.rows != expected) throw EBenchMismatch(fmt::format("roundtrip: {} rows, {} seeded", trip.rows, expected));

  const double textMb = trip.bytes / 1e6;
  const double serverSide = trip.waitSeconds;
  const double terminalSide = trip.seconds - trip.waitSeconds;
  const double growthMb = (serverKb - idleKb) / 1024.0;
  report.Add("packet_copy_s", fmt::format("copying the packet file ({:.1f} MB)", FileSize(packet) / 1e6), copy, "s");
  report.Add("roundtrip_s", fmt::format("round trip: Load over the query path ({} rows)", trip.rows),
             trip.seconds, "s");
  report.Add("roundtrip_text_mb", "round trip: text of the rows read back", textMb, "MB");
  report.Add("roundtrip_copy_ratio", "round trip: time / packet copy time", trip.seconds / copy, "x");
  report.Add("server_side_s", "QorlnSrv side: query written to its answer found", serverSide, "s");
  report.Add("server_side_cpu_s", "QorlnSrv side: processor time of the server", serverCpu, "s");
  report.Add("server_side_text_rate", "QorlnSrv side: text of the rows per second", textMb / serverSide, "MB/s");
  report.Add("server_side_copy_ratio", "QorlnSrv side: time / packet copy time", serverSide / copy, "x");
  report.Add("server_side_peak_mb", "QorlnSrv side: peak memory of the server", serverKb / 1024.0, "MB");
  report.Add("server_side_growth_mb", "QorlnSrv side: peak growth over the peak before", growthMb, "MB");
  report.Add("server_side_growth_text_ratio", "QorlnSrv side: peak growth / text of the rows",
             (serverKb - idleKb) * 1024.0 / static_cast<double>(trip.bytes), "x");
  report.Add("terminal_side_s", "terminal side: the answer read back", terminalSide, "s");
  report.Add("terminal_side_text_rate", "terminal side: text of the rows per second", textMb / terminalSide, "MB/s");
  report.Add("terminal_side_copy_ratio", "terminal side: time / packet copy time", terminalSide / copy, "x");
  report.Add("terminal_side_peak_mb", "terminal side: peak memory", trip.peakKb / 1024.0, "MB");
  report.Add("terminal_side_peak_text_ratio", "terminal side: peak / text of the rows",
             trip.peakKb * 1024.0 / static_cast<double>(trip.bytes), "x");
}

void Measure(const TBenchOptions& options, TBenchReport& report) {
  const long long count = options.shortRun ? 10000 : 1000000;
  testing::TempRoot root;
  const testing::NewInstallationKeyService noKeyService;  // the default key
  // The forked children have no thread of that service: they keep the same
  // built-in key without asking.
  AllowBuiltInKeyWithoutServiceForTesting(true);
  Install(root.Path());
  Seed(count, options.seed);

  const TStage baseline = Child(g_self, "baseline", root.Path());
  const char* const names[] = {"load", "packet", "print", "read"};
  const char* const labels[] = {"load of the range", "load and SaveAsDataPacket", "load and PrintToStrings",
                                "reading the packet back"};
  const long long expected = count + (options.fault ? 1 : 0);
  const std::string at = fmt::format(" ({} rows)", count);
  report.Add("baseline_s", "bare sqlite3 + Nettle + one buffer per row" + at, baseline.seconds, "s");
  report.Add("baseline_peak_mb", "bare baseline: peak memory", baseline.peakKb / 1024.0, "MB");
  report.Add("baseline_bytes_mb", "bare baseline: bytes written", baseline.bytes / 1e6, "MB");
  double packetRatio = 0;
  for (size_t i = 0; i < std::size(names); ++i) {
    const TStage stage = Child(g_self, names[i], root.Path());
    if (stage.rows != expected) {
      throw EBenchMismatch(fmt::format("{}: {} rows, {} seeded", names[i], stage.rows, expected));
    }
    const std::string key = names[i];
    report.Add(key + "_s", labels[i] + at, stage.seconds, "s");
    report.Add(key + "_peak_mb", std::string(labels[i]) + ": peak memory", stage.peakKb / 1024.0, "MB");
    report.Add(key + "_bytes_mb",
               std::string(labels[i]) + (key == "packet" ? ": packet file" : ": bytes of the result"),
               stage.bytes / 1e6, "MB");
    report.Add(key + "_time_ratio", std::string(labels[i]) + ": time / baseline time",
               stage.seconds / baseline.seconds, "x");
    report.Add(key + "_peak_ratio", std::string(labels[i]) + ": peak / baseline peak",
               static_cast<double>(stage.peakKb) / static_cast<double>(baseline.peakKb), "x");
    if (key == "packet") packetRatio = stage.seconds / baseline.seconds;
  }
  MeasureTerminalStages(root.Path(), baseline, expected, report);
  MeasurePrintStages([&] { Child(g_self, "file", root.Path()); },
                     [&](const std::string& name) {
                       const TStage stage = Child(g_self, name, root.Path());
                       return TPrintFigures{stage.seconds, stage.peakKb, stage.bytes, stage.rows};
                     },
                     root.Path(), report);
  MeasureRoundTrip(root, expected, report);
  report.SetRatio("packet_time_ratio", "detail: load and packet time / bare baseline time", packetRatio);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  using namespace quorlen::bench;
  if (argc == 5 && std::string(argv[1]) == "--stage") {
    try {
      ::setenv("QUORLEN_ROOT", argv[3], 1);
      const TStage stage = RunStage(argv[2], argv[3]);
      std::ofstream(argv[4]) << stage.seconds << ' ' << stage.peakKb << ' ' << stage.bytes << ' ' << stage.rows << ' '
                             << stage.waitSeconds << '\n';
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "stage %s: %s\n", argv[2], e.what());
      return 1;
    }
  }
  g_self = "/proc/self/exe";
  return RunBenchmark(argc, argv, "detail", Measure);
}
