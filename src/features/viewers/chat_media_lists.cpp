#include "features/viewers/chat_media_lists.h"

const QRegularExpression& ChatMediaLists::linkPattern() {
    static const QRegularExpression kPattern(QStringLiteral("https?:\\/\\/[^\\s]+"),
                                             QRegularExpression::CaseInsensitiveOption);
    return kPattern;
}

QString ChatMediaLists::firstLink(const QString& body) {
    const QRegularExpressionMatch match = linkPattern().match(body);
    return match.hasMatch() ? match.captured(0) : body;
}

ChatMediaLists ChatMediaLists::from(const QList<FsMessage>& oldestFirst) {
    ChatMediaLists lists;
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it) {
        const FsMessage& m = *it;
        if (m.isDeleted) continue;
        switch (m.type) {
            case FsMsgType::Image:
            case FsMsgType::Video:
                lists.media.append(m);
                break;
            case FsMsgType::Text:
                if (linkPattern().match(m.body.value_or(QString())).hasMatch())
                    lists.links.append(m);
                break;
            case FsMsgType::Doc:
            case FsMsgType::Dicom:
            case FsMsgType::Audio:
                lists.docs.append(m);
                break;
            default:
                break;
        }
    }
    return lists;
}
