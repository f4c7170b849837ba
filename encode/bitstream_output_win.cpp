// Bitstream output: every unit the encoder delivers is written to the output file, whole and in
// order, with nothing between units.
#include <windows.h>

#include "encode/bitstream_units.h"
#include "encode/h264_tesk_encode_win.h"

int32_t KV_CALL CH264TeskEncode::OnBitstream(IH264CSEncoder* pEncoder, uint32_t dwReserved1, uint32_t dwReserved2,
                                             const BitstreamInfo* pInfo) {
    if (pEncoder != m_pCSEncoder || !pInfo) return 0;
    if (!ForEachUnit(*pInfo, [this](const uint8_t* pUnit, uint32_t nLength) { WriteUnit(pUnit, nLength); })) return 0;
    return BitstreamResult(*pInfo);
}

void CH264TeskEncode::WriteUnit(const uint8_t* pUnit, uint32_t nLength) {
    if (!pUnit || nLength == 0 || !m_hOutputFile) return;
    const HANDLE hFile = m_hOutputFile.get();
    // A failed write loses the rest of this unit; the next units are still written.
    m_WriteError.Record(WriteFully(pUnit, nLength, [hFile](const uint8_t* p, uint32_t n) {
        DWORD dwWritten = 0;
        if (WriteFile(hFile, p, n, &dwWritten, nullptr)) return WriteResult{dwWritten, 0};
        return WriteResult{0, GetLastError()};
    }));
}
