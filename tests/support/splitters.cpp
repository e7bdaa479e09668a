// SPDX-License-Identifier: BSD-2-Clause
#include "splitters.hpp"

#include <stresep.h>

#include "reference_stresep.hpp"

// Every scan, whichever the platform chose: the vector ones where the
// compiler has GNU's vector types.
#include "scan/byte_loop.hpp"
#include "scan/compact.hpp"
#if STRESEP_GNU
#include "scan/lane_compare.hpp"
#include "scan/libc_search.hpp"
#endif
#include "stresep_core.hpp"

#include <type_traits>

namespace {
using OtherPlainChar = std::conditional_t<std::is_signed_v<char>, unsigned char, signed char>;
using stresep_internal::ByteLoopScan;
using stresep_internal::compact_token;
using stresep_internal::next_token;
#if STRESEP_GNU
using stresep_internal::LibcSearchScan;
// The lane compare scan as this platform takes it, and with the other way of
// its one-delimiter search, so that each build runs both.
template <bool kOne>
using LaneCompareScan = stresep_internal::LaneCompareScan<kOne>;
template <bool kOne>
using LaneCompareScanOtherWay =
    stresep_internal::LaneCompareScan<kOne, !stresep_internal::lanes::kCheapSplat>;
#endif
} // namespace

const NamedSplitter kSplitters[kSplitterCount] = {
    {"Exported", stresep, reference_stresep},
    {"ByteLoopScan", next_token<ByteLoopScan>, reference_stresep},
    {"ByteLoopScanOtherChar", next_token<ByteLoopScan, OtherPlainChar>,
     reference_stresep_as<OtherPlainChar>},
#if STRESEP_GNU
    {"LibcSearchScan", next_token<LibcSearchScan>, reference_stresep},
    {"LaneCompareScan", next_token<LaneCompareScan>, reference_stresep},
    {"LibcSearchScanOtherChar", next_token<LibcSearchScan, OtherPlainChar>,
     reference_stresep_as<OtherPlainChar>},
    {"LaneCompareScanOtherChar", next_token<LaneCompareScan, OtherPlainChar>,
     reference_stresep_as<OtherPlainChar>},
    {"LaneCompareScanOtherWay", next_token<LaneCompareScanOtherWay>, reference_stresep},
#endif
    {"CompactScan", compact_token<>, reference_stresep},
    {"CompactScanOtherChar", compact_token<OtherPlainChar>, reference_stresep_as<OtherPlainChar>},
};
