#pragma once

#include <QPointer>
#include <QWidget>

class OfflineBannerState;
class QVariantAnimation;

// A red strip above the child while the computer has no network connection: "No internet —
// messages will retry when online"; while the network is there but the backend's server is
// not reached, "Reconnecting…". It slides open and shut over 200 ms and takes no space while
// online. The home screen puts its body inside it; the banner owns the child.
class OfflineBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;
    static constexpr int kStripHeight = 32;
    static const QString kText;
    static const QString kReconnectingText;

    explicit OfflineBanner(QWidget* child, QWidget* parent = nullptr);
    ~OfflineBanner() override;

    [[nodiscard]] bool isOffline() const;
    // What the strip says while shown.
    [[nodiscard]] QString text() const;
    [[nodiscard]] OfflineBannerState& state() const { return *state_; }
    [[nodiscard]] QWidget* strip() const { return strip_; }
    [[nodiscard]] QWidget* child() const { return child_; }

private:
    void onOnlineChanged(bool online);

    OfflineBannerState* state_;
    QWidget* strip_;
    QPointer<QWidget> child_;
    QVariantAnimation* animation_;
};
