/*
 * Hands out the linked encoder functions, so neither member is null.
 */
#include "factory.h"

namespace kvtest {

Factory LoadFactory() { return Factory{&CreateH264CSEncoder, &DestroyH264CSEncoder}; }

}  // namespace kvtest
