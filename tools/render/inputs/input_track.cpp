/*
 * Runs a picture source on a thread of its own, queuing each read's result, while the render
 * thread pops the queue to find the picture due at the output's time. Looping adds each pass's
 * length to an offset, so times keep rising from pass to pass. Replaced pictures go back through a
 * spare queue, and the decoding thread reads into them again.
 */
#include "input_track.h"

#include "thread_cpu_time.h"

namespace qxrender {
namespace {

// Container times are rounded; a picture due within this of the output's time counts as due.
constexpr double kTimeSlack = 1e-6;

} // namespace

InputTrack::InputTrack(std::unique_ptr<PictureSource> source, bool loop, double fallbackFps,
                       size_t queueCapacity)
    : source_(std::move(source)), loop_(loop), fallbackFps_(fallbackFps), queue_(queueCapacity),
      spare_(queueCapacity + 2) {}

InputTrack::~InputTrack() {
    queue_.close();
    spare_.close();
    if (thread_.joinable()) thread_.join();
}

void InputTrack::start(const Conditioning& conditioning) {
    source_->condition(conditioning);
    thread_ = std::thread([this] { run(); });
}

void InputTrack::run() {
    int pictures = 0;
    for (;;) {
        Item item;
        if (std::optional<Picture> reused = spare_.tryPop()) item.picture = std::move(*reused);
        const double start = threadCpuSeconds();
        item.kind = source_->read(&item.picture, &item.seconds, &item.error);
        busyMicroseconds_ += static_cast<int64_t>((threadCpuSeconds() - start) * 1e6);
        const PictureSource::Read kind = item.kind;
        if (kind == PictureSource::Read::Picture) ++pictures;
        // A refused push ends the thread; the destructor closes both queues before joining it.
        if (!queue_.push(std::move(item))) return;
        if (kind == PictureSource::Read::Picture) continue;
        // Only a pass that gave more than one picture starts over; a one-picture source ends and
        // holds its picture.
        if (kind == PictureSource::Read::End && loop_ && pictures > 1) {
            Item failure;
            // A failed rewind is queued as a Failed item carrying the rewind's error, so advance()
            // reports it.
            if (source_->rewind(&failure.error)) {
                pictures = 0;
                continue;
            }
            failure.kind = PictureSource::Read::Failed;
            queue_.push(std::move(failure));
        }
        // After End or Failed the queue is closed, so once it is drained advance()'s pop comes
        // back empty and sets exhausted_.
        queue_.close();
        return;
    }
}

bool InputTrack::advance(double t, std::string* error) {
    for (;;) {
        if (!next_ && !exhausted_) {
            next_ = queue_.pop();
            exhausted_ = !next_;
        }
        if (exhausted_) break;
        Item& item = *next_;
        if (item.kind == PictureSource::Read::Failed) {
            if (error) *error = item.error;
            return false;
        }
        if (item.kind == PictureSource::Read::End) {
            if (!ended_) {
                ended_ = true;
                // The length is taken at the first end only. For example, a last picture at 3.96 s
                // from a 25 fps source gives a pass of 4.0 s.
                firstPassPictures_ = pictures_;
                // The last picture lasts one frame period of its own source.
                const double fps = info().fps > 0 ? info().fps : fallbackFps_;
                length_ = lastSeconds_ + 1.0 / fps;
            }
            // Every end shifts the times of the next pass by one pass length, so looped pictures
            // land after the ones before them.
            offset_ += length_;
            ++passes_;
            pictures_ = 0;
            next_.reset();
            continue;
        }
        // The first picture is always taken, whatever t. Later ones stop at the first that is not
        // yet due, which stays in next_ for the next call.
        if (hasCurrent_ && item.seconds + offset_ > t + kTimeSlack) break;
        // The replaced picture is handed back for the decoding thread to read into.
        if (hasCurrent_) spare_.tryPush(std::move(current_));
        current_ = std::move(item.picture);
        lastSeconds_ = item.seconds;
        currentPass_ = passes_;
        hasCurrent_ = true;
        ++pictures_;
        ++version_;
        next_.reset();
    }
    // Reached only when the source ended or closed before giving any picture.
    if (!hasCurrent_) {
        if (error) *error = info().description + ": no picture";
        return false;
    }
    return true;
}

} // namespace qxrender
