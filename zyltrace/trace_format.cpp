#include "zyltrace/trace_format.h"

namespace {

// Appends to a bounded buffer, dropping what does not fit.
class BoundedWriter {
public:
    BoundedWriter(wchar_t* out, size_t capacity) : m_out(out), m_limit(capacity - 1) {}

    bool Full() const { return m_length == m_limit; }
    size_t Length() const { return m_length; }

    void Put(wchar_t ch) {
        if (!Full()) m_out[m_length++] = ch;
    }

    void PutDecimal(int32_t value) {
        // Through 64 bits, so that the magnitude of INT32_MIN is representable.
        int64_t v = value;
        if (v < 0) {
            Put(L'-');
            v = -v;
        }
        wchar_t digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) Put(digits[--n]);
    }

    void Terminate() { m_out[m_length] = 0; }

private:
    wchar_t* m_out;
    size_t m_limit;
    size_t m_length = 0;
};

}  // namespace

size_t FormatTrace(wchar_t* out, size_t capacity, const wchar_t* format, TraceArgSource& args) {
    if (capacity == 0) return 0;
    BoundedWriter writer(out, capacity);
    for (const wchar_t* p = format; p && *p && !writer.Full(); ++p) {
        if (*p != L'%') {
            writer.Put(*p);
        } else if (p[1] == L'd') {
            writer.PutDecimal(args.NextInt());
            ++p;
        } else if (p[1] == L'%') {
            writer.Put(L'%');
            ++p;
        } else {
            writer.Put(L'%');  // not a conversion: kept as it stands, the next character follows
        }
    }
    writer.Terminate();
    return writer.Length();
}
