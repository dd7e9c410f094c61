#include "platform/camera_capture_dialog.h"

#include <QCamera>
#include <QDialogButtonBox>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include "base/promise.h"

namespace platform {
namespace {

constexpr QSize kViewSize(640, 480);

}  // namespace

CameraCaptureDialog::CameraCaptureDialog(QWidget* parent)
    : QDialog(parent),
      camera_(new QCamera(this)),
      imageCapture_(new QImageCapture(this)),
      sink_(new QVideoSink(this)),
      session_(new QMediaCaptureSession(this)),
      view_(new QLabel(this)) {
    setWindowTitle(tr("Camera"));
    view_->setMinimumSize(kViewSize);
    view_->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* take = buttons->addButton(tr("Take photo"), QDialogButtonBox::AcceptRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addWidget(buttons);

    session_->setCamera(camera_);
    session_->setImageCapture(imageCapture_);
    session_->setVideoSink(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        const QImage image = frame.toImage();
        if (!image.isNull()) {
            view_->setPixmap(QPixmap::fromImage(image.scaled(view_->size(), Qt::KeepAspectRatio)));
        }
    });
    connect(take, &QPushButton::clicked, this, [this, take] {
        take->setEnabled(false);
        imageCapture_->capture();
    });
    connect(imageCapture_, &QImageCapture::imageCaptured, this, [this](int, const QImage& photo) {
        Q_EMIT photoTaken(photo);
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    camera_->start();
}

CameraCaptureDialog::~CameraCaptureDialog() {
    camera_->stop();
}

QCoro::Task<std::optional<QImage>> CameraCaptureDialog::capture(QWidget* parent) {
    QPointer<CameraCaptureDialog> dialog = new CameraCaptureDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    base::Promise<std::optional<QImage>> result;
    QObject context;
    connect(dialog, &CameraCaptureDialog::photoTaken, &context,
            [result](const QImage& photo) mutable { result.resolve(photo); });
    connect(dialog, &QDialog::finished, &context,
            [result]() mutable { result.resolve(std::nullopt); });
    connect(dialog, &QObject::destroyed, &context,
            [result]() mutable { result.resolve(std::nullopt); });
    dialog->open();
    co_return co_await result;
}

}  // namespace platform
