#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

#include "theme/app_theme.h"

// The text status being written, without widgets: the background colour from the palette,
// the posting flag, and the post with its messages. Owned by the compose page.
class StatusComposeState final : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<quint32, 6> kPalette{
        AppTheme::kBrandGreen, 0xFF1565C0, 0xFF8E24AA, 0xFFFF7043, 0xFF2E7D32, 0xFF424242};
    static constexpr int kMaxLength = 280;

    explicit StatusComposeState(QObject* parent = nullptr);

    [[nodiscard]] int backgroundIndex() const { return backgroundIndex_; }
    [[nodiscard]] quint32 background() const { return kPalette.at(backgroundIndex_); }
    [[nodiscard]] bool isPosting() const { return posting_; }

    // After the last colour, back to the first.
    void nextBackground();
    // Posts the text on the current colour; blanks alone are refused with a message.
    void post(const QString& text);
    // A photo from the library, or one taken with the camera, for an image story: read into
    // memory and handed on through imagePicked. Cancelling the camera closes the page.
    void pickImage();
    void captureFromCamera();

    // The text as typed, cut at the length limit.
    [[nodiscard]] static QString clipped(const QString& typed);
    // What is posted: the text without surrounding white space; none when nothing is left.
    [[nodiscard]] static std::optional<QString> postable(const QString& text);

signals:
    void changed();
    void message(const QString& text);
    // The status was posted: the page closes.
    void posted();
    void imagePicked(const QByteArray& bytes);
    void closeRequested();

private:
    QCoro::Task<> postText(quint32 colour, QString body);
    QCoro::Task<> pick(bool camera);
    void readPicked(const QString& path);

    int backgroundIndex_ = 0;
    bool posting_ = false;
};
