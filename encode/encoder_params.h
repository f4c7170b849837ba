// The parameter block the stage hands to the encoder's Initialize.
#pragma once
#include <cstdint>

#include "kivostra.h"

// Coded size: width and height each rounded up to a multiple of 16; key frames every 60 seconds;
// no B pictures; exact rectangles at effort 5; 24-bit input; 4,000,000 bit/s on average.
EncoderParams MakeEncoderParams(int32_t width, int32_t height, int32_t fps);
