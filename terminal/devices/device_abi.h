#pragma once
// The C functions that a PIN pad library (libPINPadDevice.so) and a check
// imager library (libCheckImagerDevice.so) export for the terminal. Every
// text buffer travels with its capacity in bytes, the terminating zero
// included, so a library can never write past the caller's buffer; a library
// that gets a capacity it cannot work with answers with a failure. A window
// is an opaque handle of the caller's window system, 0 for none.
//
// PIN pad: the capability queries and prompts return 0 for success; 5 from
// PINDevice_GetConfiguredDeviceCapsEx means "give up without a message";
// every other result has a text from PINDevice_GetResultMessage. Flags are
// arrays of 0/1 values, flag 1 first.
//
// Check imager: results are truth values (non-zero true).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t QuorlenDeviceWindow;

typedef int (*PINDevice_GetConfiguredDeviceCapsFunction)(int* deviceType, char* name, int nameSize,
                                                          int* flags, int flagCount);
typedef int (*PINDevice_GetConfiguredDeviceCapsExFunction)(int* deviceType, char* name, int nameSize,
                                                            int* flags, int flagCount);
typedef int (*PINDevice_PromptCardSwipeFunction)(QuorlenDeviceWindow owner, char* track, int trackSize,
                                                  char* text2, int text2Size, char* text3, int text3Size,
                                                  char* text4, int text4Size, char* text5, int text5Size,
                                                  char* text6, int text6Size, char* text7, int text7Size,
                                                  char* text8, int text8Size);
typedef int (*PINDevice_PromptAllFunction)(QuorlenDeviceWindow owner, const char* amount, int readCard,
                                            int zero1, int zero2, char* text1, int text1Size, char* text2,
                                            int text2Size, char* text3, int text3Size, char* text4,
                                            int text4Size, char* cardNumber, int cardNumberSize,
                                            int* number1, int* number2, char* text5, int text5Size,
                                            int zero3, char* pinBlock, int pinBlockSize,
                                            char* keySerialNumber, int keySerialNumberSize,
                                            const char* emptyText, char* text6, int text6Size, int flag);
typedef void (*PINDevice_GetResultMessageFunction)(int result, char* message, int messageSize);
typedef int (*PINDevice_DisplayTextFunction)(QuorlenDeviceWindow owner, const char* text);
typedef int (*PINDevice_ShowLogoFunction)(QuorlenDeviceWindow owner);
typedef int (*PINDevice_EditSetupFunction)(QuorlenDeviceWindow owner);
typedef int (*PINDevice_CloseFunction)(QuorlenDeviceWindow mainWindow);

typedef int (*CheckImager_GetDeviceCapsFunction)(int* deviceType, char* name, int nameSize, int* flags,
                                                  int flagCount);
typedef int (*CheckImager_OpenFunction)(QuorlenDeviceWindow applicationWindow);
typedef int (*CheckImager_BeginScanCheckFunction)(int zero1, int zero2, int zero3, const char* amount);
typedef int (*CheckImager_ScanCompleteFunction)(int* checkRead);
typedef int (*CheckImager_LastScanInfoFunction)(char* info, int infoSize, char* micr, int micrSize);
typedef int (*CheckImager_ResetFunction)(void);
typedef void (*CheckImager_GetResultMessageFunction)(char* message, int messageSize);
typedef int (*CheckImager_SetupFunction)(QuorlenDeviceWindow owner);
typedef int (*CheckImager_UploadImagesFunction)(QuorlenDeviceWindow owner);
typedef int (*CheckImager_CloseFunction)(void);

#ifdef __cplusplus
}
#endif
