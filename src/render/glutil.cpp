// Shared GL helpers; see glutil.h.
#include "render/glutil.h"

#include <GL/glew.h>

#include <GL/glu.h>

#include <cstdio>

// glGetError hands back one recorded error and clears it, so an error appears under the first
// label checked after it arose, and a second one pending waits for the next call.
int GLError(const char* label) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return 1;
    FILE* file = fopen("errors.txt", "a");
    if (!file) return 1;
    const GLubyte* text = gluErrorString(error);
    const char* message = text ? reinterpret_cast<const char*>(text) : "unknown GL error";
    fprintf(file, "%s: %s\n", label, message);
    fclose(file);
    printf("WARN: %s: %s \n", label, message);
    fflush(stdout);
    return 0;
}

void UploadTexture2D(uint32_t texture, int width, int height, const void* rgba, Texture2DFormat format) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, format.RepeatS ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    format.Mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // This unpack setting is context state, not part of the texture, so it stays at 1 for later
    // uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format.Opaque ? GL_RGB : GL_RGBA, width, height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
    // Must follow glTexImage2D, since the smaller levels are computed from level 0; without them
    // the mipmap filter leaves the texture incomplete.
    if (format.Mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
}
