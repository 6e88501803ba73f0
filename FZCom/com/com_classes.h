#pragma once
// FennickCom's classes: CStoreValue serves IStoreValue, CLoyalty ILoyalty and
// CGeneral (fz_general.h) IGeneral.
#include "FZCom/com/fz_general.h"
#include "FZCom/com/fz_loyalty.h"
#include "FZCom/com/fz_store_value.h"
