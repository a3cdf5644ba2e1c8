#include "KeepTransparencyOption.hpp"

#include <utility>

#include "GifFilterContract.hpp"

namespace cli {
namespace {

host::HostGraphic withoutMasks(const host::HostGraphic& graphic) {
    host::HostGraphic opaque;
    if (graphic.isAnimated()) {
        host::HostAnimation animation = graphic.animation();
        for (host::AnimationFrame& frame : animation.frames) {
            frame.bitmap = host::MaskedBitmap(frame.bitmap.bitmap());
        }
        opaque = host::HostGraphic(std::move(animation));
    } else {
        opaque = host::HostGraphic(graphic.bitmap());
    }
    opaque.setPreferredSize(graphic.preferredSize(), graphic.preferredMapMode());
    return opaque;
}

}  // namespace

bool keepsTransparency(const host::FilterOptionStore& store) {
    return store.readInteger(gifoptions::kKeepTransparencyKey,
                             gifoptions::kKeepTransparencyDefault) != 0;
}

host::HostGraphic applyKeepTransparency(const host::HostGraphic& graphic,
                                        const host::FilterOptionStore& store) {
    if (keepsTransparency(store)) return graphic;
    return withoutMasks(graphic);
}

}  // namespace cli
