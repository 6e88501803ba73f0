#pragma once
// The one definition of the transaction database's layout: tables, fixed rows,
// indexes, views and the schema versions. The operations that check, create
// and upgrade a database are members of TQVDatabase (common/qv_database.h) and
// walk these tables.
#include <span>
#include <string>

namespace quorlen {

// Every program works only with a database of this version or later.
inline constexpr int kCurrentSchemaVersion = 4;

// A column of QVTRANSACTION, in creation order, with the schema version that
// added it.
struct TQVColumnDef {
  const char* Name;
  const char* Type;
  int Version;
};
std::span<const TQVColumnDef> QVTransactionColumns();

// A fixed row of QVTRANTYPE with the schema version that added it.
struct TQVTranTypeRow {
  int Code;
  const char* Name;
  const char* ShortName;
  int Version;
};
std::span<const TQVTranTypeRow> QVTranTypeRows();
// A row's kind as the records name it ("CC Purchase" for "1"), for the texts
// a person reads, so that no one need know the codes; "type <code>" for a
// code no kind has; a text that is no code is taken as the kind's name.
std::string TranKindText(const std::string& code);

struct TQVProcessorRow {
  int Id;
  const char* Name;
  const char* ShortName;
};
std::span<const TQVProcessorRow> QVProcessorRows();

struct TQVCodeNameRow {
  const char* Code;
  const char* Name;
};
std::span<const TQVCodeNameRow> QVAccountTypeRows();
std::span<const TQVCodeNameRow> QVAccountEntryRows();

// The tables CheckFormat requires, in creation order.
std::span<const char* const> QVTableNames();

}  // namespace quorlen
