// The display system of a preview whose host is a frame of the setup program at the other
// end of a channel (PreviewChannel.h), not an X window: Qt runs offscreen, the one monitor is
// the frame, the pixels go through the channel's shared memory. The host is the channel's
// descriptor number; the channel's end is the host's end.
#pragma once

#include <QSocketNotifier>
#include <memory>
#include <string>

#include "DisplaySystem.h"

class PreviewChannelDisplay : public DisplaySystem {
public:
    // The show's end of the channel, as PreviewChannelVariable names it, once the setup
    // program has told the frame's size; null with why when there is no such channel.
    static std::unique_ptr<PreviewChannelDisplay> Connect(std::string& why);
    // The same on a descriptor of one's own (taken: closed with the display).
    static std::unique_ptr<PreviewChannelDisplay> Connect(int channel, std::string& why);
    ~PreviewChannelDisplay() override;

    std::vector<DisplayMonitor> Monitors() const override;
    double RefreshRate() const override { return 0; }
    // The setup program keeps the pointer: nothing moves over a preview.
    bool PointerPosition(TPoint& point) const override;
    std::unique_ptr<Presenter> ChoosePresenter(QWidget& window, QSize size) override;
    std::unique_ptr<LockServer> MakeLockServer() override;

    bool HostExists(unsigned long host) const override;
    bool HostRect(unsigned long host, TRect& rect) const override;
    bool ShowHost(unsigned long host) override { return HostExists(host); }
    bool EmbedInHost(QWidget& window, unsigned long host, std::function<void()> gone) override;

    // For the presenter: sends, after the frame before has been read (or a while has passed).
    bool SendBuffer(int memory, QSize size, int bytesPerLine);
    bool SendFrame(const std::vector<TRect>& areas);
    void AwaitRead();
    bool HostEnded() const { return gone_; }

private:
    PreviewChannelDisplay(int channel, QSize size, QSize screen);
    void ReadWaiting();
    void HostGone();

    int channel_;
    QSize size_;
    QSize screen_;
    QSocketNotifier readable_;
    bool frameUnread_ = false;
    bool gone_ = false;
    std::function<void()> onGone_;
};
