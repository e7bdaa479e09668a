// SPDX-License-Identifier: BSD-2-Clause
#include "splitters.hpp"

#include <stresep.h>

#include "reference_stresep.hpp"

#include "scan/bytes.hpp"
#include "scan/compact.hpp"
#include "scan/library.hpp"
#include "scan/vector.hpp"
#include "stresep_core.hpp"

#include <type_traits>

namespace {
using OtherPlainChar = std::conditional_t<std::is_signed_v<char>, unsigned char, signed char>;
using stresep_internal::ByteScan;
using stresep_internal::compact_token;
using stresep_internal::LibraryScan;
using stresep_internal::next_token;
// The vector scan as this platform takes it, and with the other choice of
// one-delimiter search (lone::kCheapSplat), so that each build runs both.
template <bool kOne>
using VectorScan = stresep_internal::VectorScan<kOne>;
template <bool kOne>
using VectorScanOtherSplat =
    stresep_internal::VectorScan<kOne, !stresep_internal::lone::kCheapSplat>;
} // namespace

const NamedSplitter kSplitters[kSplitterCount] = {
    {"Exported", stresep, reference_stresep},
    {"LibraryScan", next_token<LibraryScan>, reference_stresep},
    {"ByteScan", next_token<ByteScan>, reference_stresep},
    {"VectorScan", next_token<VectorScan>, reference_stresep},
    {"LibraryScanOtherChar", next_token<LibraryScan, OtherPlainChar>,
     reference_stresep_as<OtherPlainChar>},
    {"ByteScanOtherChar", next_token<ByteScan, OtherPlainChar>,
     reference_stresep_as<OtherPlainChar>},
    {"VectorScanOtherChar", next_token<VectorScan, OtherPlainChar>,
     reference_stresep_as<OtherPlainChar>},
    {"VectorScanOtherSplat", next_token<VectorScanOtherSplat>, reference_stresep},
    {"CompactScan", compact_token<>, reference_stresep},
    {"CompactScanOtherChar", compact_token<OtherPlainChar>, reference_stresep_as<OtherPlainChar>},
};
