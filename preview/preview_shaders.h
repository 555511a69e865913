#pragma once

// The embedded GLSL text of one of the preview's shader files ("object.vert",
// "truck.frag", ...; exact, case-sensitive names), or null for any other
// name.
const char* previewShaderSource(const char* fileName);
