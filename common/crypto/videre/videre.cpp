#include "common/crypto/videre/videre.h"

#include <cstring>
#include <string>

#include "common/crypto/qv_encrypt.h"

namespace {

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// One object per call with the current card-data key; a non-empty pass phrase
// replaces it for the call, so the key service is not asked at all: a caller
// with a key of its own works where no key service runs.
quorlen::TQVEncrypt MakeEncryption(const char* passphrase) {
  if (passphrase != nullptr && *passphrase != '\0') return quorlen::TQVEncrypt(std::string(passphrase));
  return quorlen::TQVEncrypt();
}

void CopyOut(const std::string& result, char* output) {
  if (output == nullptr) return;
  std::memcpy(output, result.c_str(), result.size() + 1);
}

template <typename Operation>
bool FileCall(const char* source, const char* target, const char* passphrase, Operation operation) {
  if (source == nullptr || target == nullptr) return false;
  try {
    const quorlen::TQVEncrypt encryption = MakeEncryption(passphrase);
    return operation(encryption);
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" {

bool QVEncryptString1(const char* text, char* output, const char* passphrase) {
  try {
    CopyOut(MakeEncryption(passphrase).EncryptString(Text(text)), output);
  } catch (...) {
    CopyOut(std::string(), output);
  }
  return true;
}

bool QVDecryptString1(const char* text, char* output, const char* passphrase) {
  try {
    CopyOut(MakeEncryption(passphrase).DecryptString(Text(text)), output);
  } catch (...) {
    CopyOut(Text(text), output);
  }
  return true;
}

bool QVEncryptFile1(const char* source, const char* target, const char* passphrase,
                    unsigned char deleteSource) {
  return FileCall(source, target, passphrase, [&](const quorlen::TQVEncrypt& e) {
    return e.EncryptFile(source, target, deleteSource != 0);
  });
}

bool QVDecryptFile1(const char* source, const char* target, const char* passphrase,
                    unsigned char deleteSource) {
  return FileCall(source, target, passphrase, [&](const quorlen::TQVEncrypt& e) {
    return e.DecryptFile(source, target, deleteSource != 0);
  });
}

void QVAppendEncryptedTextToFile(void*, void*, void*) {
  try {
    quorlen::TQVEncrypt encryption;
  } catch (...) {
  }
}

}  // extern "C"
