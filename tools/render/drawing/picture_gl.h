// Pictures to and from GL: the input textures handed to the module and the read-back of its
// result, at 8 bits a channel or, for deep pictures, 16.
#pragma once

#include "input_texture.h"
#include "output_target.h"
#include "picture.h"

#include <string>

namespace qxrender {

// An input texture holding a picture: RGBA8, or RGBA16 for deep pictures, so that sources
// beyond 8 bits keep their precision into the module. Ownership: released only by release()
// (safe when empty and twice). Thread: the one on which the GL context is current.
class PictureTexture {
public:
    // Uploads the picture, making the texture anew when its size or depth changed. Returns
    // false with error filled on a GL error.
    bool upload(const Picture& picture, std::string* error);
    // The texture as the host hands it to the module.
    const qxhost::InputTexture& input() const { return texture_; }
    void release();

private:
    bool create(const Picture& picture, std::string* error);

    qxhost::InputTexture texture_;
    bool deep_ = false;
};

// The target's pixels into picture at its size: RGBA8, or 16 bits a channel when deep (the
// target then being a float one, converted by GL).
void readPicture(const qxhost::OutputTarget& target, bool deep, Picture* picture);

} // namespace qxrender
