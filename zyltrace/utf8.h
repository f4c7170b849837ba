// UTF-8 encoding of wide text. wchar_t holds UTF-16 units on Windows and code points elsewhere;
// both are accepted: a high surrogate followed by a low one is one character, and any other
// surrogate or a value beyond U+10FFFF becomes U+FFFD.
#pragma once
#include <cstddef>

// Encodes text (up to its terminator) into out and returns the number of bytes written. Stops
// before the first character that does not fit in full; writes no terminator.
size_t EncodeUtf8(char* out, size_t capacity, const wchar_t* text);
