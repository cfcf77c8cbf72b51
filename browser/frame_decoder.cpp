/*
 * Decodes one waiting picture at a time on a worker thread started on first use, with one mutex
 * and condition variable guarding the shared slot. Decode stores the newest bytes in a single
 * slot, overwriting any picture not yet taken. Run takes the slot, decodes outside the lock and
 * hands each picture to the delivery closure, a failed one as an empty picture. The destructor
 * raises stopping_, empties the slot and joins, so a decode already under way still finishes and
 * delivers before the object goes.
 */
#include "browser/frame_decoder.h"

#include <utility>

#include "platform/image/image_decoder.h"

namespace jov_comp {

namespace {

// A view is never larger than a screen; anything beyond is refused unread.
platform::ImageDecodeLimits PictureLimits() {
  platform::ImageDecodeLimits limits;
  // 48 << 20 is 48 MiB of encoded input; the decoded cap is 8192 x 8192 pixels at 4 bytes each,
  // which matches max_side.
  limits.max_input_bytes = 48ull << 20;
  limits.max_side = 8192;
  limits.max_frames = 1;
  limits.max_decoded_bytes = 8192ull * 8192ull * 4ull;
  // The engine writes its premultiplied pixels into the PNG as they are.
  limits.colours_premultiplied = true;
  return limits;
}

}  // namespace

FrameDecoder::FrameDecoder(Deliver deliver) : deliver_(std::move(deliver)) {}

FrameDecoder::~FrameDecoder() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    waiting_.reset();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FrameDecoder::Decode(std::string encoded, uint64_t number) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    waiting_ = std::move(encoded);
    waiting_number_ = number;
    // The thread is started under the lock, so two first calls cannot both start one.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

size_t FrameDecoder::failures() const {
  std::lock_guard<std::mutex> guard(lock_);
  return failures_;
}

std::optional<FrameDecoder::Picture> FrameDecoder::DecodePicture(const std::string& encoded) {
  std::optional<platform::DecodedImage> image = platform::DecodeImage(encoded, PictureLimits());
  if (!image || image->frames.size() != 1) return std::nullopt;
  Picture picture;
  picture.width = image->width;
  picture.height = image->height;
  picture.pixels = std::move(image->frames.front());
  return picture;
}

void FrameDecoder::Run() {
  for (;;) {
    std::string encoded;
    uint64_t number = 0;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || waiting_.has_value(); });
      // Stopping wins over a waiting picture: once it is raised, nothing more is decoded or
      // delivered.
      if (stopping_) return;
      encoded = std::move(*waiting_);
      number = waiting_number_;
      waiting_.reset();
    }
    std::optional<Picture> picture = DecodePicture(encoded);
    if (!picture) {
      std::lock_guard<std::mutex> guard(lock_);
      ++failures_;
      // A failure still delivers an empty Picture carrying its number, so each number taken from
      // the slot gets an answer.
      picture.emplace();
    }
    picture->number = number;
    deliver_(std::move(*picture));
  }
}

}  // namespace jov_comp
