// The setup program's end of a preview channel (PreviewChannel.h): a frame of a dialog that
// shows what the show at the other end draws, from a copy of its own, so that the frame
// repaints whenever Qt asks and keeps the last picture should the show end.
#pragma once

#include <QImage>
#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "PreviewChannel.h"

class QWidget;

class PreviewChannelHost : public QObject {
public:
    // A channel for a show drawn in the frame, its size told. Null with errno set when none
    // can be had.
    static std::unique_ptr<PreviewChannelHost> Open(QWidget& frame);
    ~PreviewChannelHost() override;

    // The show's end, to be inherited by it (under this number); closed here by
    // ShowStarted, once the show has its own.
    int ShowEnd() const { return showEnd_; }
    void ShowStarted();

    // What the frame shows, in device pixels; black until the show first draws.
    const QImage& Pixels() const { return pixels_; }
    // The show's end of the channel is closed: it ended, or never came.
    bool ShowGone() const { return showGone_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PreviewChannelHost(QWidget& frame, int ownEnd, int showEnd);
    void ReadWaiting();
    void TakeBuffer(preview_channel::Message& message);
    void CopyFrame(const std::vector<TRect>& areas);

    QWidget& frame_;
    int ownEnd_;
    int showEnd_;
    QSocketNotifier readable_;
    std::unique_ptr<preview_channel::SharedMemory> memory_;
    QSize shared_;
    int bytesPerLine_ = 0;
    QImage pixels_;
    bool showGone_ = false;
};
