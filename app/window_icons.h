#pragma once

// The main window's icons, drawn in code: a lit sphere in the colours of a
// normal map, the kind of picture the program makes.

#include <vector>

#include "core/image.h"

struct GLFWwindow;

namespace fyapp {

// The icon at size x size pixels, RGBA, transparent outside the sphere.
fw::Image windowIconPicture(int size);

// The pictures handed to the window: 48 pixels, then 32.
std::vector<fw::Image> windowIconPictures();

}  // namespace fyapp

// Gives the window its icons (the window manager picks the size it needs).
void setWindowIcons(GLFWwindow* window);
