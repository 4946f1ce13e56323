// printf-style formatting into std::string, through the C library's bounded
// formatter (vsnprintf).
//
// Texts up to 1023 bytes are formatted once into a stack buffer; longer ones
// take a second pass into a heap buffer of exactly the needed size. When the
// formatter reports an error (a negative result) the text is retried in
// larger buffers a bounded number of times; if it still fails, nothing is
// appended and an ERROR record says that formatting failed.
#ifndef STRINGS_STRINGPRINTF_H_
#define STRINGS_STRINGPRINTF_H_

#include <cstdarg>
#include <string>

// The formatted text as a new string.
std::string StringPrintf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Replaces *dst with the formatted text; returns dst.
const std::string& SStringPrintf(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Appends the formatted text to *dst.
void StringAppendF(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Appends the formatted text to *dst. The caller's argument list is not
// consumed (the formatter works on copies of it).
void StringAppendV(std::string* dst, const char* format, va_list ap);

#endif  // STRINGS_STRINGPRINTF_H_
