#pragma once

namespace fw {

// Puts the GL state that off-screen passes depend on back to fixed values:
// no scissor, culling, blending, depth or stencil test; full colour mask;
// tightly packed pixel transfers with no pack or unpack buffer; no
// rasterizer discard or logic operation; filled polygons; texture unit 0
// active with no sampler object. Framebuffer, program, textures and
// viewport are left as they are.
void resetGlState();

}  // namespace fw
