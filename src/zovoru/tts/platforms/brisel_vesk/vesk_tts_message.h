// The text protocol between the page and the plug-in.
//
// Page to plug-in: one string per message, the command word and then its
// arguments, separated by ':'. A backslash makes the next byte literal, so
// "speak:1:1:1:7:Hello\: world" carries the text "Hello: world". The parser
// works on bytes; multi-byte UTF-8 characters pass unchanged.
//
// Plug-in to page: the state words below, and records made with
// FormatPageRecord, which cuts every record at 99 characters.
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_MESSAGE_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_MESSAGE_H_

#include <string>
#include <vector>

#include "base/integral_types.h"

namespace zovoru_kelvo_brisel_vesk {

// State words sent to the page.
extern const char kIdle[];     // the service runs and has nothing to do
extern const char kBusy[];     // speech is queued or playing
extern const char kError[];    // a command failed or the service is down
extern const char kLoading[];  // the data files are being fetched

// Longest record sent to the page, in bytes (longer ones are cut).
constexpr int kMaxRecordLength = 99;

// The most arguments that a command takes ("speak": rate, pitch, volume,
// id and text).
constexpr size_t kMaxPageArguments = 5;

struct PageMessage {
  std::string command;
  // At most kMaxPageArguments + 1: a message with more arguments than any
  // command takes keeps only the first kMaxPageArguments + 1 of them, which
  // every command that counts its arguments refuses as it would the whole.
  std::vector<std::string> args;
};

// Splits one page message. Empty fields in front of the first non-empty one
// are dropped (each only sets an empty command that the next replaces); once
// the command is set, empty fields become empty arguments. A backslash that
// is the last byte is taken literally. The reading stops after the
// (kMaxPageArguments + 1)-th argument, so a message of any length costs
// no more than its bytes.
PageMessage SplitPageMessage(const std::string& text);

// The records of the page protocol, each cut at kMaxRecordLength bytes.
std::string PercentRecord(int32 percent);       // "percent:42"
std::string EndRecord(int32 id);                // "end:7"
std::string EventRecord(int32 id, double time,  // "event:7:1.250000:13"
                        int32 position);

// Readers of argument values that behave like the C library's conversions:
// leading white space and a sign are accepted, reading stops at the first
// byte that does not belong to the number, and text without a number gives
// 0. Values beyond the type's range are clamped to it.
int32 ParseInt32(const std::string& text);
// As ParseInt32, but a value beyond the range of int32 is not clamped: it
// gives false (and leaves *value alone).
bool ParseInt32InRange(const std::string& text, int32* value);
int64 ParseInt64(const std::string& text);
double ParseDouble(const std::string& text);

}  // namespace zovoru_kelvo_brisel_vesk

#endif  // ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_MESSAGE_H_
