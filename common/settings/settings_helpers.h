#pragma once
// Small decisions that depend on the settings files, the reader of merchant
// configuration files, the short name tables of card brands, market types and
// gift-card results, and what the settings need to know about the running
// program. None of them keeps state: each reads what it needs when called.
#include <string>
#include <vector>

namespace quorlen {

// ---- The running program ----------------------------------------------------

// The command line, program path first. Taken from the kernel unless a program
// (or a test) sets it.
std::vector<std::string> ProgramArguments();
void SetProgramArguments(std::vector<std::string> arguments);
// The arguments for the scans that look for a switch anywhere inside an
// argument, the program's own path among them: that path reduced to its file
// name, since a folder such as "/srv/reports/" would otherwise read as the
// switch "/REPORT".
std::vector<std::string> SwitchScanArguments();
// Back to the kernel's command line.
void ResetProgramArguments();

// Full path of the running program's file.
std::string RunningProgramPath();
// Tests pretend to be another program; an empty path goes back to the real one.
void SetRunningProgramPathForTesting(std::string path);

// True in the processing server: the program's file name, without its folder,
// its letter case and a ".EXE" ending, is "QORLNSRV".
bool IsServerProgram();

// ---- Settings-derived helpers -------------------------------------------------

// The gift-card processor's result codes that mean approved ("0000", "0045" to
// "0049"); a shorter code is padded on the left with '0' to four characters.
bool IsGiftApprovalCode(const std::string& code);

// "MC", "V", "AM", "DN", "DS", "JC", "DB"; "??" for "Unknown" and any other name.
std::string CardNameToCode(const std::string& name);

// The first processor takes its two check services (by MICR and by driver's
// licence) as one type: 9 becomes 8.
int NormalizeCheckVerType(int index);

std::string StringReplaceFirst(const std::string& text, const std::string& search,
                               const std::string& replacement);

struct MerchantConfigValues {
  std::string Processor;
  std::string ID1;
  std::string ID2;
  std::string ID3;
  std::string Option1;
  std::string Option2;
  std::string Option3;
  std::string DateTime;
  std::string Workstation;
};
// Reads a merchant configuration file: lines of name=value, each hex-scrambled.
// Raises EQuorlenError when the file cannot be read. A line that does not
// unscramble to name=value supplies nothing.
MerchantConfigValues ReadMerchantConfigFile(const std::string& path);

// [RECEIPTS] "STORE_NAME" of the merchant settings.
std::string ReceiptStoreName();

// The receipt field splits at its first '-' into register and receipt number
// while "PARSEREGISTERFROMRECEIPTFIELD" of the server settings is on.
std::string ReceiptFieldReceiptNo(const std::string& field);
std::string ReceiptFieldRegister(const std::string& field);

// Bank id of the first merchant whose merchant id equals `merchantId`; empty when none does.
std::string BankIDOfMerchant(const std::string& merchantId);

// The value after the first `letter` in a letter-coded text: a 1, b 15, c 4,
// d 1, e 2, f 1, g 2, h 1 characters wide (shorter when the text ends); empty
// for another letter or when the letter does not occur.
std::string LetterCodedField(const std::string& text, char letter);

// "R" Retail, "M" MOTO, "E" ECommerce; Retail is the fallback both ways.
std::string MarketTypeName(const std::string& code);
std::string MarketTypeCode(const std::string& name);

std::string RemoveTrailingBackslash(const std::string& text);

// Fields 0, 1 and 2 of a text split at blanks.
std::string FirstWord(const std::string& text);
std::string SecondWord(const std::string& text);
std::string ThirdWord(const std::string& text);

// Fewer than 18 characters with exactly two '-'.
bool IsValidNEMBLocationID(const std::string& locationId);

}  // namespace quorlen
