#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace ui {

// A picture from a URL through the NetworkImageCache, cropped to fill (or fitted), with
// rounded corners or as a circle. While it loads it shows the placeholder, and when it
// cannot be loaded the error fallback: by default a pale box and a broken-image icon;
// screens pass their own (a monogram, a kind icon).
class NetworkImageView final : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Cover, Contain };
    enum class State { Empty, Loading, Loaded, Failed };

    explicit NetworkImageView(QWidget* parent = nullptr);

    void setUrl(const QUrl& url);
    [[nodiscard]] const QUrl& url() const { return url_; }
    void setFit(Fit fit);
    void setRadius(int radius);
    void setCircular(bool circular);
    // Shown while loading (and for an empty URL); the view takes ownership.
    void setPlaceholder(QWidget* placeholder);
    // Shown when the image cannot be loaded; the view takes ownership.
    void setErrorWidget(QWidget* error);

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const QImage& image() const { return image_; }

    [[nodiscard]] QSize sizeHint() const override { return {84, 84}; }

signals:
    void stateChanged(ui::NetworkImageView::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> fetch(QUrl url, quint64 generation);
    void setState(State state);
    void syncChildren();
    [[nodiscard]] QPainterPath clipPath() const;

    QUrl url_;
    QImage image_;
    Fit fit_ = Fit::Cover;
    int radius_ = 0;
    bool circular_ = false;
    State state_ = State::Empty;
    quint64 generation_ = 0;
    QPointer<QWidget> placeholder_;
    QPointer<QWidget> error_;
};

}  // namespace ui
