/*
 * Seeds the generator with the current Unix time in seconds, cut to 32 bits.
 */
#include "variables/random_generator.h"

#include "platform/calendar.h"

namespace velkora {

CRandomGenerator::CRandomGenerator()
    : engine_(static_cast<uint32_t>(platform::currentUnixTime())) {}

}  // namespace velkora
