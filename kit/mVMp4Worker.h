#pragma once
// Writes mVImage frames as an MPEG-4 Visual video (yuv420p, 400 kbit/s, GOP 12) into the
// container named by the file name; frame k is shown at k / frame rate seconds.

#include "kit/mVKitExport.h"

#include <memory>
#include <string>

class mVImage;

// Life: construct -> SetFrameRate (optional) -> Initialize -> AddFrame... -> Finish.
// After a failed Initialize, AddFrame and Finish do nothing and return false.
// The file appears under its name only when Finish succeeds; until then the video is written
// to a temporary file beside it, which a failure or a writer destroyed unfinished removes.
class MV_KIT_EXPORT mVMp4Worker
{
public:
    // Why the last call that returned false failed.
    enum class Failure
    {
        None,
        NoContainer,  // the file name names no container that holds MPEG-4 video
        CannotCreate, // the file cannot be created (a missing or read-only folder)
        DiskFull,     // a write met a full disk or quota
        WriteError,   // another write error
        Encoder,      // the encoder could not be opened or refused a frame
        FrameSize,    // a frame of another size than the writer's
        NotOpen,      // a call out of order, or after a failure
    };

    // Frames must be width x height pixels. Nothing is opened yet; frame rate 5.
    mVMp4Worker(const std::string& fileName, int width, int height);
    // An unfinished video is discarded: no file is left, an earlier one stays as it was.
    ~mVMp4Worker();
    mVMp4Worker(const mVMp4Worker&) = delete;
    mVMp4Worker& operator=(const mVMp4Worker&) = delete;

    // Frames per second; takes effect at Initialize.
    void SetFrameRate(int framesPerSecond);
    // Opens the encoder and the file and writes the container header. False for an unknown
    // container, a frame rate below 1, an encoder or file error, or a second call.
    bool Initialize();
    // Encodes image as the next frame. True when the encoder accepted it and every packet it
    // gave back was written to the file; false for an image of another size (nothing changes),
    // or an encoder or file error (the file is then broken and Finish reports false). Each
    // frame reaches the file before the call returns, so a full disk is met by the frame that
    // does not fit.
    bool AddFrame(const mVImage& image);
    // Drains the encoder, writes the trailer and saves the file under its name; true when the
    // file is complete with every accepted frame, false (and no file) otherwise.
    bool Finish();
    // The cause of the last failure; None while every call succeeded.
    Failure GetFailure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
