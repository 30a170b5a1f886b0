// SPDX-License-Identifier: MIT
#include "png_writer.h"

#include <png.h>

#include <cstring>

namespace dtool {

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string* error) {
    // The simplified API reports failures in the image record, without setjmp.
    png_image image;
    // libpng needs unused fields zero and its opaque pointer null.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The row stride counts one-byte samples: 640 pixels give 1920.
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr) == 0) {
        *error = "cannot write '" + path + "': " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace dtool
