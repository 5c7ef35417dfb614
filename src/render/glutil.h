// Small GL helpers that the window layer, the renderer and the GUI share: the labelled check for
// a pending GL error, and the upload of one RGBA image into a 2D texture.
// Depends on GLEW and GLU.
#pragma once

#include <cstdint>

// Reads one pending GL error: 1 when there was none; otherwise logs it under label (to
// "errors.txt" and standard output) and returns 0.
int GLError(const char* label);

// How a 2D texture is stored and sampled. Whatever the format, t is clamped to the edge and
// magnification is linear.
struct Texture2DFormat {
    bool Opaque;  // stored as RGB, the image's alpha dropped; else RGBA
    bool Mipmaps; // mipmaps are made and minification is GL_LINEAR_MIPMAP_NEAREST; else GL_LINEAR
    bool RepeatS; // s wraps round; else it is clamped to the edge
};
// Binds texture to GL_TEXTURE_2D of the active texture unit, sets its sampling and fills it with
// an RGBA image of width x height pixels (4 bytes a pixel, rows tightly packed).
void UploadTexture2D(uint32_t texture, int width, int height, const void* rgba, Texture2DFormat format);
