#pragma once
// How an interface of the local servers states its methods: once, in a list
// macro of rows METHOD(Name, (Type, name), ...), one row per method in slot
// order and its arguments in wire order. The interface declares its pure
// virtual methods by expanding the list with QUORLEN_COM_PURE_VIRTUAL; the
// proxy's forwarding and the method table expand the same list (see
// com_marshal.h), so the callers, the servers and the wire cannot disagree.
#include "common/com/com_types.h"

// Applies F to each (Type, name) pair, the results separated by commas. The
// nested expansions give the recursion its passes: enough for 64 arguments; a
// longer list leaves QUORLEN_COM_MAP_AGAIN unexpanded and fails to compile.
#define QUORLEN_COM_MAP(F, ...) __VA_OPT__(QUORLEN_COM_EXPAND(QUORLEN_COM_MAP_ONE(F, __VA_ARGS__)))
#define QUORLEN_COM_MAP_ONE(F, pair, ...) \
  F pair __VA_OPT__(, QUORLEN_COM_MAP_AGAIN QUORLEN_COM_PARENS(F, __VA_ARGS__))
#define QUORLEN_COM_MAP_AGAIN() QUORLEN_COM_MAP_ONE
#define QUORLEN_COM_PARENS ()
#define QUORLEN_COM_EXPAND(...) \
  QUORLEN_COM_EXPAND3(QUORLEN_COM_EXPAND3(QUORLEN_COM_EXPAND3(QUORLEN_COM_EXPAND3(__VA_ARGS__))))
#define QUORLEN_COM_EXPAND3(...) \
  QUORLEN_COM_EXPAND2(QUORLEN_COM_EXPAND2(QUORLEN_COM_EXPAND2(QUORLEN_COM_EXPAND2(__VA_ARGS__))))
#define QUORLEN_COM_EXPAND2(...) \
  QUORLEN_COM_EXPAND1(QUORLEN_COM_EXPAND1(QUORLEN_COM_EXPAND1(QUORLEN_COM_EXPAND1(__VA_ARGS__))))
#define QUORLEN_COM_EXPAND1(...) __VA_ARGS__

#define QUORLEN_COM_PARAMETER(Type, name) Type name
#define QUORLEN_COM_ARGUMENT(Type, name) name

// "ComBool vbKeyed, ComLong lTransAmt" and "vbKeyed, lTransAmt" of a row's pairs.
#define QUORLEN_COM_PARAMETERS(...) QUORLEN_COM_MAP(QUORLEN_COM_PARAMETER, __VA_ARGS__)
#define QUORLEN_COM_ARGUMENTS(...) QUORLEN_COM_MAP(QUORLEN_COM_ARGUMENT, __VA_ARGS__)

// A row as the interface's declaration.
#define QUORLEN_COM_PURE_VIRTUAL(Name, ...) virtual HRESULT Name(QUORLEN_COM_PARAMETERS(__VA_ARGS__)) = 0;
// A row as an implementation's declaration of its override.
#define QUORLEN_COM_OVERRIDE(Name, ...) HRESULT Name(QUORLEN_COM_PARAMETERS(__VA_ARGS__)) override;
