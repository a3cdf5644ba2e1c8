/*
 * Holds a picture as a masked bitmap, with an optional animation and preferred size, in one
 * heap-allocated Content. The other constructors, except the copying one, delegate to the default
 * one for that allocation and then fill it in. Copying duplicates the struct, so a copy can be
 * changed without touching the source's fields. The getters return by value and fall back to
 * defaults where an optional part is unset.
 */
#include "HostGraphic.hpp"

#include <optional>

namespace host {

struct HostGraphic::Content {
    MaskedBitmap image;
    bool transparent = false;
    std::optional<HostAnimation> animation;
    // Unset: the pixel size at the default resolution.
    std::optional<std::pair<Size, MapMode>> preferred;
};

HostGraphic::HostGraphic() : content_(std::make_unique<Content>()) {}

HostGraphic::HostGraphic(HostBitmap bitmap) : HostGraphic() {
    content_->image = MaskedBitmap(std::move(bitmap));
}

HostGraphic::HostGraphic(MaskedBitmap bitmap) : HostGraphic() {
    content_->image = std::move(bitmap);
    // Set whatever the mask holds; only the animation constructor looks at masks to decide.
    content_->transparent = true;
}

HostGraphic::HostGraphic(HostAnimation animation) : HostGraphic() {
    // Produced frames are asked for one at a time; most animations show
    // transparency in their first frame or two.
    const std::size_t count = animation.frameCount();
    for (std::size_t i = 0; i < count && !content_->transparent; ++i) {
        // The first frame with a mask ends the loop: if that is frame 1, frames 0 and 1 are
        // requested here and no later one.
        content_->transparent = !animation.frame(i).bitmap.mask().isEmpty();
    }
    // Frame 0 serves as the still picture; without frames the image stays default-constructed.
    if (count != 0) content_->image = animation.frame(0).bitmap;
    // Moved last, since the steps above still read frames from it.
    content_->animation = std::move(animation);
}

HostGraphic::HostGraphic(const HostGraphic& other)
    : content_(std::make_unique<Content>(*other.content_)) {}

HostGraphic& HostGraphic::operator=(const HostGraphic& other) {
    // The new Content is complete before the old one is released, so a copy that throws leaves
    // this graphic unchanged.
    if (this != &other) content_ = std::make_unique<Content>(*other.content_);
    return *this;
}

HostGraphic::~HostGraphic() = default;

MapMode HostGraphic::preferredMapMode() const {
    return content_->preferred ? content_->preferred->second : MapMode{};
}

Size HostGraphic::preferredSize() const {
    if (content_->preferred) return content_->preferred->first;
    // An animation reports its own display size here, not the size of the still picture.
    return content_->animation ? content_->animation->displaySize : content_->image.sizePixels();
}

void HostGraphic::setPreferredSize(Size size, MapMode mode) {
    content_->preferred = std::make_pair(size, mode);
}

bool HostGraphic::isAnimated() const {
    return content_->animation.has_value();
}

HostAnimation HostGraphic::animation() const {
    return content_->animation ? *content_->animation : HostAnimation{};
}

bool HostGraphic::isTransparent() const {
    return content_->transparent;
}

MaskedBitmap HostGraphic::maskedBitmap() const {
    return content_->image;
}

HostBitmap HostGraphic::bitmap() const {
    return content_->image.bitmap();
}

}  // namespace host
