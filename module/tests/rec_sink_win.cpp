// A recording stand-in for zyltrace.dll: ZYLTRACE appends the raw arguments of each call to the
// file named by TRACE_SINK_RECORDS, as
//     level=4 zero1=0 zero2=0 args=7,-1 format=<the format in UTF-8>
// where args are the 32-bit values read from the va_list, one per %d of the format. It returns
// 1000 plus the number of values read, so that a caller can tell its result came from here.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "module/tests/sink_events_win.h"
#include "zyltrace/trace_format.h"
#include "zyltrace/utf8.h"

namespace {

class RecordingArgs final : public TraceArgSource {
public:
    explicit RecordingArgs(va_list args) : m_args(args) {}
    int32_t NextInt() override {
        int32_t v = m_args.NextInt();
        m_values.push_back(v);
        return v;
    }
    const std::vector<int32_t>& Values() const { return m_values; }

private:
    VaListArgs m_args;
    std::vector<int32_t> m_values;
};

}  // namespace

extern "C" int __cdecl ZYLTRACE(uint32_t level, uint32_t zero1, uint32_t zero2, const wchar_t* format, va_list args) {
    RecordingArgs values(args);
    wchar_t message[kTraceMessageChars];
    FormatTrace(message, kTraceMessageChars, format, values);

    std::string line = "level=" + std::to_string(level) + " zero1=" + std::to_string(zero1) +
                       " zero2=" + std::to_string(zero2) + " args=";
    for (size_t i = 0; i < values.Values().size(); ++i) line += (i ? "," : "") + std::to_string(values.Values()[i]);
    line += " format=";
    if (format) {
        std::string utf8(3 * wcslen(format), '\0');
        utf8.resize(EncodeUtf8(&utf8[0], utf8.size(), format));
        line += utf8;
    }
    line += "\n";
    AppendToFileNamedBy(L"TRACE_SINK_RECORDS", line.data(), line.size());
    return 1000 + static_cast<int>(values.Values().size());
}
