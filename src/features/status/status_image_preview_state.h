#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

// A picked photo about to become an image story, without widgets: whether it decodes, the
// posting flag, and the post with its caption. Owned by the preview page.
class StatusImagePreviewState final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxCaption = 200;

    explicit StatusImagePreviewState(QByteArray bytes, QObject* parent = nullptr);

    [[nodiscard]] const QByteArray& bytes() const { return bytes_; }
    // Bytes that are no image are not sent: they would be stored as a picture nobody sees.
    [[nodiscard]] bool isImage() const { return isImage_; }
    [[nodiscard]] bool isPosting() const { return posting_; }
    [[nodiscard]] bool canSend() const { return isImage_ && !posting_; }

    void post(const QString& caption);

    // The caption as typed, cut at the limit.
    [[nodiscard]] static QString clipped(const QString& typed);
    // What is posted: the caption without surrounding white space; none when nothing is left.
    [[nodiscard]] static std::optional<QString> postable(const QString& caption);

signals:
    void changed();
    void message(const QString& text);
    void posted();

private:
    QCoro::Task<> postImage(QByteArray bytes, std::optional<QString> caption);

    QByteArray bytes_;
    bool isImage_ = false;
    bool posting_ = false;
};
