/*
 * Serves the demo scene's frames as a picture source: frame indices run from 0 to frames − 1, each
 * stamped index / fps seconds, and End comes after the last. The scene is built at the conditioned
 * size, so condition() normally comes before read(); rewind() only resets the index.
 */
#include "demo_source.h"

namespace qxrender {

DemoSource::DemoSource(Layer layer, DemoScene::Windows windows, int frames, double fps)
    : layer_(layer), windows_(windows), frames_(frames) {
    info_.fps = fps;
    // Only the clip with transparent windows carries alpha; keyed windows are opaque colour.
    info_.hasAlpha = layer == Layer::Clip && windows == DemoScene::Windows::Alpha;
    info_.duration = frames / fps;
    info_.description = layer == Layer::Video ? "built-in demo video" : "built-in demo frame clip";
}

void DemoSource::condition(const Conditioning& conditioning) {
    info_.width = conditioning.width;
    info_.height = conditioning.height;
    scene_.emplace(info_.width, info_.height, windows_);
}

PictureSource::Read DemoSource::read(Picture* picture, double* seconds, std::string*) {
    if (next_ >= frames_) return Read::End;
    // Without condition(), the scene is built at whatever size info_ holds.
    if (!scene_) scene_.emplace(info_.width, info_.height, windows_);
    picture->width = info_.width;
    picture->height = info_.height;
    picture->deep = false;
    if (layer_ == Layer::Video) {
        scene_->video(next_, &picture->rgba);
    } else {
        scene_->clip(next_, &picture->rgba);
    }
    *seconds = next_ / info_.fps;
    ++next_;
    return Read::Picture;
}

} // namespace qxrender
