#pragma once

#include <functional>
#include <memory>

#include "core/image.h"

namespace fw {

// One pipeline node's image, held in the form that costs least until
// someone asks for another:
// - the full form is the image the node gives, as the node specifies it;
// - the compact form has the fewest channels that lose nothing (toRgba of
//   it is the full form), for callers that read any channel count;
// - a node may instead hold a way to make its full form (the gutter mask,
//   kept as bits).
// Asking for the compact form of an image held full makes it once and lets
// the full one go, unless a reference to that was handed out: such a
// reference stays valid until the node holds a new image.
class NodeImage {
 public:
  using Shared = std::shared_ptr<const Image>;

  bool has() const { return full_ || compact_ || make_; }
  void reset() { *this = NodeImage(); }
  // The image as the node computed it.
  void holdFull(Shared image);
  // The node's image in compact form.
  void holdCompact(Image image);
  // The node's image to be made when it is asked for.
  void holdMade(std::function<Image()> make);

  // The full form; the reference is lent out and so is kept.
  const Shared& full();
  // The compact form (the full one when it has no fewer channels).
  const Shared& compact();

 private:
  Shared full_;
  Shared compact_;
  std::function<Image()> make_;
  bool lent_ = false;
};

}  // namespace fw
