// Shared by the test sinks that stand in for zyltrace.dll: appending to a file named by an
// environment variable, and a DllMain that notes every load and unload of the sink there.
#pragma once
#include <cstddef>

// Appends text to the file named by the environment variable; nothing when it is not set.
// One write per call, serialised within the sink, so concurrent callers keep whole lines.
void AppendToFileNamedBy(const wchar_t* variable, const char* text, size_t length);
