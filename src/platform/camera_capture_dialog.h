#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QImage>
#include <optional>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QVideoSink;

namespace platform {

// The platform's own camera window: a live view and a button that takes one photo.
class CameraCaptureDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CameraCaptureDialog(QWidget* parent = nullptr);
    ~CameraCaptureDialog() override;

    // Opens the dialog and gives the photo, or none when it was closed without one.
    [[nodiscard]] static QCoro::Task<std::optional<QImage>> capture(QWidget* parent);

Q_SIGNALS:
    void photoTaken(const QImage& photo);

private:
    QCamera* camera_;
    QImageCapture* imageCapture_;
    QVideoSink* sink_;
    QMediaCaptureSession* session_;
    QLabel* view_;
};

}  // namespace platform
