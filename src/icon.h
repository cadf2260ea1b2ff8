#pragma once

namespace zarvo {

// The window icon: an ICO file (one 144 x 144 image, 32 bits per pixel) as
// base64 text. The window uses it on Windows.
extern const char* const img;

}  // namespace zarvo
