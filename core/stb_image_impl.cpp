// The one compiled copy of the stb_image decoder, for TGA only: JPEG and PNG
// go through libjpeg-turbo and libspng.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb_image.h>
