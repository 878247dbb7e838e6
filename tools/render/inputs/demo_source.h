// The built-in demo as a picture source, so it runs through the same pipeline as media files.
#pragma once

#include "demo_scene.h"
#include "picture_source.h"

#include <optional>

namespace qxrender {

class DemoSource : public PictureSource {
public:
    enum class Layer { Video, Clip };

    // frames pictures at fps; the size follows condition(), which the demo fills exactly.
    DemoSource(Layer layer, DemoScene::Windows windows, int frames, double fps);

    const SourceInfo& info() const override { return info_; }
    void condition(const Conditioning& conditioning) override;
    Read read(Picture* picture, double* seconds, std::string* error) override;
    bool rewind(std::string*) override {
        next_ = 0;
        return true;
    }

private:
    Layer layer_;
    DemoScene::Windows windows_;
    int frames_;
    int next_ = 0;
    SourceInfo info_;
    std::optional<DemoScene> scene_; // made at the output size
};

} // namespace qxrender
