#pragma once

#include <cstdint>
#include <string>

#include "imaging/image.h"

namespace pictavor {

// Who reads the advice: the window names its panels, the command line its
// options.
enum class AdviceFor { kWindow, kCommandLine };

// Why the writer of `format` refuses `image` (or cannot write it at all),
// and what to change, in words a user can act on: "JPEG cannot store a
// palette picture: choose 24 bit per pixel (Effects) or PNG". Empty when no
// known limit explains the refusal.
std::string RefusalReason(std::uint32_t format, const Image& image, AdviceFor reader);

}  // namespace pictavor
