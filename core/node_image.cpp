/*
 * Holds a node's image in the form it was given and derives the others on request; the lent_ flag,
 * set by full() and cleared by every hold through reset(), decides whether compact() may drop the
 * full form.
 */
#include "core/node_image.h"

#include <utility>

namespace fw {

void NodeImage::holdFull(Shared image) {
  reset();
  full_ = std::move(image);
}

void NodeImage::holdCompact(Image image) {
  reset();
  compact_ = std::make_shared<const Image>(std::move(image));
}

void NodeImage::holdMade(std::function<Image()> make) {
  reset();
  make_ = std::move(make);
}

const NodeImage::Shared& NodeImage::full() {
  if (!full_) {
    if (compact_)
      full_ = compact_->channels == 4 ? compact_ : std::make_shared<const Image>(toRgba(*compact_));
    else
      full_ = std::make_shared<const Image>(make_());
  }
  lent_ = true;
  return full_;
}

const NodeImage::Shared& NodeImage::compact() {
  if (!compact_) {
    // full() marks the image lent; restoring the flag keeps this internal call from pinning the
    // full form.
    const bool lent = lent_;
    const Image& image = *full();
    lent_ = lent;
    const int32_t channels = fewestChannels(image);
    compact_ = channels == image.channels
                   ? full_
                   : std::make_shared<const Image>(withChannels(image, channels));
  }
  if (!lent_ && full_ != compact_) full_.reset();
  return compact_;
}

}  // namespace fw
