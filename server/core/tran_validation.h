#pragma once
// Validation of a transaction record before it is processed: the checks that
// hold for every transaction (TQVTran::Validate_General) and the catalogue of
// checks per type code (tran_validation.cpp). The entry points are members of
// TQVTran; this header only lets tests reach inside.
#include <functional>
#include <string>

namespace quorlen {

// Tests only: called with the validator's name ("Validate_General",
// "ValidateSale", ...) before each check it makes, so a test can make a check
// fail by raising. An empty function removes the hook.
void SetValidationHookForTesting(std::function<void(const std::string& validator)> hook);

}  // namespace quorlen
