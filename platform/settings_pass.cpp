#include "platform/settings_pass.h"

namespace quorlen {

namespace {

thread_local TSettingsPass* current = nullptr;

}  // namespace

TSettingsPass::TSettingsPass() : previous_(current) { current = this; }

TSettingsPass::~TSettingsPass() { current = previous_; }

bool TSettingsPass::Open() { return current != nullptr; }

bool TSettingsPass::Recall(int kind, const std::string& key, std::string& value) {
  if (current == nullptr) return false;
  const auto& remembered = current->remembered_[kind];
  const auto it = remembered.find(key);
  if (it == remembered.end()) return false;
  value = it->second;
  return true;
}

void TSettingsPass::Remember(int kind, const std::string& key, const std::string& value) {
  if (current == nullptr) return;
  current->remembered_[kind][key] = value;
}

}  // namespace quorlen
