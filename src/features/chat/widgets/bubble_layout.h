#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <memory>

#include "features/chat/bubble_rules.h"
#include "features/chat/message_text.h"
#include "features/chat/widgets/bubble.h"

// Where the blocks of one laid-out bubble sit, in content coordinates (relative to
// `origin`, the top left of the bubble's padded content). Shared by the layout and the
// painter of Bubble only.
struct Bubble::Layout {
    enum class Attachment { None, Upload, Voice, Image, Video, File };
    enum class ImageState { Loading, Shown, Failed };
    struct LinkRange {
        int start = 0;
        int length = 0;
        QString url;
    };

    bool mine = false;
    QColor fill;
    QColor text;
    QColor meta;
    QPointF origin;

    QFont deletedFont;
    QString deletedText;
    QRectF deletedRect;  // row coordinates

    QFont senderFont;
    QString senderText;
    QRectF senderRect;

    QRectF replyRect;
    QFont replyLabelFont;
    QFont replyBodyFont;
    QString replyBody;
    bool replyThumb = false;
    FsMsgType replyType = FsMsgType::Text;
    QString replyThumbUrl;

    QFont titleFont;
    QFont smallFont;
    QRectF locationRect;
    LiveLocationPhase live = LiveLocationPhase::Static;
    QString locationTitle;
    QString locationCoords;
    QString locationRemaining;
    QRectF stopLiveRect;  // mine and live only

    Attachment attachment = Attachment::None;
    QRectF attachmentRect;
    ImageState imageState = ImageState::Loading;
    QString name;
    QFont nameFont;
    QString sizeText;
    QRectF actionRect;  // cancel or retry, relative to attachmentRect's top left
    QFont errorFont;
    QString errorText;
    QRectF voiceButtonRect;  // relative to attachmentRect's top left, as the track
    QRectF voiceTrackRect;

    std::unique_ptr<QTextLayout> body;
    QString shownBody;  // the body as drawn (without its meeting links)
    QList<TextSpan> bodySpans;
    QPointF bodyOrigin;
    QSizeF bodySize;
    QList<LinkRange> links;

    QString meetingId;
    QRectF meetingRect;
    QFont meetingTitleFont;
    QFont meetingLineFont;

    QFont timeFont;
    QString time;
    double footerWidth = 0;
    QRectF footerRect;
};
