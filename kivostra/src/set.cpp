#include "set.h"

namespace kv {

namespace {
struct LevelLimit {
    int level, maxFs, maxMbps;
};
// Table A-1: MaxFS (macroblocks) and MaxMBPS per level.
const LevelLimit kLevels[] = {{10, 99, 1485},       {11, 396, 3000},      {12, 396, 6000},     {13, 396, 11880},
                              {20, 396, 11880},     {21, 792, 19800},     {22, 1620, 20250},   {30, 1620, 40500},
                              {31, 3600, 108000},   {32, 5120, 216000},   {40, 8192, 245760},  {42, 8704, 522240},
                              {50, 22080, 589824},  {51, 36864, 983040},  {52, 36864, 2073600}};
}  // namespace

int LevelFor(int mbWidth, int mbHeight, int fps) {
    const long fs = static_cast<long>(mbWidth) * mbHeight;
    for (const LevelLimit& l : kLevels) {
        // Each side at most sqrt(8 MaxFS) macroblocks, compared in integers. Level 3 at least: its
        // bit-rate and buffer limits fit the rates this encoder is run at.
        const long side8 = 8L * l.maxFs;
        if (l.level >= 30 && fs <= l.maxFs && static_cast<long>(mbWidth) * mbWidth <= side8 &&
            static_cast<long>(mbHeight) * mbHeight <= side8 && fs * fps <= l.maxMbps)
            return l.level;
    }
    return 52;
}

std::vector<uint8_t> SpsRbsp(const StreamLayout& s) {
    BitWriter bw;
    // Constrained Baseline (profile 66, constraint_set0 and set1) with CAVLC; Main (77, its
    // constraint_set1) with CABAC.
    bw.Put(s.cabac ? 77 : 66, 8);    // profile_idc
    bw.Put(s.cabac ? 0x40 : 0xC0, 8);  // constraint_set0..5 flags and reserved_zero_2bits
    bw.Put(static_cast<uint32_t>(LevelFor(s.mbWidth, s.mbHeight, s.fps)), 8);
    bw.Ue(0);                        // seq_parameter_set_id
    bw.Ue(static_cast<uint32_t>(s.log2MaxFrameNum - 4));
    bw.Ue(0);                        // pic_order_cnt_type 0: counts sent, output order = decoding order
    bw.Ue(kLog2MaxPocLsb - 4);       // log2_max_pic_order_cnt_lsb_minus4
    bw.Ue(1);                        // max_num_ref_frames
    bw.Put(0, 1);                    // gaps_in_frame_num_value_allowed_flag
    bw.Ue(static_cast<uint32_t>(s.mbWidth - 1));
    bw.Ue(static_cast<uint32_t>(s.mbHeight - 1));
    bw.Put(1, 1);                    // frame_mbs_only_flag
    bw.Put(1, 1);                    // direct_8x8_inference_flag
    const bool crop = s.cropRight || s.cropBottom;
    bw.Put(crop, 1);
    if (crop) {  // offsets in units of 2 luma samples (4:2:0 frames)
        bw.Ue(0);
        bw.Ue(static_cast<uint32_t>(s.cropRight / 2));
        bw.Ue(0);
        bw.Ue(static_cast<uint32_t>(s.cropBottom / 2));
    }
    bw.Put(1, 1);  // vui_parameters_present_flag
    bw.Put(1, 1);  // aspect_ratio_info_present_flag
    bw.Put(1, 8);  // aspect_ratio_idc: 1:1
    bw.Put(0, 1);  // overscan_info_present_flag
    bw.Put(1, 1);  // video_signal_type_present_flag
    bw.Put(5, 3);  // video_format: unspecified
    bw.Put(0, 1);  // video_full_range_flag: limited range
    bw.Put(1, 1);  // colour_description_present_flag
    bw.Put(1, 8);  // colour_primaries: BT.709
    bw.Put(1, 8);  // transfer_characteristics: BT.709
    bw.Put(1, 8);  // matrix_coefficients: BT.709
    bw.Put(1, 1);  // chroma_loc_info_present_flag
    bw.Ue(1);      // chroma_sample_loc_type_top_field: centre (2x2 averages)
    bw.Ue(1);      // chroma_sample_loc_type_bottom_field
    bw.Put(1, 1);  // timing_info_present_flag
    bw.Put(1, 32);                                   // num_units_in_tick
    bw.Put(static_cast<uint32_t>(2 * s.fps), 32);  // time_scale: two ticks per frame
    bw.Put(1, 1);  // fixed_frame_rate_flag
    bw.Put(0, 1);  // nal_hrd_parameters_present_flag
    bw.Put(0, 1);  // vcl_hrd_parameters_present_flag
    bw.Put(0, 1);  // pic_struct_present_flag
    bw.Put(1, 1);  // bitstream_restriction_flag
    bw.Put(1, 1);  // motion_vectors_over_pic_boundaries_flag
    bw.Ue(0);      // max_bytes_per_pic_denom
    bw.Ue(0);      // max_bits_per_mb_denom
    bw.Ue(16);     // log2_max_mv_length_horizontal
    bw.Ue(16);     // log2_max_mv_length_vertical
    bw.Ue(0);      // max_num_reorder_frames
    bw.Ue(1);      // max_dec_frame_buffering
    bw.TrailingBits();
    return bw.Bytes();
}

StreamLayout SkipLayout(const StreamLayout& s) {
    StreamLayout k = s;
    if (s.cabac) {
        k.cabac = false;
        k.ppsId = kSkipPpsId;
    }
    return k;
}

std::vector<uint8_t> PpsRbsp(const StreamLayout& s) {
    BitWriter bw;
    bw.Ue(static_cast<uint32_t>(s.ppsId));  // pic_parameter_set_id
    bw.Ue(0);      // seq_parameter_set_id
    bw.Put(s.cabac, 1);  // entropy_coding_mode_flag
    bw.Put(0, 1);  // bottom_field_pic_order_in_frame_present_flag
    bw.Ue(0);      // num_slice_groups_minus1
    bw.Ue(0);      // num_ref_idx_l0_default_active_minus1
    bw.Ue(0);      // num_ref_idx_l1_default_active_minus1
    bw.Put(0, 1);  // weighted_pred_flag
    bw.Put(0, 2);  // weighted_bipred_idc
    bw.Se(0);      // pic_init_qp_minus26
    bw.Se(0);      // pic_init_qs_minus26
    bw.Se(s.chromaQpOffset);  // chroma_qp_index_offset
    bw.Put(1, 1);  // deblocking_filter_control_present_flag
    bw.Put(0, 1);  // constrained_intra_pred_flag
    bw.Put(0, 1);  // redundant_pic_cnt_present_flag
    bw.TrailingBits();
    return bw.Bytes();
}

void WriteSliceHeader(BitWriter& bw, const StreamLayout& s, const SliceHeader& h) {
    bw.Ue(0);                  // first_mb_in_slice
    bw.Ue(h.idr ? 7 : 5);      // slice_type: I or P, all slices of the picture alike
    bw.Ue(static_cast<uint32_t>(s.ppsId));  // pic_parameter_set_id
    bw.Put(static_cast<uint32_t>(h.frameNum), s.log2MaxFrameNum);
    if (h.idr) bw.Ue(static_cast<uint32_t>(h.idrPicId));
    bw.Put(static_cast<uint32_t>(h.poc) & ((1u << kLog2MaxPocLsb) - 1), kLog2MaxPocLsb);  // pic_order_cnt_lsb
    if (!h.idr) {
        bw.Put(0, 1);  // num_ref_idx_active_override_flag
        bw.Put(0, 1);  // ref_pic_list_modification_flag_l0
    }
    if (h.idr) {
        bw.Put(0, 1);  // no_output_of_prior_pics_flag
        bw.Put(0, 1);  // long_term_reference_flag
    } else {
        if (h.reference) bw.Put(0, 1);  // adaptive_ref_pic_marking_mode_flag
        if (s.cabac) bw.Ue(0);  // cabac_init_idc
    }
    bw.Se(h.qp - 26);  // slice_qp_delta
    bw.Ue(h.deblock ? 0 : 1);  // disable_deblocking_filter_idc
    if (h.deblock) {
        bw.Se(0);  // slice_alpha_c0_offset_div2
        bw.Se(0);  // slice_beta_offset_div2
    }
}

}  // namespace kv
