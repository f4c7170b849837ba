// The encoder's two exported entry points as a test program reaches them: natively the linked
// functions, on Windows the exports of kivostra.dll looked up by their plain names.
#pragma once
#include "kivostra.h"

namespace kvtest {

struct Factory {
    PFN_CreateH264CSEncoder create = nullptr;
    PFN_DestroyH264CSEncoder destroy = nullptr;
};

// Null members when the library or an export is missing.
Factory LoadFactory();

}  // namespace kvtest
