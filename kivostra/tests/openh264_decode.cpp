// kivostra-openh264-decode IN.264 OUT.yuv: decodes an Annex B stream with OpenH264's decoder
// (a second decoder beside ffmpeg's for the conformance tests) and writes planar 4:2:0 frames.
// Exit code 1 on any decoding error.
#include <wels/codec_api.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Every early return in main after creation still tears the decoder down through this destructor,
// Uninitialize before destroy. p stays null until WelsCreateDecoder fills it, so a failed creation
// destroys nothing.
struct DecoderOwner {
    ISVCDecoder* p = nullptr;
    ~DecoderOwner() {
        if (p) {
            p->Uninitialize();
            WelsDestroyDecoder(p);
        }
    }
};

// Writes luma, then the two chroma planes at half width and height. Rows go out one by one because
// the stride may be wider than the picture, and both chroma planes share iStride[1]. Returns false
// at the first short write.
bool WriteFrame(std::FILE* out, const SBufferInfo& info, unsigned char* planes[3]) {
    const SSysMEMBuffer& b = info.UsrData.sSystemBuffer;
    for (int y = 0; y < b.iHeight; ++y)
        if (std::fwrite(planes[0] + y * b.iStride[0], 1, b.iWidth, out) != static_cast<size_t>(b.iWidth)) return false;
    for (int c = 1; c < 3; ++c)
        for (int y = 0; y < b.iHeight / 2; ++y)
            if (std::fwrite(planes[c] + y * b.iStride[1], 1, b.iWidth / 2, out) != static_cast<size_t>(b.iWidth / 2)) return false;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kivostra-openh264-decode IN.264 OUT.yuv\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) return 1;
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(in);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 1;

    DecoderOwner dec;
    if (WelsCreateDecoder(&dec.p) != 0 || !dec.p) return 1;
    SDecodingParam param;
    std::memset(&param, 0, sizeof param);
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    // With concealment off, damage shows up as an error code instead of a patched picture that
    // would be written as if it had decoded.
    param.eEcActiveIdc = ERROR_CON_DISABLE;
    if (dec.p->Initialize(&param) != 0) return 1;

    // Feed one NAL unit (with its start code) at a time.
    std::vector<size_t> starts;
    // Only the four-byte start code splits the stream; a three-byte one stays inside the unit
    // before it. Writing the bound as i + 3 < size keeps inputs under four bytes from wrapping the
    // unsigned arithmetic.
    for (size_t i = 0; i + 3 < data.size(); ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) starts.push_back(i);
    // The end of the data closes the last unit, so unit k runs from starts[k] to starts[k + 1].
    // With no start code this is the sole entry and the loop feeds nothing.
    starts.push_back(data.size());
    int frames = 0;
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        unsigned char* planes[3] = {nullptr, nullptr, nullptr};
        SBufferInfo info;
        std::memset(&info, 0, sizeof info);
        const int rc = dec.p->DecodeFrameNoDelay(&data[starts[k]], static_cast<int>(starts[k + 1] - starts[k]), planes, &info);
        if (rc != 0) {
            std::fprintf(stderr, "kivostra-openh264-decode: error 0x%x at unit %zu\n", rc, k);
            return 1;
        }
        // A unit such as a parameter set completes no picture, which is not an error. The planes
        // point into the decoder's own buffers, so a finished picture is written before the next
        // call.
        if (info.iBufferStatus == 1) {
            if (!WriteFrame(out, info, planes)) return 1;
            ++frames;
        }
    }
    // The decoder may hold pictures back (a profile that allows reordering): take them out.
    int remaining = 0;
    dec.p->GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &remaining);
    for (int k = 0; k < remaining; ++k) {
        unsigned char* planes[3] = {nullptr, nullptr, nullptr};
        SBufferInfo info;
        std::memset(&info, 0, sizeof info);
        const int rc = dec.p->FlushFrame(planes, &info);
        if (rc != 0) {
            std::fprintf(stderr, "kivostra-openh264-decode: error 0x%x while flushing\n", rc);
            return 1;
        }
        if (info.iBufferStatus == 1) {
            if (!WriteFrame(out, info, planes)) return 1;
            ++frames;
        }
    }
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    if (std::fclose(out) != 0) return 1;
    std::printf("frames %d\n", frames);
    return 0;
}
