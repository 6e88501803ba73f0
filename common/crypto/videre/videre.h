#pragma once
// The encryption library libVIDere.so: plain C functions over TQVEncrypt for
// programs that load it by name (dlopen) instead of linking the system's
// classes. Each call makes one encryption object and frees it again.
//
// An empty pass phrase selects the card-data key of the key service (asked
// once per process, by the library's own first call); any other is applied as
// the key for that call. Texts are zero-terminated byte strings. The string
// functions do not know the output buffer's size: the caller provides room for
// the result and its zero (3 * input length + 30 bytes is enough for an
// encryption, 3 * input length for a decryption).

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

// Writes EncryptString(text) ("" for a blank text or a failure); always true.
bool QVEncryptString1(const char* text, char* output, const char* passphrase);
// Writes DecryptString(text) (the text itself when it cannot be decrypted); always true.
bool QVDecryptString1(const char* text, char* output, const char* passphrase);
// The file operations of TQVEncrypt; deleteSource non-zero deletes the source after success.
bool QVEncryptFile1(const char* source, const char* target, const char* passphrase,
                    unsigned char deleteSource);
bool QVDecryptFile1(const char* source, const char* target, const char* passphrase,
                    unsigned char deleteSource);
// Reads none of its arguments; its only effect is the key fetch of a first call.
void QVAppendEncryptedTextToFile(void* first, void* second, void* third);

typedef bool (*QVEncryptString1Function)(const char*, char*, const char*);
typedef bool (*QVDecryptString1Function)(const char*, char*, const char*);
typedef bool (*QVEncryptFile1Function)(const char*, const char*, const char*, unsigned char);
typedef bool (*QVDecryptFile1Function)(const char*, const char*, const char*, unsigned char);
typedef void (*QVAppendEncryptedTextToFileFunction)(void*, void*, void*);

#ifdef __cplusplus
}
#endif
